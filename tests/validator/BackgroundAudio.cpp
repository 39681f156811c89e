/*
 * Runs a host audio thread that, until stopped, sets every parameter to a random value and then
 * processes one stereo 32-sample noise block through a probe. The constructor waits for the first
 * block, and stopping joins the thread before the probe reports.
 */
#include "BackgroundAudio.h"

#include "AudioBlock.h"

#include <random>

BackgroundAudio::BackgroundAudio (VstHost& h, std::uint32_t seed)
    : host (h), probe (h.effect()), thread ([this, seed] { run (seed); })
{
    // The thread member is declared last, so running, blocks and probe already exist when run
    // starts.
    while (blocks == 0)
        std::this_thread::yield();
}

BackgroundAudio::~BackgroundAudio() { stop(); }

void BackgroundAudio::stop()
{
    running = false;

    if (thread.joinable())
        thread.join();
}

void BackgroundAudio::stopAndReport (Check& check, const std::string& what)
{
    stop();
    probe.reportTo (check, what);
}

void BackgroundAudio::run (std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    SignalGenerator generator (TestSignal::noise, 48000.0, seed);
    AudioBlock<float> block (2, 32);

    while (running)
    {
        for (int i = 0; i < host.numParameters(); ++i)
            host.setParameter (i, unit (random));

        block.fill (generator);
        probe.process (block);
        ++blocks;
    }
}
