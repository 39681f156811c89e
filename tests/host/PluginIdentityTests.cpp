/*
    What a VST 2.4 host learns about the built plug-in binary: identity, flags,
    parameters, layouts, and survival of the call orders hosts use in the wild.
*/

#include "VstHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Packs four characters into one integer, the first in the top byte, so "ABCD" gives
    // 0x41424344. The shifts work on the characters promoted to int.
    constexpr VstInt32 fourCharCode (const char (&code)[5])
    {
        return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
    }

    // A fixture that loads the built binary and calls effOpen before each test; the host is
    // destroyed after each test. The aliases below reuse it, so each group of tests gets its own
    // suite name.
    struct LoadedPlugin : ::testing::Test
    {
        VstHost host { SARNITH_PLUGIN_PATH };

        void SetUp() override { host.open(); }
    };

    using Identity = LoadedPlugin;
    using Parameters = LoadedPlugin;
    using SpeakerArrangements = LoadedPlugin;
    using CallOrder = LoadedPlugin;
}

TEST_F (Identity, EffectStructureMatchesTheSettings)
{
    // The AEffect the binary handed back. Both processing entry points must be set.
    const auto& effect = host.effect();
    EXPECT_EQ (effect.magic, kEffectMagic);
    EXPECT_EQ (effect.uniqueID, fourCharCode ("Qrvt"));
    EXPECT_EQ (effect.version, 0x10000);
    // The flags are compared as one whole value, so any added or dropped bit fails the test.
    EXPECT_EQ (effect.flags, 0x1231);
    EXPECT_EQ (effect.numInputs, 2);
    EXPECT_EQ (effect.numOutputs, 2);
    EXPECT_EQ (effect.numPrograms, 1);
    EXPECT_EQ (effect.numParams, 3);
    EXPECT_EQ (effect.initialDelay, 0);
    EXPECT_NE (effect.processReplacing, nullptr);
    EXPECT_NE (effect.processDoubleReplacing, nullptr);
}

TEST_F (Identity, AnswersTheHostsQuestions)
{
    // The vendor version must equal effect.version, checked above.
    EXPECT_EQ (host.dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (host.dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (host.dispatch (effGetTailSize), 0);
    EXPECT_EQ (host.dispatch (effGetVendorVersion), 0x10000);
    EXPECT_EQ (host.effectName(), "Sarnith");
    EXPECT_EQ (host.productString(), "Sarnith");
    EXPECT_EQ (host.vendorString(), "VELBO-AUDIO");
}

TEST_F (Identity, CanDoAnswers)
{
    // Answers follow the canDo convention: 1 means it can, -1 means it cannot. Every MIDI send and
    // receive query must be refused.
    EXPECT_EQ (host.canDo ("bypass"), 1);

    for (const auto* midi : { "receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents",
                              "sendVstEvents", "sendVstMidiEvent", "sendVstMidiEvents" })
        EXPECT_EQ (host.canDo (midi), -1) << midi;
}

TEST_F (Identity, OneUnnamedProgram)
{
    EXPECT_EQ (host.dispatch (effGetProgram), 0);
    // Asking for program 5 on a one-program effect leaves the current program at 0.
    host.dispatch (effSetProgram, 0, 5);
    EXPECT_EQ (host.dispatch (effGetProgram), 0);

    // Prefilled, so the test sees the call overwrite it with an empty name rather than leave it as
    // it was.
    char name[64] = "garbage";
    host.dispatch (effGetProgramName, 0, 0, name);
    EXPECT_STREQ (name, "");
}

TEST_F (Parameters, NamesDefaultsAndTexts)
{
    struct Expected
    {
        const char* name;
        float value;
        const char* display;
    };

    // The default value and display text for each parameter index: the two switches show On or
    // Off, and Amount shows two decimals.
    const Expected expected[] { { "Enable", 1.0f, "On" }, { "Beat", 0.0f, "Off" }, { "Amount", 0.7f, "0.70" } };

    ASSERT_EQ (host.numParameters(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (host.parameterName (i), expected[i].name);
        EXPECT_FLOAT_EQ (host.getParameter (i), expected[i].value) << expected[i].name;
        EXPECT_EQ (host.parameterDisplay (i), expected[i].display);
        EXPECT_EQ (host.parameterLabel (i), "");
        // Each of the three parameters must report that it can be automated.
        EXPECT_EQ (host.dispatch (effCanBeAutomated, i), 1);
    }
}

TEST_F (Parameters, SwitchTextsAndAmountGrid)
{
    host.setParameter (0, 0.0f);
    host.setParameter (1, 1.0f);
    EXPECT_EQ (host.parameterDisplay (0), "Off");
    EXPECT_EQ (host.parameterDisplay (1), "On");

    // Between two steps of 0.001 the nearer one wins; the text keeps two decimals.
    host.setParameter (2, 0.12349f);
    // 0.12349 lies between the grid steps 0.123 and 0.124, nearer 0.123 (0.00049 against 0.00051).
    // So the stored value becomes 0.123, and its two-decimal text is 0.12.
    EXPECT_NEAR (host.getParameter (2), 0.123f, 1e-6f);
    EXPECT_EQ (host.parameterDisplay (2), "0.12");
}

TEST_F (SpeakerArrangements, AcceptsOnlyMatchingMonoOrStereo)
{
    // The arguments are input type, input channels, output type and output channels. Matching mono
    // and matching stereo are both accepted.
    EXPECT_EQ (host.setSpeakerArrangement (kSpeakerArrMono, 1, kSpeakerArrMono, 1), 1);
    EXPECT_EQ (host.setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrStereo, 2), 1);
}

TEST_F (SpeakerArrangements, RefusedLayoutKeepsThePreviousOne)
{
    ASSERT_EQ (host.setSpeakerArrangement (kSpeakerArrMono, 1, kSpeakerArrMono, 1), 1);

    // Mixed mono and stereo, and a six-channel layout, are each refused with 0.
    EXPECT_EQ (host.setSpeakerArrangement (kSpeakerArrMono, 1, kSpeakerArrStereo, 2), 0);
    EXPECT_EQ (host.setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrMono, 1), 0);
    EXPECT_EQ (host.setSpeakerArrangement (kSpeakerArr51, 6, kSpeakerArr51, 6), 0);

    VstSpeakerArrangement* input = nullptr;
    VstSpeakerArrangement* output = nullptr;
    // Reading the arrangement back still gives the mono one set first.
    ASSERT_EQ (host.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output), 1);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (input->type, kSpeakerArrMono);
    EXPECT_EQ (output->type, kSpeakerArrMono);
}

TEST_F (CallOrder, ProcessBeforeResumeAndWhileSuspended)
{
    // Processes a block while never resumed, then again after resume and suspend. The test
    // requires only finite samples, not any particular output.
    std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.25f));
    host.process (block);

    host.resume();
    host.suspend();
    host.process (block);

    for (const auto& channel : block)
        for (const auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));
}

TEST_F (CallOrder, ZeroSampleRateAndBlockSize)
{
    // Sets a zero sample rate and block size before resume; the process calls that follow must
    // still give finite samples.
    host.setSampleRate (0.0f);
    host.setBlockSize (0);
    host.resume();

    std::vector<std::vector<float>> block (2, std::vector<float> (64, 0.5f));
    host.process (block);

    // A block of no frames, with real channel pointers as hosts pass them.
    float* channels[] { block[0].data(), block[1].data() };
    // Calls processReplacing directly with zero frames, passing the same pointers for input and
    // output.
    host.effect().processReplacing (&host.effect(), channels, channels, 0);

    for (const auto& channel : block)
        for (const auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));
}

TEST_F (CallOrder, DoublePrecisionAfterSelectingIt)
{
    host.setSampleRate (48000.0f);
    host.setBlockSize (512);
    // setDoublePrecision must succeed before resume. Silence in must then come out as exact zeros.
    ASSERT_TRUE (host.setDoublePrecision (true));
    host.resume();

    std::vector<std::vector<double>> block (2, std::vector<double> (512, 0.0));
    host.process (block);

    for (const auto& channel : block)
        for (const auto sample : channel)
            EXPECT_EQ (sample, 0.0);
}

TEST (Loading, ManyInstancesInTurnAndSideBySide)
{
    // Runs twenty rounds, each with two instances of the library open at once. Both are destroyed
    // at the end of the round, before the next pair loads.
    for (int i = 0; i < 20; ++i)
    {
        VstHost first (SARNITH_PLUGIN_PATH);
        VstHost second (SARNITH_PLUGIN_PATH);
        first.open();
        second.open();
        EXPECT_EQ (first.effectName(), "Sarnith");
    }
}
