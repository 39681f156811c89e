/*
    Sample-rate changes that arrive while the plug-in is switched on: hosts send
    them without a suspend, and some resume again without one.
*/

#include "AudioBlock.h"
#include "Check.h"
#include "ProcessingProbe.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

namespace
{
    // After the first stretch at 44100 Hz the rate goes 96000, 8000, 192000, 44100, 88200 and ends
    // at 48000, moving up and down in turn.
    const std::vector<double> newRates { 96000.0, 8000.0, 192000.0, 44100.0, 88200.0, 48000.0 };
    constexpr double firstRate = 44100.0;
    constexpr int blockSize = 256;
    // 16 blocks of 256 frames make 4096 frames per rate.
    constexpr int blocksPerStretch = 16;

    template <typename Sample>
    void processStretch (ProcessingProbe& probe, AudioBlock<Sample>& block, SignalGenerator& generator)
    {
        for (int i = 0; i < blocksPerStretch; ++i)
        {
            block.fill (generator);
            probe.process (block);
        }
    }

    // The probe is never restarted here, so heap calls made after a rate change count against the
    // run: 7 stretches make 112 calls, and only the first is forgiven.
    template <typename Sample>
    void changeWhileRunning (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        startProcessing (*host, firstRate, blockSize, precision);

        ProcessingProbe probe (host->effect());
        // The generator stays at 44100 Hz throughout; only the plug-in hears of the new rates.
        SignalGenerator generator (TestSignal::noise, firstRate, settings.seed);
        AudioBlock<Sample> block (2, blockSize);
        processStretch (probe, block, generator);

        for (const auto rate : newRates)
        {
            host->setSampleRate (static_cast<float> (rate));
            processStretch (probe, block, generator);
        }

        probe.reportTo (check, nameOf (precision) + ", rate changed between blocks");
    }

    // After a resume, whatever came before, the plug-in must sound like a new
    // instance started at the new rate: nothing of the old rate may linger.
    template <typename Sample>
    void resumeWithoutSuspend (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        startProcessing (*host, firstRate, blockSize, precision);

        ProcessingProbe probe (host->effect());
        // A square wave first, so the instance has processed sound at the old rate before each
        // resume.
        SignalGenerator warmUp (TestSignal::square, firstRate, settings.seed);
        AudioBlock<Sample> block (2, blockSize);
        processStretch (probe, block, warmUp);

        for (const auto rate : newRates)
        {
            host->setSampleRate (static_cast<float> (rate));
            // Resume follows setSampleRate directly, with no suspend before either call.
            host->resume();
            probe.restart();

            // A new instance per rate, started at that rate; it is destroyed at the end of each
            // iteration.
            auto fresh = openPlugin (settings);
            startProcessing (*fresh, rate, blockSize, precision);
            ProcessingProbe freshProbe (fresh->effect());
            AudioBlock<Sample> freshBlock (2, blockSize);

            // Two generators with the same signal, rate and seed give both instances identical
            // input, so any difference comes from the instances themselves.
            SignalGenerator generator (TestSignal::noise, rate, settings.seed);
            SignalGenerator sameGenerator (TestSignal::noise, rate, settings.seed);
            int differingBlocks = 0;

            for (int i = 0; i < blocksPerStretch; ++i)
            {
                block.fill (generator);
                freshBlock.fill (sameGenerator);
                probe.process (block);
                freshProbe.process (freshBlock);
                // A block that differs adds one, however many of its samples differ.
                differingBlocks += block.outputEquals (freshBlock) ? 0 : 1;
            }

            check.expect (differingBlocks == 0, nameOf (precision) + ", resumed at " + std::to_string (static_cast<int> (rate))
                                                    + " Hz without a suspend: " + std::to_string (differingBlocks)
                                                    + " block(s) differ from a new instance at that rate");
        }

        probe.reportTo (check, nameOf (precision) + ", resumed at each rate without a suspend");
    }
}

void runSampleRateChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    report.run ("sample rate: changed while switched on, between blocks", [&] (Check& check) {
        for (const auto precision : { Precision::float32, Precision::float64 })
            withSampleType (precision, [&] (auto zero) { changeWhileRunning<decltype (zero)> (check, settings, precision); });
    });

    report.run ("sample rate: resumed at a new rate without a suspend behaves like a new instance", [&] (Check& check) {
        for (const auto precision : { Precision::float32, Precision::float64 })
            withSampleType (precision, [&] (auto zero) { resumeWithoutSuspend<decltype (zero)> (check, settings, precision); });
    });
}
