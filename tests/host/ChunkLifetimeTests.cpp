/*
    The bytes effGetChunk hands out, read by the host seconds later, as hosts
    that save in the background do, once the editor has been opened: they must
    be what they were when handed out. Each case runs in a child process with
    glibc's MALLOC_PERTURB_ set, so that memory freed meanwhile is overwritten
    and shows (AddressSanitizer reports it by itself).
*/

#include "ChildCase.h"
#include "EditorIdling.h"
#include "HostWindow.h"
#include "VstHost.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Past the two seconds after which JUCE's wrapper frees its chunk memory.
    constexpr auto hostDelay = std::chrono::milliseconds (3500);

    // The pace of the host's GUI loop while it holds the chunk.
    constexpr auto idleInterval = std::chrono::milliseconds (10);

    struct LifetimeCase
    {
        const char* name;
        bool editorStaysOpen;  // the host idles it meanwhile; else it was opened and closed before
        bool programOnly;
    };

    void PrintTo (const LifetimeCase& c, std::ostream* out) { *out << c.name; }

    [[noreturn]] void runLifetimeCase (const LifetimeCase& c)
    {
        ChildCase child (60);

        {
            HostWindow window (480, 640);
            VstHost host (SARNITH_PLUGIN_PATH);
            host.open();
            host.setParameter (1, 1.0f);
            host.setParameter (2, 0.25f);
            const auto reference = host.getChunk (c.programOnly);

            child.expect (host.dispatch (effEditOpen, 0, 0, window.handle()) != 0, "the editor did not open");
            idleFor (host, std::chrono::milliseconds (300), idleInterval);

            if (! c.editorStaysOpen)
                host.dispatch (effEditClose);

            void* bytes = nullptr;
            const auto size = host.dispatch (effGetChunk, c.programOnly ? 1 : 0, 0, &bytes);
            child.expect (bytes != nullptr && size == static_cast<VstIntPtr> (reference.size())
                              && std::memcmp (bytes, reference.data(), reference.size()) == 0,
                          "the chunk handed out is not the state");

            if (c.editorStaysOpen)
                idleFor (host, hostDelay, idleInterval);
            else
                std::this_thread::sleep_for (hostDelay);

            child.expect (bytes != nullptr && std::memcmp (bytes, reference.data(), reference.size()) == 0,
                          "the chunk's bytes changed while the host held them");

            if (c.editorStaysOpen)
                host.dispatch (effEditClose);

            host.close();
        }

        child.finish();
    }

    class ChunkHeldBySlowHost : public ::testing::TestWithParam<LifetimeCase>
    {};
}

TEST_P (ChunkHeldBySlowHost, BytesStayAsHandedOut)
{
    // Read by glibc when the child starts; the parent's heap is as it was.
    setenv ("MALLOC_PERTURB_", "165", 1);
    EXPECT_CHILD_PASSES (runLifetimeCase (GetParam()));
    unsetenv ("MALLOC_PERTURB_");
}

INSTANTIATE_TEST_SUITE_P (EditorOpenedOnce, ChunkHeldBySlowHost, ::testing::Values (LifetimeCase { "EditorOpenBankChunk", true, false }, LifetimeCase { "EditorClosedProgramChunk", false, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
