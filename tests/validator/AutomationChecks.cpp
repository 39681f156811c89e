/*
    Parameter changes while audio runs: between short sub-blocks on the audio
    thread, as sample-accurate hosts do, and from another thread at any moment.
*/

#include "AudioBlock.h"
#include "Check.h"
#include "ProcessingProbe.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <atomic>
#include <thread>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int hostBlockSize = 2048;
    // The plug-in is started with 2048-sample blocks but fed 32-sample calls, so one host block
    // becomes 64 sub-blocks, each preceded by a parameter change.
    constexpr int subBlockSize = 32;
    constexpr int hostBlocks = 64;
    constexpr int threadedBlockSize = 64;
    // 3000 blocks of 64 frames: 192000 frames, about 4.4 seconds at 44.1 kHz.
    constexpr int threadedBlocks = 3000;

    template <typename Sample>
    void automateBetweenSubBlocks (Check& check, const ValidatorSettings& settings, Precision precision, TestSignal signal)
    {
        auto host = openPlugin (settings);
        startProcessing (*host, sampleRate, hostBlockSize, precision);

        std::mt19937 random (settings.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        // The max keeps the range valid when the plug-in has no parameters; the loop below then
        // sets none.
        std::uniform_int_distribution<int> anyParameter (0, std::max (0, host->numParameters() - 1));

        ProcessingProbe probe (host->effect());
        SignalGenerator generator (signal, sampleRate, settings.seed);
        AudioBlock<Sample> block (2, subBlockSize);

        // 64 host blocks of 2048 frames taken in 32-frame steps: 4096 calls, 131072 frames or
        // about three seconds at 44.1 kHz.
        for (int i = 0; i < hostBlocks * hostBlockSize / subBlockSize; ++i)
        {
            if (host->numParameters() > 0)
                host->setParameter (anyParameter (random), unit (random));

            block.fill (generator);
            probe.process (block, Placement::inPlace);
        }

        probe.reportTo (check, nameOf (precision) + " " + nameOf (signal));
    }

    template <typename Sample>
    void automateFromAnotherThread (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        startProcessing (*host, sampleRate, threadedBlockSize, precision);

        std::atomic<bool> audioRunning { true };
        std::atomic<long> changes { 0 };

        // A host's automation lane and its generic editor: writes, reads and value texts.
        std::thread automation ([&] {
            // Seeded from the settings, so the same seed repeats the same sequence of values.
            std::mt19937 random (settings.seed + 1);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);

            while (audioRunning)
            {
                for (int i = 0; i < host->numParameters(); ++i)
                {
                    host->setParameter (i, unit (random));
                    host->getParameter (i);
                    host->parameterDisplay (i);
                }

                // Counts whole sweeps over all parameters; with no parameters, each empty sweep
                // still counts.
                ++changes;
            }
        });

        ProcessingProbe probe (host->effect());

        std::thread audio ([&] {
            SignalGenerator generator (TestSignal::noise, sampleRate, settings.seed);
            AudioBlock<Sample> block (2, threadedBlockSize);

            // Audio starts only after the first full sweep, so the blocks overlap the changes
            // rather than finishing before the automation thread begins.
            while (changes == 0)
                std::this_thread::yield();

            for (int i = 0; i < threadedBlocks; ++i)
            {
                block.fill (generator);
                probe.process (block);
            }

            // Ends the automation loop, which is why audio is joined first: automation can only
            // stop after this store.
            audioRunning = false;
        });

        audio.join();
        automation.join();

        check.expect (changes > 0, "the automation thread made no change while audio ran");
        probe.reportTo (check, nameOf (precision) + " audio with automation from another thread");
    }
}

void runAutomationChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    report.run ("automation: random values between " + std::to_string (subBlockSize) + "-sample sub-blocks",
                [&] (Check& check) {
                    for (const auto precision : { Precision::float32, Precision::float64 })
                        for (const auto signal : { TestSignal::noise, TestSignal::square })
                            withSampleType (precision, [&] (auto zero) {
                                automateBetweenSubBlocks<decltype (zero)> (check, settings, precision, signal);
                            });
                });

    report.run ("automation: random values from another thread while audio runs", [&] (Check& check) {
        for (const auto precision : { Precision::float32, Precision::float64 })
            withSampleType (precision, [&] (auto zero) { automateFromAnotherThread<decltype (zero)> (check, settings, precision); });
    });
}
