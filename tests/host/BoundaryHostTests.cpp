/*
    Hosts that break the VST 2.4 contract, through the built binary: process
    calls while the effect is switched off, parameter values outside 0..1 or NaN,
    switches set between their states, absurd block sizes, and switching on and
    off while the audio thread processes.
*/

#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Parameter indices used with setParameter and getParameter. Enable and beat behave as
    // switches here: as the cases below expect, 0.88 reads back 1, 0.3 reads back 0 and 0.5 reads
    // back 1.
    constexpr int enableIndex = 0;
    constexpr int beatIndex = 1;
    constexpr int amountIndex = 2;

    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

    // Each test gets a freshly opened host at 48 kHz, announcing 512 frames and not yet resumed.
    // Tests resume it themselves, and BeforeAnyResumeTheEffectProcesses depends on that.
    struct OpenedPlugin : ::testing::Test
    {
        VstHost host { SARNITH_PLUGIN_PATH };

        void SetUp() override
        {
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (512);
        }
    };

    // Draws channel 0 fully and then channel 1 from the shared generator, so a fixed seed gives
    // the same blocks on every run.
    template <typename Sample>
    std::vector<std::vector<Sample>> noiseBlock (std::mt19937& random, int frames)
    {
        std::uniform_real_distribution<double> noise (-0.9, 0.9);
        std::vector<std::vector<Sample>> block (2, std::vector<Sample> (static_cast<size_t> (frames)));

        for (auto& channel : block)
            for (auto& sample : channel)
                sample = static_cast<Sample> (noise (random));

        return block;
    }

    // Stops at the first NaN or infinity in any channel. An empty block counts as finite.
    template <typename Sample>
    bool allFinite (const std::vector<std::vector<Sample>>& block)
    {
        for (const auto& channel : block)
            for (const auto sample : channel)
                if (! std::isfinite (sample))
                    return false;

        return true;
    }

    // Noise with a loud transient every few hundred samples: the effect audibly
    // changes it whenever it processes.
    template <typename Sample>
    bool processingChanges (VstHost& host, std::mt19937& random)
    {
        // The copy is taken before processing, and exact vector equality decides. Any sample that
        // differs counts as processing, so a pass-through, as when suspended, yields false.
        auto block = noiseBlock<Sample> (random, 512);
        const auto input = block;
        host.process (block);
        return allFinite (block) && block != input;
    }

    using ProcessOutsideResume = OpenedPlugin;
    using HostParameterValues = OpenedPlugin;
    using AnnouncedBlockSize = ::testing::TestWithParam<int>;
    using SwitchingWhileProcessing = OpenedPlugin;
}

//==============================================================================
// A suspended effect passes its input through untouched, like the host's
// bypass, in both precisions; resumed again, it processes.
TEST_F (ProcessOutsideResume, AfterSuspendTheAudioPassesUntouched)
{
    std::mt19937 random (11);

    // One host serves both precisions. Each iteration ends suspended, like the fixture's start, so
    // the precision is always set while the effect is switched off.
    for (const auto useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        ASSERT_TRUE (host.setDoublePrecision (useDouble));
        host.resume();

        EXPECT_TRUE (useDouble ? processingChanges<double> (host, random) : processingChanges<float> (host, random));
        host.suspend();

        // Both precisions are called while suspended, whichever one was chosen, and each must
        // return the input bit for bit.
        for (int call = 0; call < 3; ++call)
        {
            auto floats = noiseBlock<float> (random, 512);
            const auto floatInput = floats;
            host.process (floats);
            EXPECT_EQ (floats, floatInput);

            auto doubles = noiseBlock<double> (random, 512);
            const auto doubleInput = doubles;
            host.process (doubles);
            EXPECT_EQ (doubles, doubleInput);
        }

        // Processing must resume after the suspend, so the pass-through does not persist.
        host.resume();
        EXPECT_TRUE (useDouble ? processingChanges<double> (host, random) : processingChanges<float> (host, random));
        host.suspend();
    }
}

// Calls processReplacing directly with distinct input and output tables.
TEST_F (ProcessOutsideResume, SeparateOutputBuffersGetTheInput)
{
    std::mt19937 random (12);
    host.resume();
    // Asserts the effect processed before suspending, so the later pass-through comes from the
    // suspend.
    ASSERT_TRUE (processingChanges<float> (host, random));
    host.suspend();

    auto inputs = noiseBlock<float> (random, 256);
    // Outputs start as NaN, and NaN never equals the noise, so any sample the effect leaves
    // unwritten fails the comparison.
    std::vector<std::vector<float>> outputs (2, std::vector<float> (256, std::numeric_limits<float>::quiet_NaN()));
    float* in[] { inputs[0].data(), inputs[1].data() };
    float* out[] { outputs[0].data(), outputs[1].data() };
    host.effect().processReplacing (&host.effect(), in, out, 256);

    EXPECT_EQ (outputs, inputs);
}

// Before any resume the effect prepares itself on the first block and processes.
TEST_F (ProcessOutsideResume, BeforeAnyResumeTheEffectProcesses)
{
    std::mt19937 random (13);
    EXPECT_TRUE (processingChanges<float> (host, random));
}

//==============================================================================
struct ParameterCase
{
    const char* name;
    int index;
    float value;
    // NaN cannot be compared with ==, so the test substitutes the value read before the call.
    float expected;  // NaN: the value before
};

// Makes gtest print the case name rather than the raw struct bytes.
void PrintTo (const ParameterCase& c, std::ostream* out) { *out << c.name; }

class HostParameterValueCases : public ::testing::TestWithParam<ParameterCase>
{
protected:
    VstHost host { SARNITH_PLUGIN_PATH };
};

TEST_P (HostParameterValueCases, ReadBackWithinZeroToOne)
{
    const auto& c = GetParam();
    host.open();
    // Setting 0.25 first gives a known, in-range prior value. The NaN cases must leave exactly
    // that read-back value.
    host.setParameter (c.index, 0.25f);
    const auto before = host.getParameter (c.index);

    host.setParameter (c.index, c.value);
    const auto after = host.getParameter (c.index);

    // For example, AmountNaN must read back whatever 0.25 read back as, while AmountTwo must read
    // exactly 1.
    EXPECT_EQ (after, std::isnan (c.expected) ? before : c.expected);
    EXPECT_GE (after, 0.0f);
    EXPECT_LE (after, 1.0f);
}

// Negative values and minus infinity clamp to 0, while 2 and infinity clamp to 1. NaN leaves the
// value unchanged, and switches snap to a state. The name generator uses each case's name field.
INSTANTIATE_TEST_SUITE_P (OutOfRange, HostParameterValueCases, ::testing::Values (ParameterCase { "EnableMinusOne", enableIndex, -1.0f, 0.0f }, ParameterCase { "EnableTwo", enableIndex, 2.0f, 1.0f }, ParameterCase { "EnableNaN", enableIndex, notANumber, notANumber }, ParameterCase { "EnableInf", enableIndex, inf, 1.0f }, ParameterCase { "EnableMinusInf", enableIndex, -inf, 0.0f }, ParameterCase { "BeatMinusOne", beatIndex, -1.0f, 0.0f }, ParameterCase { "BeatTwo", beatIndex, 2.0f, 1.0f }, ParameterCase { "BeatNaN", beatIndex, notANumber, notANumber }, ParameterCase { "BeatInf", beatIndex, inf, 1.0f }, ParameterCase { "AmountMinusOne", amountIndex, -1.0f, 0.0f }, ParameterCase { "AmountTwo", amountIndex, 2.0f, 1.0f }, ParameterCase { "AmountNaN", amountIndex, notANumber, notANumber }, ParameterCase { "AmountInf", amountIndex, inf, 1.0f }, ParameterCase { "AmountMinusInf", amountIndex, -inf, 0.0f }, ParameterCase { "EnableBetween", enableIndex, 0.88f, 1.0f }, ParameterCase { "BeatBetween", beatIndex, 0.3f, 0.0f }, ParameterCase { "BeatAtHalf", beatIndex, 0.5f, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (HostParameterValues, NaNAmountLeavesTheAudioFinite)
{
    std::mt19937 random (21);
    host.resume();
    // Amount is set to 1 before the NaN, so the final check knows what value must survive.
    host.setParameter (amountIndex, 1.0f);
    host.setParameter (amountIndex, notANumber);

    // ASSERT stops at the first block with a non-finite sample and reports its call index.
    for (int call = 0; call < 20; ++call)
    {
        auto block = noiseBlock<float> (random, 512);
        host.process (block);
        ASSERT_TRUE (allFinite (block)) << call;
    }

    EXPECT_EQ (host.getParameter (amountIndex), 1.0f);
}

TEST_F (HostParameterValues, TextThatIsNoNumberLeavesAmountWithinRange)
{
    // These texts go through effString2Parameter. "1e30" and "-5" parse as numbers outside 0..1.
    // Whatever the parser makes of any of them, the read-back value must stay within range.
    for (const auto* text : { "nan", "-nan", "inf", "-inf", "1e30", "-5" })
    {
        // Copied into a mutable buffer because dispatch takes a non-const pointer.
        std::string copy (text);
        host.dispatch (effString2Parameter, amountIndex, 0, copy.data());
        const auto value = host.getParameter (amountIndex);
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << text << ": " << value;
    }
}

// Hosts send text in their own code page, and some send whatever bytes a
// script gave them.
TEST_F (HostParameterValues, TextThatIsNoUtf8ChangesNothing)
{
    std::mt19937 random (22);
    // Bytes start at 1, so no zero byte ends a text early. Lengths run up to 1500 bytes.
    std::uniform_int_distribution<int> byte (1, 255);
    std::uniform_int_distribution<int> length (1, 1500);
    // Five fixed byte strings are tried before the 50 random ones.
    std::vector<std::string> texts { "\xff\xfe", "0.5\xc3", "\xe0\x80\x80", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80" };

    for (int i = 0; i < 50; ++i)
    {
        std::string text (static_cast<size_t> (length (random)), ' ');

        for (auto& c : text)
            c = static_cast<char> (byte (random));

        // Never a number, whatever follows.
        text[0] = '\xff';
        texts.push_back (text);
    }

    // Amount is fixed at 0.25 so the final check can show that no text moved it.
    host.setParameter (amountIndex, 0.25f);

    for (auto& text : texts)
        for (int index = 0; index < 3; ++index)
        {
            const auto before = host.getParameter (index);
            host.dispatch (effString2Parameter, index, 0, text.data());
            const auto after = host.getParameter (index);
            // Per call, either the value is unchanged or it lands in range. The stricter check on
            // amount comes at the end.
            EXPECT_TRUE (after == before || (after >= 0.0f && after <= 1.0f)) << index;
        }

    // Amount must still be exactly 0.25 after every text has been sent.
    EXPECT_EQ (host.getParameter (amountIndex), 0.25f);
}

// What the host reads back of a switch set between its states is the state,
// and so are what it saves and what a restore gives back.
TEST_F (HostParameterValues, SwitchBetweenItsStatesIsSavedAndRestoredExactly)
{
    host.setParameter (enableIndex, 0.88f);
    host.setParameter (beatIndex, 0.88f);
    ASSERT_EQ (host.getParameter (enableIndex), 1.0f);
    ASSERT_EQ (host.getParameter (beatIndex), 1.0f);

    // The same false flag goes to setChunk below. The random test alternates between both flag
    // values.
    const auto saved = host.getChunk (false);
    host.setParameter (enableIndex, 0.1f);
    host.setParameter (beatIndex, 0.3f);
    // Confirms the switch really moved before the restore, so the restore has something to undo.
    ASSERT_EQ (host.getParameter (beatIndex), 0.0f);

    host.setChunk (saved, false);
    EXPECT_EQ (host.getParameter (enableIndex), 1.0f);
    EXPECT_EQ (host.getParameter (beatIndex), 1.0f);
}

TEST_F (HostParameterValues, RandomValuesComeBackExactlyAfterSaveChangeRestore)
{
    std::mt19937 random (31);
    // The range reaches past 0..1, so some values are clamped before they are saved.
    std::uniform_real_distribution<float> anyValue (-0.2f, 1.2f);

    for (int round = 0; round < 200; ++round)
    {
        for (int index = 0; index < 3; ++index)
            host.setParameter (index, anyValue (random));

        // Saves the read-back values, with clamping and snapping already applied, because the
        // restore must reproduce these exactly.
        const float saved[] { host.getParameter (0), host.getParameter (1), host.getParameter (2) };
        // Even rounds pass true and odd rounds pass false, to both getChunk and setChunk, so both
        // chunk kinds must round-trip.
        const auto chunk = host.getChunk (round % 2 == 0);

        for (int index = 0; index < 3; ++index)
            host.setParameter (index, anyValue (random));

        host.setChunk (chunk, round % 2 == 0);

        for (int index = 0; index < 3; ++index)
            ASSERT_EQ (host.getParameter (index), saved[index]) << "round " << round << ", parameter " << index;
    }
}

//==============================================================================
// Resuming after an absurd announcement neither throws out of the host's call
// nor stops the effect processing the blocks that really come.
TEST_P (AnnouncedBlockSize, ResumeAndProcess)
{
    // The parameterised suite has no fixture host, so each case builds and opens its own, at 44.1
    // kHz.
    VstHost host { SARNITH_PLUGIN_PATH };
    host.open();
    host.setSampleRate (44100.0f);
    host.setBlockSize (GetParam());
    host.resume();

    std::mt19937 random (41);

    // Real block lengths are independent of the announced size. Each block must come back finite
    // and changed.
    for (const auto frames : { 64, 512, 4096 })
    {
        auto block = noiseBlock<float> (random, frames);
        const auto input = block;
        host.process (block);
        EXPECT_TRUE (allFinite (block)) << frames;
        EXPECT_NE (block, input) << frames;
    }

    host.suspend();
}

INSTANTIATE_TEST_SUITE_P (Absurd, AnnouncedBlockSize, ::testing::Values (INT_MAX, INT_MAX / 2, 0, -1, INT_MIN),
                          [] (const auto& info) {
                              const auto size = info.param;
                              // INT_MIN is tested before size < 0. Otherwise it too would be named
                              // MinusOne, and gtest rejects duplicate names. Zero is the case left
                              // over.
                              return size == INT_MAX ? std::string ("IntMax") : size == INT_MAX / 2 ? std::string ("HalfIntMax")
                                                                            : size == INT_MIN       ? std::string ("IntMin")
                                                                            : size < 0              ? std::string ("MinusOne")
                                                                                                    : std::string ("Zero");
                          });

//==============================================================================
// Hosts switch the effect off and on from their main thread while the audio
// thread goes on calling it; JUCE's suspend frees what its process call uses.
TEST_F (SwitchingWhileProcessing, NeverCrashesAndStaysFinite)
{
    for (const auto useDouble : { false, true })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        host.setDoublePrecision (useDouble);
        host.resume();

        // Shared between the switching loop and the audio thread, so they are atomic.
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::atomic<int> nonFinite { 0 };

        // Captures host, useDouble and the counters by reference. The join before the iteration
        // ends keeps them alive.
        std::thread audio ([&] {
            std::mt19937 random (51);

            while (! stop)
            {
                // Both blocks are made every round, but only the current precision's is processed.
                // The untouched one stays finite noise, so the check below reflects only the
                // processed block.
                auto floats = noiseBlock<float> (random, 128);
                auto doubles = noiseBlock<double> (random, 128);

                if (useDouble)
                    host.process (doubles);
                else
                    host.process (floats);

                nonFinite += (allFinite (floats) && allFinite (doubles)) ? 0 : 1;
                ++blocks;
            }
        });

        // Switching must overlap processing: wait for the audio thread to run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        int switches = 0;

        // Runs until there are at least 2000 switches and 2000 processed blocks, or until the
        // 30-second deadline. If the deadline ends it first, the block-count expectation below
        // fails.
        while ((switches < 2000 || blocks < 2000) && std::chrono::steady_clock::now() < deadline)
        {
            host.suspend();
            // The arrangement is set while suspended, between each switch off and on.
            host.setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrStereo, 2);
            host.resume();
            ++switches;
        }

        // The audio thread is stopped and joined before the final suspend, so that suspend cannot
        // overlap a process call.
        stop = true;
        audio.join();
        host.suspend();

        EXPECT_GE (blocks.load(), 2000);
        EXPECT_EQ (nonFinite.load(), 0);
    }
}
