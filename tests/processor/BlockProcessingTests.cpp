/*
    The processing frame: what each block does with the band shaper, the
    switches and Amount, on the double path and the float entry.
*/

#include "BandShaper.h"
#include "SarnithAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    // Each test prepares the processor for 48 kHz and 256-sample blocks, and the reference splits
    // its input into blocks of the same length.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // Bursts of decaying noise over a quiet bed: transients that drive the gain computer.
    juce::AudioBuffer<double> burstSignal (int channels, int samples, unsigned seed = 1)
    {
        juce::AudioBuffer<double> buffer (channels, samples);
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
            {
                // Bursts repeat every 4800 samples, one tenth of a second at 48 kHz. The decay
                // constant is 200 samples on channel 0 and 300 on channel 1, so 200 samples into a
                // burst channel 0's envelope is about 0.37 and channel 1's about 0.51.
                const auto sinceBurst = i % 4800;
                const auto envelope = std::exp (-sinceBurst / (200.0 + 100.0 * c));
                buffer.setSample (c, i, 0.8 * envelope * noise (random) + 0.01 * noise (random));
            }

        return buffer;
    }

    // AudioBuffer's copy constructor shares the data of a buffer that views
    // external memory, so slices are copied sample by sample.
    juce::AudioBuffer<double> slice (const juce::AudioBuffer<double>& source, int start, int length)
    {
        // A fresh buffer owns its storage, so the slice is independent of the source.
        juce::AudioBuffer<double> result (source.getNumChannels(), length);
        for (int c = 0; c < source.getNumChannels(); ++c)
            result.copyFrom (c, 0, source, c, start, length);
        return result;
    }

    juce::AudioBuffer<float> toFloat (const juce::AudioBuffer<double>& source)
    {
        juce::AudioBuffer<float> result;
        // makeCopyOf converts each sample to the target type: double to float here, and float to
        // double where the tests widen.
        result.makeCopyOf (source);
        return result;
    }

    struct Frame : ::testing::Test
    {
        // createPluginFilter returns the base processor type, so the pointer is cast to reach the
        // parameters.
        std::unique_ptr<SarnithAudioProcessor> processor { static_cast<SarnithAudioProcessor*> (createPluginFilter()) };
        juce::MidiBuffer midi;

        void SetUp() override { prepare (*processor); }

        static void prepare (SarnithAudioProcessor& p, double rate = sampleRate)
        {
            // The rate and buffer size are set before prepareToPlay, so the processor reports the
            // same details it is prepared with.
            p.setRateAndBufferSizeDetails (rate, blockSize);
            p.prepareToPlay (rate, blockSize);
        }

        template <typename Sample>
        void processInBlocks (juce::AudioBuffer<Sample>& buffer, SarnithAudioProcessor& p)
        {
            for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            {
                const auto length = std::min (blockSize, buffer.getNumSamples() - start);
                // The block views the buffer's own memory from start onward, so processing writes
                // the result back into the buffer in place. For example, 48000 samples give 187
                // full blocks and a last one of 128.
                juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
                p.processBlock (block, midi);
            }
        }

        template <typename Sample>
        void processInBlocks (juce::AudioBuffer<Sample>& buffer)
        {
            processInBlocks (buffer, *processor);
        }
    };

    /** The frame as a straight sequence of band shaper calls. */
    juce::AudioBuffer<double> reference (const juce::AudioBuffer<double>& input, double rate, bool beat, double amount)
    {
        BandShaper shaper;
        // Copying the input gives the output its shape. Every sample is then overwritten by the
        // shaper.
        auto output = input;
        const auto mono = input.getNumChannels() == 1;
        // Samples whose magnitude is below the floor become exact zeros before they reach the
        // shaper, and the tests expect the frame to do the same.
        const auto flush = [] (double x) { return std::abs (x) < BandShaper::inputFloor ? 0.0 : x; };

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            // The bands are set anew at the start of every block, matching a processor that reads
            // Beat once per block.
            shaper.setBands (rate, beat);

            for (int i = start; i < std::min (start + blockSize, input.getNumSamples()); ++i)
            {
                const auto left = flush (input.getSample (0, i));
                const auto right = flush (input.getSample (mono ? 0 : 1, i));
                // In mono, both outputs point at channel 0, so the right result overwrites the
                // left and the single channel keeps that value.
                auto* outRight = output.getWritePointer (mono ? 0 : 1) + i;
                shaper.processSample (left, right, output.getWritePointer (0) + i, outRight, rate, amount, mono);
            }
        }

        return output;
    }

    template <typename Sample>
    void expectIdentical (const juce::AudioBuffer<Sample>& actual, const juce::AudioBuffer<Sample>& expected)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

        for (int c = 0; c < actual.getNumChannels(); ++c)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
    }
}

TEST_F (Frame, DoublePathRunsTheBandShaperOnEverySample)
{
    for (const auto beat : { false, true })
        for (const auto amount : { 0.7f, 1.0f })
        {
            // Each combination gets a fresh instance, so the filter state of one run never reaches
            // the next.
            auto p = std::unique_ptr<SarnithAudioProcessor> (static_cast<SarnithAudioProcessor*> (createPluginFilter()));
            prepare (*p);
            *p->beatParameter = beat;
            p->amountParameter->setValueNotifyingHost (amount);

            const auto input = burstSignal (2, 48000);
            auto output = input;
            processInBlocks (output, *p);

            // The reference takes the value the Amount parameter reports, not the normalised
            // number it was set with.
            expectIdentical (output, reference (input, sampleRate, beat, p->amountParameter->get()));
        }
}

TEST_F (Frame, FloatEntryIsTheDoublePathRounded)
{
    const auto floatInput = toFloat (burstSignal (2, 24000));

    juce::AudioBuffer<double> widened;
    widened.makeCopyOf (floatInput);
    // Expected output is the double reference run on the widened float input, then rounded back to
    // float, and it must match the float entry exactly.
    const auto expected = toFloat (reference (widened, sampleRate, false, processor->amountParameter->get()));

    auto output = floatInput;
    processInBlocks (output);
    expectIdentical (output, expected);
}

TEST_F (Frame, EnableOffLeavesAudioAndStateUntouched)
{
    const auto input = burstSignal (2, 3 * blockSize);
    const auto first = slice (input, 0, blockSize);
    const auto skipped = slice (input, blockSize, blockSize);
    const auto last = slice (input, 2 * blockSize, blockSize);

    auto firstOut = first, skippedOut = skipped, lastOut = last;
    processor->processBlock (firstOut, midi);
    *processor->enableParameter = false;
    processor->processBlock (skippedOut, midi);
    auto floatSkipped = toFloat (skipped);
    // The float entry is switched off too, and it must leave its block unchanged as well.
    processor->processBlock (floatSkipped, midi);
    *processor->enableParameter = true;
    processor->processBlock (lastOut, midi);

    expectIdentical (skippedOut, skipped);
    expectIdentical (floatSkipped, toFloat (skipped));

    // An instance that never saw the switched-off blocks continues identically.
    auto twin = std::unique_ptr<SarnithAudioProcessor> (static_cast<SarnithAudioProcessor*> (createPluginFilter()));
    prepare (*twin);
    auto twinFirst = first, twinLast = last;
    twin->processBlock (twinFirst, midi);
    twin->processBlock (twinLast, midi);
    // Equality with the twin shows that the disabled blocks did not advance any filter or detector
    // state.
    expectIdentical (lastOut, twinLast);
}

TEST_F (Frame, AmountZeroGivesTheInputBack)
{
    processor->amountParameter->setValueNotifyingHost (0.0f);
    const auto input = burstSignal (2, 24000);
    auto output = input;
    processInBlocks (output);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto in = input.getSample (c, i);
            // With Amount at zero only the floor flush changes the signal, so the output may
            // differ from the input by rounding alone.
            const auto expected = std::abs (in) < BandShaper::inputFloor ? 0.0 : in;
            ASSERT_NEAR (output.getSample (c, i), expected, 1e-12) << c << " " << i;
        }
}

TEST_F (Frame, InputBelowTheFloorGivesSilence)
{
    juce::AudioBuffer<double> buffer (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            buffer.setSample (c, i, (i % 2 == 0 ? 1 : -1) * 0.99 * BandShaper::inputFloor);

    processInBlocks (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0);
}

TEST_F (Frame, MonoPassesTheChannelTwiceAndWritesOne)
{
    auto mono = std::unique_ptr<SarnithAudioProcessor> (static_cast<SarnithAudioProcessor*> (createPluginFilter()));
    // The layout must be accepted before prepare, so the instance is prepared for one channel in
    // and one out.
    ASSERT_TRUE (mono->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    prepare (*mono);

    const auto input = burstSignal (1, 24000);
    auto output = input;
    processInBlocks (output, *mono);
    expectIdentical (output, reference (input, sampleRate, false, mono->amountParameter->get()));
}

TEST_F (Frame, BeatMovesTheDetectorAtTheNextBlock)
{
    const auto input = burstSignal (2, 4 * blockSize);
    auto output = input;

    // Both halves view the same output buffer, so Beat changes exactly at sample 512, a block
    // boundary.
    juce::AudioBuffer<double> firstHalf (output.getArrayOfWritePointers(), 2, 0, 2 * blockSize);
    juce::AudioBuffer<double> secondHalf (output.getArrayOfWritePointers(), 2, 2 * blockSize, 2 * blockSize);
    processInBlocks (firstHalf);
    *processor->beatParameter = true;
    processInBlocks (secondHalf);

    // The reference switches the detector band at the same block boundary.
    BandShaper shaper;
    auto expected = input;
    const auto amount = static_cast<double> (processor->amountParameter->get());
    for (int block = 0; block < 4; ++block)
    {
        // The reference switches the detector band at block 2 as well, which is the block right
        // after Beat is set.
        shaper.setBands (sampleRate, block >= 2);
        for (int i = block * blockSize; i < (block + 1) * blockSize; ++i)
            shaper.processSample (input.getSample (0, i), input.getSample (1, i), expected.getWritePointer (0) + i,
                                  expected.getWritePointer (1) + i, sampleRate, amount, false);
    }

    expectIdentical (output, expected);
}

TEST_F (Frame, ZeroLengthBlockChangesNothing)
{
    juce::AudioBuffer<double> empty (2, 0);
    juce::AudioBuffer<float> emptyFloat (2, 0);
    // Processing then starts from a fresh reference, so the empty blocks must leave every piece of
    // state as it was.
    processor->processBlock (empty, midi);
    processor->processBlock (emptyFloat, midi);

    const auto input = burstSignal (2, 4096);
    auto output = input;
    processInBlocks (output);
    expectIdentical (output, reference (input, sampleRate, false, processor->amountParameter->get()));
}

TEST_F (Frame, NonFiniteInputLeavesTheOutputFiniteAndRecovers)
{
    auto buffer = burstSignal (2, 8192);
    // NaN lands at sample 100 of channel 0, +inf at sample 200 of channel 1 and -inf at sample 300
    // of channel 0, all within the first two blocks.
    buffer.setSample (0, 100, std::numeric_limits<double>::quiet_NaN());
    buffer.setSample (1, 200, std::numeric_limits<double>::infinity());
    buffer.setSample (0, 300, -std::numeric_limits<double>::infinity());

    processInBlocks (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << c << " " << i;

    // Sample 5000 lies 200 samples into a burst, so a nonzero value there shows the processor is
    // passing signal again after the bad samples.
    EXPECT_GT (std::abs (buffer.getSample (0, 5000)), 0.0);
}

TEST_F (Frame, LowAndOddSampleRatesStayFinite)
{
    // Rates of 1 and 0 Hz are included, so band setup must cope with a rate far below any usable
    // one.
    for (const auto rate : { 8000.0, 11025.0, 12000.0, 16000.0, 1.0, 0.0 })
    {
        auto p = std::unique_ptr<SarnithAudioProcessor> (static_cast<SarnithAudioProcessor*> (createPluginFilter()));
        prepare (*p, rate);
        *p->beatParameter = true;
        p->amountParameter->setValueNotifyingHost (1.0f);

        auto buffer = burstSignal (2, 8192);
        processInBlocks (buffer, *p);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << rate << " Hz, " << c << " " << i;
    }
}

TEST_F (Frame, BlockLargerThanPreparedIsProcessed)
{
    // One block of 1024 samples is four times the prepared size, so the reference runs one
    // setBands and a single pass over all of it.
    const auto input = toFloat (burstSignal (2, 4 * blockSize));
    auto output = input;
    processor->processBlock (output, midi);

    juce::AudioBuffer<double> widened;
    widened.makeCopyOf (input);
    BandShaper shaper;
    auto expected = widened;
    shaper.setBands (sampleRate, false);
    const auto amount = static_cast<double> (processor->amountParameter->get());
    for (int i = 0; i < widened.getNumSamples(); ++i)
        shaper.processSample (widened.getSample (0, i), widened.getSample (1, i), expected.getWritePointer (0) + i,
                              expected.getWritePointer (1) + i, sampleRate, amount, false);

    expectIdentical (output, toFloat (expected));
}

// The band shaper takes each block in pieces: blocks shorter, as long as and longer than a
// piece, with Amount set anew before each block, must give the per-sample result.
TEST_F (Frame, BlocksOfAnyLengthWithAmountChangingBetweenThem)
{
    constexpr int stage = BandShaper::stageLength;
    // The length list includes one sample either side of a stage and of two stages. The eight
    // lengths and five amounts cycle together, so the same pairing recurs only after 40 blocks.
    const int lengths[] = { 1, stage - 1, stage, stage + 1, 2 * stage - 1, 300, 1000, 7 };
    const float amounts[] = { 0.7f, 0.0f, 1.0f, 0.25f, 0.999f };
    const auto input = burstSignal (2, 24000);
    auto output = input;
    auto expected = input;
    BandShaper shaper;
    const auto flush = [] (double x) { return std::abs (x) < BandShaper::inputFloor ? 0.0 : x; };

    // block advances in the loop step after its length has been added. For example, block 0 takes
    // lengths[0] = 1 with amounts[0], and block 1 takes lengths[1] with amounts[1].
    for (int start = 0, block = 0; start < input.getNumSamples(); start += lengths[block++ % 8])
    {
        // The last block is clipped to the samples that remain.
        const auto length = std::min (lengths[block % 8], input.getNumSamples() - start);
        processor->amountParameter->setValueNotifyingHost (amounts[block % 5]);
        juce::AudioBuffer<double> view (output.getArrayOfWritePointers(), 2, start, length);
        processor->processBlock (view, midi);

        // The bands are reset on every block, as the frame does, and the reference uses the
        // parameter's reported value after each change of Amount.
        shaper.setBands (sampleRate, false);
        const auto amount = static_cast<double> (processor->amountParameter->get());
        for (int i = start; i < start + length; ++i)
            shaper.processSample (flush (input.getSample (0, i)), flush (input.getSample (1, i)),
                                  expected.getWritePointer (0) + i, expected.getWritePointer (1) + i, sampleRate, amount,
                                  false);
    }

    expectIdentical (output, expected);
}
