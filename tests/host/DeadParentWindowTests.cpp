/*
    effEditOpen with a parent handle that names no window, through the built
    binary: refused, nothing opened, and the effect goes on as before. Each case
    runs in a child process with Xlib's default error handler, which ends the
    process on any X error that reaches it.
*/

#include "ChildCase.h"
#include "EditorIdling.h"
#include "HostWindow.h"
#include "LoopbackHttpServer.h"
#include "TopLevelWindows.h"
#include "UpdateCheckRedirect.h"
#include "VstHost.h"
#include "WorkerClose.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace std::chrono_literals;

    // Well under a second in a plain build; sanitizers slow everything several times.
    constexpr std::chrono::milliseconds promptly = 1s * SARNITH_SLOWDOWN;

    // Long enough for anything the refused call started to reach the X server.
    constexpr auto afterTheCall = 300ms;

    enum class Parent
    {
        destroyedWindow,    // the host's window, destroyed with the host's connection still open
        neverAWindow,       // an id in the range of a client that never connected
        liveIdAbove32Bits,  // a live window's id with a bit set that X ids cannot have
        null
    };

    /** What the host does once the open has been refused. */
    enum class Then
    {
        openInALiveWindow,
        closeOnWorker  // while the GUI thread waits for it
    };

    struct DeadParentCase
    {
        Parent parent;
        Then then;
    };

    std::string nameOf (const DeadParentCase& c)
    {
        const char* parents[] { "DestroyedWindow", "NeverAWindow", "LiveIdAbove32Bits", "Null" };
        const char* thens[] { "ThenOpenInALiveWindow", "ThenCloseOnWorker" };
        return std::string (parents[static_cast<int> (c.parent)]) + thens[static_cast<int> (c.then)];
    }

    void PrintTo (const DeadParentCase& c, std::ostream* out) { *out << nameOf (c); }

    void* handleOf (unsigned long id) { return reinterpret_cast<void*> (static_cast<std::uintptr_t> (id)); }

    /** The handle to pass, and whatever must stay alive for it to mean what it should. */
    struct DeadHandle
    {
        std::unique_ptr<HostWindow> destroyed;
        void* handle = nullptr;
    };

    DeadHandle makeHandle (Parent parent, const HostWindow& live)
    {
        switch (parent)
        {
            case Parent::destroyedWindow:
            {
                // Kept, so that its connection, and with it its range of ids, stays in use.
                auto window = std::make_unique<HostWindow> (480, 640);
                auto* const handle = window->handle();
                window->destroy();
                return { std::move (window), handle };
            }

            case Parent::neverAWindow:
                // X gives each client a range of ids below 2^29; this is the last client's.
                return { nullptr, handleOf (0x1fffff00) };

            case Parent::liveIdAbove32Bits:
                // Xlib sends only the low 32 bits: JUCE would embed into the live window.
                return { nullptr, handleOf (static_cast<unsigned long> (reinterpret_cast<std::uintptr_t> (live.handle()) | (std::uintptr_t { 1 } << 32))) };

            case Parent::null:
                break;
        }

        return {};
    }

    bool showsOneEditor (const HostWindow& window)
    {
        const auto children = window.children();
        return children.size() == 1 && children[0].viewable && children[0].width == 360 && children[0].height == 580;
    }

    void openInLiveWindow (ChildCase& child, VstHost& host, const HostWindow& live)
    {
        child.expect (host.dispatch (effEditOpen, 0, 0, live.handle()) != 0, "effEditOpen in a live window answered 0");
        child.expect (idleUntil (host, [&] { return showsOneEditor (live); }), "the editor never showed in the live window");
        host.dispatch (effEditClose);
        child.expect (live.children().empty(), "effEditClose left a window in the host's");
        host.close();
    }

    [[noreturn]] void runDeadParentCase (const DeadParentCase& c)
    {
        ChildCase child (60);

        {
            // An editor's update check asks this server, not the network.
            const LoopbackHttpServer updateServer;
            redirectUpdateChecksTo (updateServer.baseAddress());

            const HostWindow live (480, 640);
            TopLevelWindows desktop;
            VstHost host (SARNITH_PLUGIN_PATH);
            host.open();

            const auto dead = makeHandle (c.parent, live);
            desktop.forgetMapped();
            const auto answer = host.dispatch (effEditOpen, 0, 0, dead.handle);
            child.expect (answer == 0, "effEditOpen answered " + std::to_string (answer));

            const auto mapped = desktop.mappedDuring (afterTheCall, [&] {
                host.dispatch (effEditIdle);
                std::this_thread::sleep_for (5ms);
            });
            child.expect (mapped.empty(), "the refused call put " + std::to_string (mapped.size()) + " windows on the desktop");
            child.expect (live.children().empty(), "the refused call put a window into the live window");

            if (c.then == Then::openInALiveWindow)
            {
                openInLiveWindow (child, host, live);
            }
            else if (! closeOnWorkerWhileGuiThreadWaits (host, promptly))
            {
                child.expect (false, "effClose on a worker had not returned after " + std::to_string (promptly.count())
                                         + " ms while the GUI thread waited for it");

                // The stuck close holds the effect and the library: nothing may touch them.
                child.finish();
            }

            redirectUpdateChecksTo ({});
        }

        child.finish();
    }

    std::vector<DeadParentCase> allCases()
    {
        std::vector<DeadParentCase> cases;

        for (const auto parent : { Parent::destroyedWindow, Parent::neverAWindow, Parent::liveIdAbove32Bits, Parent::null })
            for (const auto then : { Then::openInALiveWindow, Then::closeOnWorker })
                cases.push_back ({ parent, then });

        return cases;
    }

    class EditorOpenedInADeadParent : public ::testing::TestWithParam<DeadParentCase>
    {};
}

TEST_P (EditorOpenedInADeadParent, IsRefusedAndTheEffectGoesOn)
{
    EXPECT_CHILD_PASSES (runDeadParentCase (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (EachHandle, EditorOpenedInADeadParent, ::testing::ValuesIn (allCases()),
                          [] (const auto& info) { return nameOf (info.param); });
