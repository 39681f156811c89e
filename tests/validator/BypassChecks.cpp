/*
    The host's bypass (effSetBypass): bypassed blocks leave the plug-in as they
    came, and afterwards processing carries on from the state it kept, as if the
    bypassed blocks had never been there.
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
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocks = 40;

    // Bypassed runs of eight blocks (6 to 13), one block (20) and three blocks (30 to 32): 12 of
    // the 40 blocks.
    bool isBypassedBlock (int index) { return (index >= 6 && index < 14) || index == 20 || (index >= 30 && index < 33); }

    template <typename Sample>
    void keptState (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto bypassed = openPlugin (settings);
        // A second instance with the same settings hears only the unbypassed blocks, so it shows
        // what the first should produce if bypass had kept its state untouched.
        auto reference = openPlugin (settings);
        startProcessing (*bypassed, sampleRate, blockSize, precision);
        startProcessing (*reference, sampleRate, blockSize, precision);

        ProcessingProbe probe (bypassed->effect());
        ProcessingProbe referenceProbe (reference->effect());
        SignalGenerator generator (TestSignal::noise, sampleRate, settings.seed);
        AudioBlock<Sample> block (2, blockSize);
        AudioBlock<Sample> referenceBlock (2, blockSize);
        int changedBypassed = 0, differingProcessed = 0, unchangedProcessed = 0;

        for (int i = 0; i < blocks; ++i)
        {
            const auto bypass = isBypassedBlock (i);
            // Bypass is set before each block is processed, so it takes effect on block boundaries
            // only.
            bypassed->setBypass (bypass);
            // One generator feeds both instances, so the reference's input is the same noise minus
            // the bypassed stretches.
            block.fill (generator);
            probe.process (block);

            if (bypass)
            {
                // A bypassed block must come out exactly as it went in.
                changedBypassed += block.outputEqualsInput() ? 0 : 1;
                continue;
            }

            // The reference hears only what was not bypassed.
            referenceBlock.copyInputFrom (block);
            referenceProbe.process (referenceBlock);
            // After a bypassed run, any difference from the reference means bypass disturbed the
            // kept state, such as delay lines or envelopes.
            differingProcessed += block.outputEquals (referenceBlock) ? 0 : 1;
            // If processed output equals its input, the comparison with the reference cannot tell
            // anything apart, so this is failed too.
            unchangedProcessed += block.outputEqualsInput() ? 1 : 0;
        }

        const auto what = nameOf (precision);
        check.expect (changedBypassed == 0, what + ": " + std::to_string (changedBypassed) + " bypassed block(s) changed");
        check.expect (differingProcessed == 0, what + ": " + std::to_string (differingProcessed)
                                                   + " processed block(s) differ from an instance that never saw the"
                                                     " bypassed blocks");
        check.expect (unchangedProcessed == 0, what + ": the plug-in passed " + std::to_string (unchangedProcessed)
                                                   + " unbypassed block(s) unchanged, which proves nothing here");
        probe.reportTo (check, what + " with bypass switched between blocks");
    }

    template <typename Sample>
    void switchedFromAnotherThread (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        // Small 64-sample blocks mean many process calls per second against the switching thread.
        startProcessing (*host, sampleRate, 64, precision);

        std::atomic<bool> audioRunning { true };
        std::atomic<long> switches { 0 };
        ProcessingProbe probe (host->effect());

        std::thread gui ([&] {
            // Toggles bypass as fast as it can until the audio thread finishes, then leaves it off
            // for the instance's later use.
            for (bool on = true; audioRunning; on = ! on)
            {
                host->setBypass (on);
                ++switches;
            }

            host->setBypass (false);
        });

        std::thread audio ([&] {
            SignalGenerator generator (TestSignal::square, sampleRate, settings.seed);
            AudioBlock<Sample> block (2, 64);

            // Audio waits for the first switch so that processing overlaps the toggling from the
            // start.
            while (switches == 0)
                std::this_thread::yield();

            // 3000 blocks of 64 samples are 192000 samples, 4 s of audio at 48 kHz.
            for (int i = 0; i < 3000; ++i)
            {
                block.fill (generator);
                probe.process (block);
            }

            audioRunning = false;
        });

        // Only the audio thread's end clears audioRunning, which is what lets the switching thread
        // leave its loop and be joined.
        audio.join();
        gui.join();
        probe.reportTo (check, nameOf (precision) + " audio while bypass was switched " + std::to_string (switches.load())
                                   + " times from another thread");
    }
}

void runBypassChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    report.run ("bypass: bypassed blocks unchanged, processing resumes from the kept state", [&] (Check& check) {
        // Each check runs once per precision; the argument withSampleType passes picks the Sample
        // type of the template.
        for (const auto precision : { Precision::float32, Precision::float64 })
            withSampleType (precision, [&] (auto zero) { keptState<decltype (zero)> (check, settings, precision); });
    });

    report.run ("bypass: switched from another thread while audio runs", [&] (Check& check) {
        for (const auto precision : { Precision::float32, Precision::float64 })
            withSampleType (precision, [&] (auto zero) { switchedFromAnotherThread<decltype (zero)> (check, settings, precision); });
    });
}
