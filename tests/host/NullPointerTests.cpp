/*
    Hosts that pass a null pointer where an opcode reads or writes through one,
    through the built binary: every such opcode answers 0 and changes nothing
    (parameters, the saved state, a chunk handed out before, memory the host
    did pass), and the effect goes on working. Each case runs in a child
    process, so that a crash fails the case and not the run.
*/

#include "ChildCase.h"
#include "ProcessingCheck.h"
#include "VstHost.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Packs four characters into one integer, the first in the top byte, so "ABCD" gives
    // 0x41424344. The casts to unsigned keep the shifts in unsigned arithmetic.
    constexpr VstInt32 fourCharacters (const char (&code)[5])
    {
        return static_cast<VstInt32> ((static_cast<unsigned> (code[0]) << 24) | (static_cast<unsigned> (code[1]) << 16)
                                      | (static_cast<unsigned> (code[2]) << 8) | static_cast<unsigned> (code[3]));
    }

    // The state the effect is in when the call comes: switched on, not the default one.
    constexpr float state[] { 1.0f, 1.0f, 0.25f };

    // Holds what one case's call yields: the opcode's answer, and whether memory the host passed
    // beside the null pointer kept its bytes.
    struct Outcome
    {
        VstIntPtr result = 0;
        bool hostMemoryUntouched = true;  // what the host did pass beside the null pointer
    };

    // A named case for the parameterised suite. Its call makes the one dispatch under test against
    // a host that runNullCase has already opened and resumed.
    struct NullCase
    {
        const char* name;
        std::function<Outcome (VstHost&)> call;
        bool answersZero = true;  // the content scale reads no pointer: it only has to do no harm
    };

    // Lets googletest print a case by its name wherever a parameter appears in a failure message.
    void PrintTo (const NullCase& c, std::ostream* out) { *out << c.name; }

    // Builds a case that dispatches the opcode with a null pointer argument. The lambda copies
    // opcode, index, value and opt, so the case outlives this call. No host memory is passed, so
    // hostMemoryUntouched keeps its default of true.
    NullCase plain (const char* name, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f)
    {
        return { name, [=] (VstHost& host) { return Outcome { host.dispatch (opcode, index, value, nullptr, opt) }; } };
    }

    // Returns a two-channel left/right arrangement, zero-initialised beyond the fields set, for
    // the calls that pass both pointers.
    VstSpeakerArrangement stereo()
    {
        VstSpeakerArrangement arrangement {};
        arrangement.type = kSpeakerArrStereo;
        arrangement.numChannels = 2;
        arrangement.speakers[0].type = kSpeakerL;
        arrangement.speakers[1].type = kSpeakerR;
        return arrangement;
    }

    // Returns a one-channel arrangement, which the set cases pass beside a null pointer.
    VstSpeakerArrangement mono()
    {
        VstSpeakerArrangement arrangement {};
        arrangement.type = kSpeakerArrMono;
        arrangement.numChannels = 1;
        arrangement.speakers[0].type = kSpeakerM;
        return arrangement;
    }

    // One of the two pointers the speaker-arrangement opcodes take is null, the other is fine.
    Outcome getArrangementWithOneSlot (VstHost& host, bool inputSlotGiven)
    {
        // A sentinel the slot starts with, never dereferenced, only compared. If the slot still
        // equals it after the call, the effect wrote nothing through the pointer it was given.
        const auto unwritten = reinterpret_cast<VstSpeakerArrangement*> (0x5a5a);
        VstSpeakerArrangement* slot = unwritten;
        // With inputSlotGiven the slot goes in value and ptr is null, which is the output-null
        // case. Otherwise value is 0 and the slot goes in ptr, which is the input-null case.
        const auto result = inputSlotGiven ? host.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&slot), nullptr)
                                           : host.dispatch (effGetSpeakerArrangement, 0, 0, &slot);
        return { result, slot == unwritten };
    }

    Outcome setArrangementWithOne (VstHost& host, bool inputGiven)
    {
        // Mono would narrow the effect if it were taken.
        auto given = mono();
        // A byte copy taken before the call. The memcmp against it afterwards shows whether the
        // effect wrote into the arrangement it was handed.
        const auto copy = given;
        // The mapping is the same as in getArrangementWithOneSlot: with inputGiven the arrangement
        // rides in value and ptr is null.
        const auto result = inputGiven ? host.dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&given), nullptr)
                                       : host.dispatch (effSetSpeakerArrangement, 0, 0, &given);
        return { result, std::memcmp (&given, &copy, sizeof (copy)) == 0 };
    }

    // Builds the cases once, on first use. They stay alive for the whole process, because the
    // suite instantiation reads them by reference.
    const std::vector<NullCase>& nullCases()
    {
        // The chunk set cases pass a nonzero size of 118 beside the null data pointer. The
        // parameter opcodes get index 2, an existing parameter, so only the pointer is at fault.
        // The last case sets answersZero to false: its answer goes unchecked, but every other
        // check still applies.
        static const std::vector<NullCase> cases {
            plain ("GetBankChunk", effGetChunk, 0),
            plain ("GetProgramChunk", effGetChunk, 1),
            plain ("SetBankChunk", effSetChunk, 0, 118),
            plain ("SetProgramChunk", effSetChunk, 1, 118),
            plain ("CanDo", effCanDo),
            plain ("EditGetRect", effEditGetRect),
            plain ("EditOpen", effEditOpen),
            plain ("GetInputProperties", effGetInputProperties, 0),
            plain ("GetOutputProperties", effGetOutputProperties, 0),
            plain ("GetSpeakerArrangementBothNull", effGetSpeakerArrangement),
            { "GetSpeakerArrangementInputNull", [] (VstHost& host) { return getArrangementWithOneSlot (host, false); } },
            { "GetSpeakerArrangementOutputNull", [] (VstHost& host) { return getArrangementWithOneSlot (host, true); } },
            plain ("SetSpeakerArrangementBothNull", effSetSpeakerArrangement),
            { "SetSpeakerArrangementInputNull", [] (VstHost& host) { return setArrangementWithOne (host, false); } },
            { "SetSpeakerArrangementOutputNull", [] (VstHost& host) { return setArrangementWithOne (host, true); } },
            plain ("GetProgramName", effGetProgramName),
            plain ("SetProgramName", effSetProgramName),
            plain ("GetProgramNameIndexed", effGetProgramNameIndexed, 0),
            plain ("GetParamLabel", effGetParamLabel, 2),
            plain ("GetParamDisplay", effGetParamDisplay, 2),
            plain ("GetParamName", effGetParamName, 2),
            plain ("String2Parameter", effString2Parameter, 2),
            plain ("GetEffectName", effGetEffectName),
            plain ("GetProductString", effGetProductString),
            plain ("GetVendorString", effGetVendorString),
            plain ("GetErrorText", effGetErrorText),
            plain ("GetParameterProperties", effGetParameterProperties, 2),
            plain ("ProcessEvents", effProcessEvents),
            plain ("VendorSpecificParameterText", effVendorSpecific, effGetParamDisplay, 2, 0.5f),
            plain ("VendorSpecificFuid", effVendorSpecific, fourCharacters ("stCA"), fourCharacters ("FUID")),
            plain ("GetMidiProgramName", effGetMidiProgramName),
            plain ("GetMidiProgramCategory", effGetMidiProgramCategory),
            plain ("GetMidiKeyName", effGetMidiKeyName),
            plain ("BeginLoadBank", effBeginLoadBank),
            plain ("BeginLoadProgram", effBeginLoadProgram),
            plain ("ShellGetNextPlugin", effShellGetNextPlugin),
            plain ("OfflineNotify", effOfflineNotify),
            plain ("OfflinePrepare", effOfflinePrepare),
            plain ("OfflineRun", effOfflineRun),
            plain ("ProcessVarIo", effProcessVarIo),
            { "ContentScale", [] (VstHost& host) { return Outcome { host.dispatch (effVendorSpecific, fourCharacters ("PreS"), fourCharacters ("AeCs"), nullptr, 1.5f) }; },
              false },
        };

        return cases;
    }

    // Runs one block of two 512-sample channels through processesBlock and returns its verdict.
    // The fixed seed 7 gives the same noise on every run. Each channel also gets 0.95 at samples 0
    // to 2 and 400 to 402, where i % 400 < 3 holds.
    bool processes (VstHost& host)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        std::vector<std::vector<float>> block (2, std::vector<float> (512));

        for (auto& channel : block)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = i % 400 < 3 ? 0.95f : noise (random);

        return processesBlock (host, std::move (block));
    }

    // Runs one case in the child process. It sets a known state and proves the effect processes,
    // then makes the call. Afterwards it checks the answer, the parameters, the chunks,
    // automation, processing and the speaker layout.
    [[noreturn]] void runNullCase (const NullCase& c)
    {
        ChildCase child (60);

        {
            // The host lives in its own scope, so it is suspended, closed and destroyed before
            // child.finish(). That is the last call of a function declared not to return.
            VstHost host (SARNITH_PLUGIN_PATH);
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (512);

            // Sets each parameter to its value from state, so a call that reset parameters to
            // their defaults would show as a change.
            for (int i = 0; i < 3; ++i)
                host.setParameter (i, state[i]);

            host.resume();
            child.expect (processes (host), "the effect processes before the call");

            // A copy of the bank chunk, the reference for every later comparison.
            const auto reference = host.getChunk (false);
            void* handedOut = nullptr;
            // Index 0 asks for the bank chunk. The effect answers with the size and leaves a
            // pointer to its own buffer in handedOut, which must match the copy in size.
            const auto size = host.dispatch (effGetChunk, 0, 0, &handedOut);
            child.expect (size > 0 && handedOut != nullptr && static_cast<size_t> (size) == reference.size(),
                          "a chunk before the call");
            // Forgets the host callbacks made so far, so the automation check below sees only
            // those the null-pointer call caused.
            host.clearHostCalls();

            const auto outcome = c.call (host);

            // The answer is checked only for cases that set answersZero.
            if (c.answersZero)
                child.expect (outcome.result == 0, "answered " + std::to_string (outcome.result) + ", not 0");

            child.expect (outcome.hostMemoryUntouched, "wrote to the memory the host passed beside the null pointer");
            // Reads the effect's earlier buffer again, to catch a call that wrote into memory it
            // had already handed out.
            child.expect (handedOut != nullptr && std::memcmp (handedOut, reference.data(), reference.size()) == 0,
                          "the chunk handed out before the call changed");

            // Compares floats exactly, since the call must leave each value precisely as it was
            // set.
            for (int i = 0; i < 3; ++i)
                child.expect (host.getParameter (i) == state[i], "parameter " + std::to_string (i) + " changed to "
                                                                     + std::to_string (host.getParameter (i)));

            child.expect (host.hostCalls (audioMasterAutomate).empty(), "the host was sent automation");
            // Both the bank chunk and the program chunk must equal the one bank reference; with a
            // single program, the test requires them to be the same bytes.
            child.expect (host.getChunk (false) == reference, "the bank chunk changed");
            child.expect (host.getChunk (true) == reference, "the program chunk changed");
            child.expect (processes (host), "the effect processes after the call");

            // A layout still two channels each way means the mono arrangement passed by the set
            // cases was not taken.
            VstSpeakerArrangement* input = nullptr;
            VstSpeakerArrangement* output = nullptr;
            host.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
            child.expect (input != nullptr && output != nullptr && input->numChannels == 2 && output->numChannels == 2,
                          "the speaker arrangement changed");

            host.suspend();
            host.close();
        }

        child.finish();
    }

    // An empty fixture; its parameters come from nullCases through the instantiation below.
    class NullPointer : public ::testing::TestWithParam<NullCase>
    {};
}

TEST_P (NullPointer, AnswersZeroAndChangesNothing)
{
    // Each case runs under EXPECT_CHILD_PASSES, so a crash during the call fails this case alone.
    EXPECT_CHILD_PASSES (runNullCase (GetParam()));
}

// Names each test after its case, for example
// EveryPointerOpcode/NullPointer.AnswersZeroAndChangesNothing/CanDo.
INSTANTIATE_TEST_SUITE_P (EveryPointerOpcode, NullPointer, ::testing::ValuesIn (nullCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Hosts that pass both pointers get the arrangement as before: the refusals
// above are about the pointers, not the opcodes.
TEST (NullPointerNeighbours, WholeArrangementCallsStillWork)
{
    // Only opens the effect, with no resume or parameter setup: these calls need nothing more.
    VstHost host (SARNITH_PLUGIN_PATH);
    host.open();

    auto input = stereo();
    auto output = stereo();
    // With both pointers given, each stereo, the set is accepted with 1.
    EXPECT_EQ (host.dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output), 1);

    VstSpeakerArrangement* inputSlot = nullptr;
    VstSpeakerArrangement* outputSlot = nullptr;
    EXPECT_EQ (host.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&inputSlot), &outputSlot), 1);
    ASSERT_NE (inputSlot, nullptr);
    ASSERT_NE (outputSlot, nullptr);
    EXPECT_EQ (inputSlot->numChannels, 2);
    EXPECT_EQ (outputSlot->numChannels, 2);

    // Zero-filled, so a short write by the effect still leaves a terminated string.
    char text[256] = {};
    EXPECT_EQ (host.dispatch (effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ (text, "Sarnith");
}
