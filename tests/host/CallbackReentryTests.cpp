/*
    Hosts that answer a callback the plug-in makes during a process call
    (audioMasterGetTime, audioMasterGetCurrentProcessLevel) by calling the
    effect back on the same thread, through the built binary: a call that would
    have to wait for that process call to end is refused (0, nothing changes),
    and the effect keeps processing and closes normally. Each case runs in a
    child process with a watchdog, so that a hang or a crash fails the case.
*/

#include "ChildCase.h"
#include "ProcessingCheck.h"
#include "VstHost.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr int blockFrames = 256;

    struct ReentryCase
    {
        std::string name;
        VstInt32 callback;  // the host's answer to this one calls the effect
        std::function<VstIntPtr (VstHost&)> call;
    };

    void PrintTo (const ReentryCase& c, std::ostream* out) { *out << c.name; }

    VstIntPtr setMonoArrangement (VstHost& host)
    {
        VstSpeakerArrangement input {}, output {};
        input.type = output.type = kSpeakerArrMono;
        input.numChannels = output.numChannels = 1;
        input.speakers[0].type = output.speakers[0].type = kSpeakerM;
        return host.dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
    }

    std::vector<ReentryCase> reentryCases()
    {
        const std::pair<VstInt32, std::string> callbacks[] { { audioMasterGetTime, "FromGetTime" },
                                                             { audioMasterGetCurrentProcessLevel, "FromGetProcessLevel" } };
        std::vector<ReentryCase> cases;

        for (const auto& [callback, suffix] : callbacks)
        {
            const auto named = [&suffix = suffix] (const char* call) { return call + suffix; };
            cases.push_back ({ named ("SwitchOff"), callback, [] (VstHost& h) { return h.dispatch (effMainsChanged, 0, 0); } });
            cases.push_back ({ named ("SwitchOn"), callback, [] (VstHost& h) { return h.dispatch (effMainsChanged, 0, 1); } });
            cases.push_back ({ named ("DoublePrecision"), callback,
                               [] (VstHost& h) { return h.dispatch (effSetProcessPrecision, 0, kVstProcessPrecision64); } });
            cases.push_back ({ named ("MonoArrangement"), callback, setMonoArrangement });
            cases.push_back ({ named ("Close"), callback, [] (VstHost& h) { return h.dispatch (effClose); } });
        }

        return cases;
    }

    // A click in silence: the effect shapes it whenever it processes, and leaves it alone when switched off.
    bool processes (VstHost& host)
    {
        std::vector<std::vector<float>> block (2, std::vector<float> (blockFrames, 0.0f));

        for (auto& channel : block)
            for (size_t i = 0; i < channel.size(); i += 64)
                channel[i] = 0.9f;

        return processesBlock (host, std::move (block));
    }

    [[noreturn]] void runReentryCase (const ReentryCase& c)
    {
        // A refused call returns at once; a call that waits for the process call around it never does.
        ChildCase child (20);

        {
            VstHost host (SARNITH_PLUGIN_PATH);
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (blockFrames);
            host.resume();

            bool inProcessCall = false;
            int calls = 0;
            VstIntPtr result = -1;

            // JUCE asks for the process level on the first process call after a
            // resume, and for the time on every one.
            host.setCallbackReaction ([&] (VstInt32 opcode) {
                if (inProcessCall && opcode == c.callback && calls++ == 0)
                    result = c.call (host);
            });

            inProcessCall = true;
            const auto processedThen = processes (host);
            inProcessCall = false;
            host.setCallbackReaction ({});

            child.expect (calls > 0, "the plug-in made no such callback during the process call");
            child.expect (result == 0, "the call from the callback answered " + std::to_string (result) + ", not 0");
            child.expect (processedThen, "the process call did not process");
            child.expect (processes (host), "the effect does not process after the refused call");

            VstSpeakerArrangement* input = nullptr;
            VstSpeakerArrangement* output = nullptr;
            host.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
            child.expect (output != nullptr && output->numChannels == 2, "the speaker arrangement changed");

            // What the refused calls would have done, done properly, still works.
            host.suspend();
            child.expect (! processes (host), "the effect processes while switched off");
            child.expect (host.setDoublePrecision (true), "double precision is refused while switched off");
            host.resume();
            std::vector<std::vector<double>> block (2, std::vector<double> (blockFrames, 0.0));
            block[0][5] = block[1][5] = 0.9;
            const auto input64 = block;
            host.process (block);
            child.expect (block != input64, "the effect does not process in double precision");
            host.suspend();
            host.close();
        }

        child.finish();
    }

    class CallbackReentry : public ::testing::TestWithParam<ReentryCase>
    {};
}

TEST_P (CallbackReentry, CallOnTheProcessingThreadIsRefused)
{
    EXPECT_CHILD_PASSES (runReentryCase (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (DuringProcessCall, CallbackReentry, ::testing::ValuesIn (reentryCases()),
                          [] (const auto& info) { return info.param.name; });
