/*
    Audio through the plug-in at every usual sample rate and block size, in both
    precisions, with signals that provoke NaN, overflow and subnormal tails;
    and blocks longer than the host announced.
*/

#include "AudioBlock.h"
#include "Check.h"
#include "ProcessingProbe.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <algorithm>

namespace
{
    // processEverything runs once for each of these rates in each precision: twelve stereo runs,
    // plus one mono run at 48 kHz per precision.
    const std::vector<double> sampleRates { 8000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    // Every run visits all eight sizes; 1 and 32 are the only sizes that are not multiples of 64,
    // so processRun sends those in place.
    const std::vector<int> blockSizes { 1, 32, 64, 128, 256, 512, 1024, 4096 };

    // Enough audio per run for the envelopes and filter tails to matter.
    constexpr int framesPerRun = 16384;
    // The block size announced for the oversized and disabled-channel runs.
    constexpr int announcedBlockSize = 512;
    // 4 × 512 + 17 = 2065 frames: more than four times the announced size, and not a multiple of
    // any size above.
    constexpr int oversizedBlock = 4 * announcedBlockSize + 17;

    // Gives the block size and signal only, since the check's own name already carries the rate
    // and precision.
    std::string describeRun (int blockSize, TestSignal signal)
    {
        return std::to_string (blockSize) + "-sample blocks of " + nameOf (signal);
    }

    // Processes max(16384, 4 × blockSize) frames per run: 16384 one-sample calls at size 1, 64
    // calls at 256, and 4 calls at 4096, where four blocks already reach 16384.
    template <typename Sample>
    void processRun (Check& check, VstHost& host, double sampleRate, int blockSize, TestSignal signal, int numChannels,
                     std::uint32_t seed)
    {
        // Restarting gives each run the plug-in's fresh state.
        host.suspend();
        host.setBlockSize (blockSize);
        host.resume();

        ProcessingProbe probe (host.effect());
        SignalGenerator generator (signal, sampleRate, seed);
        AudioBlock<Sample> block (numChannels, blockSize);
        // For example, 256 % 64 == 0 gives separate buffers, while 32 gives in-place processing.
        const auto placement = blockSize % 64 == 0 ? Placement::separate : Placement::inPlace;
        bool silentInSilentOut = true;

        for (int frames = 0; frames < std::max (framesPerRun, 4 * blockSize); frames += blockSize)
        {
            block.fill (generator);
            probe.process (block, placement);
            // Only the silence signal can clear the flag; for other signals the term is true, and
            // once the flag is cleared it stays false for the rest of the run.
            silentInSilentOut = silentInSilentOut && (signal != TestSignal::silence || block.outputIsSilent());
        }

        const auto what = describeRun (blockSize, signal);
        probe.reportTo (check, what);
        check.expect (silentInSilentOut, what + ": silence in gave sound out");
    }

    template <typename Sample>
    void processEverything (Check& check, const ValidatorSettings& settings, double sampleRate, Precision precision,
                            int numChannels)
    {
        // One instance serves every block size and signal at this rate, and processRun restarts it
        // before each run.
        auto host = openPlugin (settings);

        // Mono is asked for as both input and output before the instance starts; a return of 0
        // counts as a refusal.
        if (numChannels == 1)
            check.expect (host->setSpeakerArrangement (kSpeakerArrMono, 1, kSpeakerArrMono, 1) != 0,
                          "mono speaker arrangement refused");

        // Started at the first and smallest size, 1; processRun then announces each size in turn.
        startProcessing (*host, sampleRate, blockSizes.front(), precision);

        for (const auto blockSize : blockSizes)
            for (const auto signal : allTestSignals())
                processRun<Sample> (check, *host, sampleRate, blockSize, signal, numChannels, settings.seed);

        host->suspend();
    }

    template <typename Sample>
    void processOversized (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        startProcessing (*host, 48000.0, announcedBlockSize, precision);

        ProcessingProbe probe (host->effect());
        SignalGenerator noise (TestSignal::noise, 48000.0, settings.seed);
        AudioBlock<Sample> block (2, oversizedBlock);

        // Normal blocks first, so that the plug-in has settled before the host breaks its word.
        for (int call = 0; call < 8; ++call)
        {
            // Alternates 512 and 256 frames, both within the announced size; of these eight calls
            // the probe forgives only the first.
            block.setNumFrames (call % 2 == 0 ? announcedBlockSize : announcedBlockSize / 2);
            block.fill (noise);
            probe.process (block);
        }

        // The first oversized block may make the plug-in grow its buffers; none after it may.
        block.setNumFrames (oversizedBlock);
        // restart makes the oversized call the forgiven one, so growth is its allocations alone;
        // for example, 3 if that call allocated three times.
        probe.restart();
        const auto forgivenBefore = probe.forgivenAllocations();
        block.fill (noise);
        probe.process (block);
        const auto growth = probe.forgivenAllocations() - forgivenBefore;

        // Eight more calls alternate 2065 and 512 frames, and any heap call in them is counted
        // against the run.
        for (int call = 0; call < 8; ++call)
        {
            block.setNumFrames (call % 2 == 0 ? oversizedBlock : announcedBlockSize);
            block.fill (noise);
            probe.process (block);
        }

        if (growth > 0)
            check.note (std::to_string (growth) + " allocation(s) in the first oversized " + nameOf (precision) + " block");

        probe.reportTo (check, nameOf (precision) + " blocks of " + std::to_string (oversizedBlock) + " samples");
    }

    // Hosts pass a null output, or one buffer for several outputs, for channels
    // the user disabled, and a null input for an input with nothing connected;
    // they switch to and from that between blocks.
    template <typename Sample>
    void processWithDisabledChannels (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        startProcessing (*host, 48000.0, announcedBlockSize, precision);

        ProcessingProbe probe (host->effect());
        SignalGenerator noise (TestSignal::noise, 48000.0, settings.seed);
        AudioBlock<Sample> block (2, announcedBlockSize);

        // Six placements, with separate appearing twice, each tried on channels 0 and 1 with 512,
        // 1 and 259 frames. That makes 36 calls, and the layout changes between blocks.
        for (const auto placement : { Placement::separate, Placement::outputLeftOut, Placement::inPlace,
                                      Placement::outputShared, Placement::separate, Placement::inputLeftOut })
        {
            for (const auto channel : { 0, 1 })
            {
                for (const auto frames : { announcedBlockSize, 1, announcedBlockSize / 2 + 3 })
                {
                    block.setNumFrames (frames);
                    block.fill (noise);
                    probe.process (block, placement, channel);
                }
            }
        }

        probe.reportTo (check, nameOf (precision) + " blocks with disabled channels");
    }
}

// Registers nine checks per precision, eighteen in all; the type of the zero that withSampleType
// passes in picks the Sample type the templates run with.
void runProcessingChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    for (const auto precision : { Precision::float32, Precision::float64 })
    {
        for (const auto sampleRate : sampleRates)
        {
            // All six rates are whole numbers, so the cast loses nothing in the name; for example,
            // 44100.0 becomes 44100.
            const auto name = "processing: " + std::to_string (static_cast<int> (sampleRate)) + " Hz, " + nameOf (precision)
                              + ", stereo, every block size and signal";

            report.run (name, [&] (Check& check) {
                withSampleType (precision, [&] (auto zero) {
                    processEverything<decltype (zero)> (check, settings, sampleRate, precision, 2);
                });
            });
        }

        report.run ("processing: 48000 Hz, " + nameOf (precision) + ", mono, every block size and signal", [&] (Check& check) {
            withSampleType (precision, [&] (auto zero) {
                processEverything<decltype (zero)> (check, settings, 48000.0, precision, 1);
            });
        });

        report.run ("processing: blocks larger than announced, " + nameOf (precision), [&] (Check& check) {
            withSampleType (precision, [&] (auto zero) { processOversized<decltype (zero)> (check, settings, precision); });
        });

        report.run ("processing: disabled channels (null and shared pointers), " + nameOf (precision), [&] (Check& check) {
            withSampleType (precision, [&] (auto zero) {
                processWithDisabledChannels<decltype (zero)> (check, settings, precision);
            });
        });
    }
}
