/*
    Process calls with the channel pointers hosts really pass, through the built
    binary: an output left out (null) or shared between channels, as hosts do for
    disabled channels, processing in place, an input left out, and the channel
    tables themselves left out, for block lengths up to far beyond the announced
    size, in both precisions. Every output the host reads must be what the effect
    gives for the same input in distinct buffers, bit for bit.
*/

#include "VstHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr int numChannels = 2;

    enum class Layout
    {
        separate,  // distinct inputs and outputs
        inPlace,   // each output is its input
        nullOutput0,
        nullOutput1,
        sharedOutput,         // both channels write to one buffer
        nullInput1,           // read as silence
        nullInputTable,       // all inputs read as silence
        inputIsEarlierOutput  // output 0 is input 1's buffer
    };

    std::string nameOf (Layout layout)
    {
        switch (layout)
        {
            case Layout::separate:
                return "Separate";
            case Layout::inPlace:
                return "InPlace";
            case Layout::nullOutput0:
                return "NullOutput0";
            case Layout::nullOutput1:
                return "NullOutput1";
            case Layout::sharedOutput:
                return "SharedOutput";
            case Layout::nullInput1:
                return "NullInput1";
            case Layout::nullInputTable:
                return "NullInputTable";
            case Layout::inputIsEarlierOutput:
                return "InputIsEarlierOutput";
        }

        return "?";
    }

    template <typename Sample>
    using Channels = std::vector<std::vector<Sample>>;

    // Noise with a loud click now and then, so that the effect changes what it processes.
    template <typename Sample>
    Channels<Sample> noise (std::mt19937& random, int frames)
    {
        std::uniform_real_distribution<double> level (-0.3, 0.3);
        Channels<Sample> block (numChannels, std::vector<Sample> (static_cast<size_t> (frames)));

        for (auto& channel : block)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = static_cast<Sample> (i % 700 < 4 ? 0.95 : level (random));

        return block;
    }

    void call (AEffect& effect, float** in, float** out, int frames) { effect.processReplacing (&effect, in, out, frames); }
    void call (AEffect& effect, double** in, double** out, int frames) { effect.processDoubleReplacing (&effect, in, out, frames); }

    template <typename Sample>
    bool sameBits (const std::vector<Sample>& a, const std::vector<Sample>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Sample)) == 0;
    }

    template <typename Sample>
    bool allFinite (const std::vector<Sample>& channel)
    {
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                return false;

        return true;
    }

    // One host with its effect switched on as the case announces.
    struct Instance
    {
        VstHost host { SARNITH_PLUGIN_PATH };

        Instance (int announcedBlockSize, bool useDouble, bool resume)
        {
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (announcedBlockSize);
            host.setDoublePrecision (useDouble);

            if (resume)
                host.resume();
        }
    };

    // Processes one block in the layout and answers, per channel, what the host
    // reads from that channel's output (empty where it has none of its own).
    template <typename Sample>
    Channels<Sample> processInLayout (AEffect& effect, Layout layout, Channels<Sample> input)
    {
        const auto frames = static_cast<int> (input[0].size());
        const auto unwritten = std::numeric_limits<Sample>::quiet_NaN();
        Channels<Sample> output (numChannels, std::vector<Sample> (static_cast<size_t> (frames), unwritten));

        // Heap tables of exactly two entries, so that a read past them shows under ASan.
        std::vector<Sample*> in { input[0].data(), input[1].data() };
        std::vector<Sample*> out { output[0].data(), output[1].data() };
        auto** inTable = in.data();

        switch (layout)
        {
            case Layout::separate:
                break;
            case Layout::inPlace:
                out = in;
                break;
            case Layout::nullOutput0:
                out[0] = nullptr;
                break;
            case Layout::nullOutput1:
                out[1] = nullptr;
                break;
            case Layout::sharedOutput:
                out[1] = out[0];
                break;
            case Layout::nullInput1:
                in[1] = nullptr;
                break;
            case Layout::nullInputTable:
                inTable = nullptr;
                break;
            case Layout::inputIsEarlierOutput:
                out[0] = in[1];
                break;
        }

        call (effect, inTable, out.data(), frames);

        Channels<Sample> heard (numChannels);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* pointer = out[static_cast<size_t> (c)];
            const auto sharedWithEarlier = c > 0 && pointer == out[0];

            if (pointer != nullptr && ! sharedWithEarlier)
                heard[static_cast<size_t> (c)].assign (pointer, pointer + frames);
        }

        // A buffer shared by both channels carries the first channel's result.
        return heard;
    }

    // What the layout makes of the host's input: silence where there is none.
    template <typename Sample>
    Channels<Sample> inputAsHeard (Layout layout, Channels<Sample> input)
    {
        for (int c = 0; c < numChannels; ++c)
            if ((layout == Layout::nullInput1 && c == 1) || layout == Layout::nullInputTable)
                std::fill (input[static_cast<size_t> (c)].begin(), input[static_cast<size_t> (c)].end(), Sample (0));

        return input;
    }

    struct BlockCase
    {
        int announced;
        bool resume;
        std::vector<int> lengths;
    };

    const BlockCase blockCases[] {
        { 512, true, { 1, 512, 1025, 512 } },
        { 64, true, { 8192, 64, 8192 } },
        { 512, false, { 1025, 1 } },  // the first call comes before any resume
        { 0, true, { 1, 100, 4097 } },
        { -1, true, { 1, 100, 4097 } },
        { INT_MAX, true, { 1, 100, 4097 } }
    };

    struct LayoutCase
    {
        Layout layout;
        bool useDouble;
    };

    std::string nameOf (const ::testing::TestParamInfo<LayoutCase>& info)
    {
        return nameOf (info.param.layout) + (info.param.useDouble ? "Double" : "Float");
    }

    template <typename Sample>
    void compareWithSeparateBuffers (Layout layout, bool useDouble)
    {
        for (const auto& blockCase : blockCases)
        {
            SCOPED_TRACE ("announced " + std::to_string (blockCase.announced) + (blockCase.resume ? "" : ", no resume"));
            Instance tested (blockCase.announced, useDouble, blockCase.resume);
            Instance reference (blockCase.announced, useDouble, blockCase.resume);
            std::mt19937 random (static_cast<unsigned> (blockCase.announced) + 7u);

            for (const auto frames : blockCase.lengths)
            {
                SCOPED_TRACE (std::to_string (frames) + " frames");

                // Ordinary blocks in between: the host switches channels on and off
                // between blocks, and an input left out then meets a ringing effect.
                const auto between = noise<Sample> (random, 64);
                processInLayout (tested.host.effect(), Layout::separate, between);
                processInLayout (reference.host.effect(), Layout::separate, between);

                const auto input = noise<Sample> (random, frames);
                const auto heard = processInLayout (tested.host.effect(), layout, input);
                const auto expected = processInLayout (reference.host.effect(), Layout::separate, inputAsHeard (layout, input));

                for (size_t c = 0; c < numChannels; ++c)
                {
                    if (heard[c].empty())
                        continue;

                    EXPECT_TRUE (allFinite (heard[c])) << "channel " << c;
                    EXPECT_TRUE (sameBits (heard[c], expected[c])) << "channel " << c;
                }
            }
        }
    }

    using ChannelPointers = ::testing::TestWithParam<LayoutCase>;
}

//==============================================================================
TEST_P (ChannelPointers, EveryOutputTheHostReadsIsTheEffectsOwn)
{
    const auto [layout, useDouble] = GetParam();

    if (useDouble)
        compareWithSeparateBuffers<double> (layout, true);
    else
        compareWithSeparateBuffers<float> (layout, false);
}

INSTANTIATE_TEST_SUITE_P (HostLayouts, ChannelPointers, ::testing::ValuesIn ([] {
                              std::vector<LayoutCase> cases;

                              for (const auto layout : { Layout::separate, Layout::inPlace, Layout::nullOutput0, Layout::nullOutput1,
                                                         Layout::sharedOutput, Layout::nullInput1, Layout::nullInputTable,
                                                         Layout::inputIsEarlierOutput })
                                  for (const auto useDouble : { false, true })
                                      cases.push_back ({ layout, useDouble });

                              return cases;
                          }()),
                          [] (const auto& info) { return nameOf (info); });

//==============================================================================
// Calls without frames or without an output table change nothing: the effect
// goes on exactly like one that never had them.
TEST (ChannelPointerEdges, CallsWithoutFramesOrOutputsChangeNothing)
{
    for (const auto useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        Instance tested (512, useDouble, true);
        Instance reference (512, useDouble, true);
        std::mt19937 random (3);
        auto& effect = tested.host.effect();

        for (const auto frames : { 0, -1, INT_MIN })
        {
            for (const auto layout : { Layout::separate, Layout::nullOutput0, Layout::sharedOutput, Layout::nullInput1,
                                       Layout::nullInputTable })
            {
                SCOPED_TRACE (nameOf (layout) + ", " + std::to_string (frames) + " frames");
                std::vector<float> floatScratch (16, 0.25f);
                std::vector<double> doubleScratch (16, 0.25);
                float* floats[] { floatScratch.data(), floatScratch.data() + 8 };
                double* doubles[] { doubleScratch.data(), doubleScratch.data() + 8 };

                if (layout == Layout::nullInput1)
                    floats[1] = nullptr, doubles[1] = nullptr;
                if (layout == Layout::nullOutput0)
                    floats[0] = nullptr, doubles[0] = nullptr;
                if (layout == Layout::sharedOutput)
                    floats[1] = floats[0], doubles[1] = doubles[0];

                const auto withInputs = layout != Layout::nullInputTable;
                call (effect, withInputs ? floats : nullptr, floats, frames);
                call (effect, withInputs ? doubles : nullptr, doubles, frames);
            }
        }

        auto floatInput = noise<float> (random, 256);
        auto doubleInput = noise<double> (random, 256);
        float* floatIn[] { floatInput[0].data(), floatInput[1].data() };
        double* doubleIn[] { doubleInput[0].data(), doubleInput[1].data() };
        effect.processReplacing (&effect, floatIn, nullptr, 256);
        effect.processDoubleReplacing (&effect, doubleIn, nullptr, 256);

        for (int block = 0; block < 2; ++block)
        {
            const auto input = noise<float> (random, 512);
            const auto heard = processInLayout (effect, Layout::separate, input);
            const auto expected = processInLayout (reference.host.effect(), Layout::separate, input);

            for (size_t c = 0; c < numChannels; ++c)
            {
                EXPECT_TRUE (allFinite (heard[c]));
                EXPECT_TRUE (sameBits (heard[c], expected[c])) << "channel " << c;
            }
        }
    }
}

//==============================================================================
// After a mono arrangement the effect reads and writes one channel, and the
// host may pass tables of one entry: the output left out, the input left out.
template <typename Sample>
void processMonoWithTablesOfOneEntry (bool useDouble)
{
    Instance tested (64, useDouble, false);
    Instance reference (64, useDouble, false);

    for (auto* instance : { &tested, &reference })
    {
        ASSERT_NE (instance->host.setSpeakerArrangement (kSpeakerArrMono, 1, kSpeakerArrMono, 1), 0);
        instance->host.resume();
    }

    std::mt19937 random (5);

    // Heap tables of one entry, so that a read of a second one shows under ASan.
    const auto table = [] (Sample* pointer) { return std::vector<Sample*> { pointer }; };

    for (const auto frames : { 1, 64, 8192 })
    {
        SCOPED_TRACE (std::to_string (frames) + " frames");
        auto input = noise<Sample> (random, frames)[0];
        auto silence = std::vector<Sample> (input.size(), Sample (0));
        auto output = std::vector<Sample> (input.size(), std::numeric_limits<Sample>::quiet_NaN());
        auto expected = output;
        auto referenceInput = input;

        call (tested.host.effect(), table (input.data()).data(), table (nullptr).data(), frames);
        call (reference.host.effect(), table (referenceInput.data()).data(), table (expected.data()).data(), frames);

        call (tested.host.effect(), table (nullptr).data(), table (output.data()).data(), frames);
        call (reference.host.effect(), table (silence.data()).data(), table (expected.data()).data(), frames);

        EXPECT_TRUE (allFinite (output));
        EXPECT_TRUE (sameBits (output, expected));
    }
}

TEST (ChannelPointerEdges, MonoArrangementWithTablesOfOneEntry)
{
    {
        SCOPED_TRACE ("float");
        processMonoWithTablesOfOneEntry<float> (false);
    }
    {
        SCOPED_TRACE ("double");
        processMonoWithTablesOfOneEntry<double> (true);
    }
}
