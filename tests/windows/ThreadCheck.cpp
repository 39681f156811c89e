/*
    Drives Sarnith.dll under wine from the threads Windows hosts use: effects
    created on a loader thread and shown on the GUI thread, editor calls from a
    second thread, two GUI threads, a close on a worker, an unload while the
    creating thread lives on, and a parent window that is gone. One case per
    process, each with a watchdog:

        sarnith_thread_check <case> <plugin>
        sarnith_thread_check --list

    Exit code 0 when the case passed, 3 when the watchdog ended it.
*/

#include "VstHost.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
    int failures = 0;

    void check (bool passed, const std::string& what)
    {
        if (passed)
            return;

        ++failures;
        std::fprintf (stderr, "check failed: %s\n", what.c_str());
        std::fflush (stderr);
    }

    // Ends a case that hangs: a host call that never returns is the failure.
    void startWatchdog (DWORD milliseconds, const std::string& caseName)
    {
        std::thread ([milliseconds, caseName] {
            Sleep (milliseconds);
            std::fprintf (stderr, "watchdog: %s did not finish within %lu ms\n", caseName.c_str(), milliseconds);
            std::fflush (nullptr);
            // Not ExitProcess: the libraries' teardown may wait for the very thread that hangs.
            TerminateProcess (GetCurrentProcess(), 3);
        }).detach();
    }

    // A crash on any thread (a message reaching code that is gone, say) ends
    // the case at once with a message, instead of in wine's debugger.
    LONG WINAPI reportCrash (EXCEPTION_POINTERS* exception)
    {
        std::fprintf (stderr, "crash: exception 0x%08lx at %p on thread %lu\n",
                      exception->ExceptionRecord->ExceptionCode, exception->ExceptionRecord->ExceptionAddress,
                      GetCurrentThreadId());
        std::fflush (nullptr);
        TerminateProcess (GetCurrentProcess(), 4);
        return EXCEPTION_EXECUTE_HANDLER;
    }

    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // A host's patience with one call: far above what a call takes on a busy
    // machine (the first effEditOpen, which loads the artwork, about 250 ms
    // under wine), far below a wait for another thread.
    constexpr double hostCallBoundMs = 3000.0;

    constexpr int editorWidth = 360;
    constexpr int editorHeight = 580;

    //==============================================================================
    HWND createParentWindow()
    {
        static const char* const className = [] {
            WNDCLASSA windowClass {};
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.hInstance = GetModuleHandleA (nullptr);
            windowClass.lpszClassName = "SarnithThreadCheckHost";
            RegisterClassA (&windowClass);
            return windowClass.lpszClassName;
        }();

        return CreateWindowExA (0, className, "Sarnith", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, editorWidth + 40, editorHeight + 60, nullptr, nullptr,
                                GetModuleHandleA (nullptr), nullptr);
    }

    void pumpPendingMessages()
    {
        MSG message;

        while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageA (&message);
        }
    }

    /** A host's GUI loop: messages, effEditIdle, a short pause. */
    void runGuiLoop (VstHost* host, DWORD milliseconds)
    {
        const auto end = GetTickCount() + milliseconds;

        while (GetTickCount() < end)
        {
            pumpPendingMessages();

            if (host != nullptr)
                host->dispatch (effEditIdle);

            Sleep (5);
        }
    }

    bool runGuiLoopUntil (VstHost* host, const std::function<bool()>& condition, DWORD limit)
    {
        const auto end = GetTickCount() + limit;

        while (! condition())
        {
            if (GetTickCount() >= end)
                return false;

            runGuiLoop (host, 10);
        }

        return true;
    }

    std::pair<int, int> editorSize (VstHost& host)
    {
        ERect* rect = nullptr;

        if (host.dispatch (effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
            return { 0, 0 };

        return { rect->right - rect->left, rect->bottom - rect->top };
    }

    /** A host call on this thread, timed against a host's patience. */
    VstIntPtr timedCall (const char* name, const std::function<VstIntPtr()>& call)
    {
        const auto start = Clock::now();
        const auto result = call();
        const auto ms = millisecondsSince (start);
        std::printf ("%s: %.1f ms\n", name, ms);
        check (ms < hostCallBoundMs, std::string (name) + " returns promptly (took " + std::to_string (ms) + " ms)");
        return result;
    }

    /** Opens the editor in a window of this thread, shows it working, closes it. */
    void showEditorOnThisThread (VstHost& host, const char* who)
    {
        const auto label = [who] (const char* what) { return std::string (who) + ": " + what; };

        check (editorSize (host) == std::make_pair (editorWidth, editorHeight), label ("effEditGetRect answers 360 x 580"));

        auto* parent = createParentWindow();
        check (timedCall ("effEditOpen", [&] { return host.dispatch (effEditOpen, 0, 0, parent); }) == 1,
               label ("effEditOpen answers 1"));

        HWND editor = nullptr;
        check (runGuiLoopUntil (
                   &host,
                   [&] {
                       editor = GetWindow (parent, GW_CHILD);
                       return editor != nullptr && IsWindowVisible (editor);
                   },
                   3000),
               label ("the editor's window shows in the parent"));

        // A while of the host's loop with the editor open.
        runGuiLoop (&host, 300);
        check (editorSize (host) == std::make_pair (editorWidth, editorHeight), label ("the open editor's size"));

        timedCall ("effEditClose", [&] { return host.dispatch (effEditClose); });
        runGuiLoop (nullptr, 50);
        check (GetWindow (parent, GW_CHILD) == nullptr, label ("the editor's window is gone after effEditClose"));
        DestroyWindow (parent);
        pumpPendingMessages();
    }

    /** Once nothing of it runs any more, a freed library goes: what holds it
        for a window of its own lets go when the window is gone. */
    void checkUnloaded (const std::string& plugin)
    {
        const auto start = Clock::now();

        while (GetModuleHandleA (plugin.c_str()) != nullptr && millisecondsSince (start) < 5000.0)
            runGuiLoop (nullptr, 10);

        std::printf ("library unloaded after %.1f ms\n", millisecondsSince (start));
        check (GetModuleHandleA (plugin.c_str()) == nullptr, "the library is unloaded once nothing of it is in use");
    }

    //==============================================================================
    /** Every window of this process, top-level and child, sent a message each as
        a system-wide broadcast would (and a settings change), and the queue
        pumped: none may lead into code that is no longer loaded. */
    void messageEveryWindow()
    {
        std::vector<HWND> windows;
        const auto processId = GetCurrentProcessId();

        struct Collect
        {
            std::vector<HWND>* windows;
            DWORD processId;
        } collect { &windows, processId };

        EnumWindows (
            [] (HWND window, LPARAM parameter) -> BOOL {
                auto& c = *reinterpret_cast<Collect*> (parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId (window, &owner);

                if (owner == c.processId)
                {
                    c.windows->push_back (window);
                    EnumChildWindows (
                        window,
                        [] (HWND child, LPARAM list) -> BOOL {
                            reinterpret_cast<std::vector<HWND>*> (list)->push_back (child);
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM> (c.windows));
                }

                return TRUE;
            },
            reinterpret_cast<LPARAM> (&collect));

        std::printf ("messaging %zu windows of the process\n", windows.size());

        for (auto* window : windows)
        {
            DWORD_PTR result = 0;
            SendMessageTimeoutA (window, WM_SETTINGCHANGE, 0, 0, SMTO_ABORTIFHUNG, 500, &result);
            PostMessageA (window, WM_TIMECHANGE, 0, 0);
            PostMessageA (window, WM_USER + 123, 0, 0);
        }
    }

    /** A thread of the host's that runs a message loop of its own until told to stop. */
    class LoopingThread
    {
    public:
        explicit LoopingThread (std::function<void()> firstJob)
        {
            thread = std::thread ([this, job = std::move (firstJob)] {
                MSG message;
                PeekMessageA (&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
                job();
                threadId = GetCurrentThreadId();

                while (GetMessageA (&message, nullptr, 0, 0) > 0)
                {
                    if (message.hwnd == nullptr && message.message == settledMessage)
                    {
                        SetEvent (settled);
                        continue;
                    }

                    TranslateMessage (&message);
                    DispatchMessageA (&message);
                }
            });

            while (threadId == 0)
                Sleep (1);
        }

        ~LoopingThread()
        {
            PostThreadMessageA (threadId, WM_QUIT, 0, 0);
            thread.join();
            CloseHandle (settled);
        }

        /** Returns once the loop has dispatched everything posted to it before. */
        bool settle()
        {
            ResetEvent (settled);
            PostThreadMessageA (threadId, settledMessage, 0, 0);
            return WaitForSingleObject (settled, 5000) == WAIT_OBJECT_0;
        }

    private:
        static constexpr UINT settledMessage = WM_APP + 7;
        HANDLE settled = CreateEventA (nullptr, TRUE, FALSE, nullptr);
        std::atomic<DWORD> threadId { 0 };
        std::thread thread;
    };

    //==============================================================================
    // Cases

    /** A loader thread creates the effect and lives on without a message loop
        (or has ended); the GUI thread then shows, closes and unloads it. */
    void createdOnLoaderThread (const std::string& plugin, bool loaderEnds)
    {
        // The GUI thread's own OLE initialisation, as hosts make it for drag and drop.
        check (OleInitialize (nullptr) == S_OK, "the GUI thread initialises OLE");

        std::unique_ptr<VstHost> host;
        HANDLE release = CreateEventA (nullptr, TRUE, FALSE, nullptr);

        std::thread loader ([&] {
            host = std::make_unique<VstHost> (plugin);
            host->open();

            if (! loaderEnds)
                WaitForSingleObject (release, INFINITE);
        });

        if (loaderEnds)
            loader.join();
        else
            while (host == nullptr || ! host->effect().dispatcher)
                Sleep (1);

        // Two rounds: the second finds the message thread already here.
        showEditorOnThisThread (*host, "first opening");
        showEditorOnThisThread (*host, "second opening");

        timedCall ("effClose", [&] {
            host->close();
            return VstIntPtr (1);
        });
        timedCall ("FreeLibrary", [&] {
            host.reset();
            return VstIntPtr (1);
        });

        messageEveryWindow();
        runGuiLoop (nullptr, 100);

        SetEvent (release);

        if (loader.joinable())
            loader.join();

        CloseHandle (release);
        checkUnloaded (plugin);

        // Still initialised: what the plug-in did with OLE here it undid, and no more.
        check (OleInitialize (nullptr) == S_FALSE, "the GUI thread's OLE initialisation outlives the plug-in");
        OleUninitialize();
        OleUninitialize();
    }

    /** The editor is open and the GUI thread pumps and idles it, while another
        host thread makes editor calls: neither may wait for the other for ever. */
    void editorCallsFromSecondThread (const std::string& plugin)
    {
        VstHost host (plugin);
        host.open();
        auto* parent = createParentWindow();
        check (host.dispatch (effEditOpen, 0, 0, parent) == 1, "effEditOpen answers 1");

        std::atomic<bool> done { false };
        std::atomic<int> sizesAnswered { 0 }, wrongSizes { 0 };

        std::thread second ([&] {
            for (int i = 0; i < 50; ++i)
            {
                host.dispatch (effEditIdle);
                const auto size = editorSize (host);

                if (size.first != 0)
                {
                    ++sizesAnswered;
                    wrongSizes += size == std::make_pair (editorWidth, editorHeight) ? 0 : 1;
                }
            }

            done = true;
        });

        while (! done)
            runGuiLoop (&host, 5);

        second.join();
        std::printf ("the second thread's size queries answered: %d of 50\n", sizesAnswered.load());
        check (wrongSizes == 0, "every size the second thread was given is the editor's");

        timedCall ("effEditClose", [&] { return host.dispatch (effEditClose); });
        check (GetWindow (parent, GW_CHILD) == nullptr, "the editor's window is gone");
        DestroyWindow (parent);
    }

    /** The GUI thread holds the editor open and stops running its loop (it
        waits for another thread): that thread's editor call is refused after a
        while instead of waiting for ever, and everything works once the loop
        runs again. */
    void editorCallWhileGuiThreadStalls (const std::string& plugin)
    {
        VstHost host (plugin);
        host.open();
        auto* parent = createParentWindow();
        check (host.dispatch (effEditOpen, 0, 0, parent) == 1, "effEditOpen answers 1");
        runGuiLoop (&host, 200);

        VstIntPtr answer = -1;
        double waitedMs = 0.0;

        std::thread second ([&] {
            const auto start = Clock::now();
            ERect* rect = nullptr;
            answer = host.dispatch (effEditGetRect, 0, 0, &rect);
            waitedMs = millisecondsSince (start);
        });
        second.join();  // no message loop meanwhile

        std::printf ("effEditGetRect from another thread: %.1f ms, answered %lld\n", waitedMs,
                     static_cast<long long> (answer));
        check (answer == 0, "the editor call is refused while the GUI thread runs no loop");
        check (waitedMs < 10000.0, "the refusal comes within the plug-in's patience");

        runGuiLoop (&host, 100);
        check (editorSize (host) == std::make_pair (editorWidth, editorHeight), "the GUI thread's own query works");
        host.dispatch (effEditClose);
        check (GetWindow (parent, GW_CHILD) == nullptr, "the editor's window is gone");
        DestroyWindow (parent);
    }

    /** Two instances, each shown by a GUI thread of its own, closed at once. */
    void twoGuiThreadsCloseAtOnce (const std::string& plugin)
    {
        VstHost first (plugin), second (plugin);
        first.open();
        second.open();

        std::atomic<int> opened { 0 }, closed { 0 };
        std::atomic<bool> closeNow { false };

        const auto guiThread = [&] (VstHost& host) {
            auto* parent = createParentWindow();
            check (host.dispatch (effEditOpen, 0, 0, parent) == 1, "effEditOpen answers 1");
            ++opened;

            while (! closeNow)
                runGuiLoop (&host, 10);

            timedCall ("effEditClose", [&] { return host.dispatch (effEditClose); });
            ++closed;

            // Each GUI thread goes on with its loop until both have closed.
            while (closed < 2)
                runGuiLoop (nullptr, 5);

            check (GetWindow (parent, GW_CHILD) == nullptr, "the editor's window is gone");
            DestroyWindow (parent);
            pumpPendingMessages();
        };

        std::thread one (guiThread, std::ref (first)), two (guiThread, std::ref (second));

        while (opened < 2)
            Sleep (5);

        Sleep (300);  // both loops run a while with both editors open
        closeNow = true;
        one.join();
        two.join();
    }

    /** The size only, then effClose on a worker while the GUI thread waits for
        that worker without pumping. */
    void sizeOnlyThenCloseOnWorker (const std::string& plugin)
    {
        auto host = std::make_unique<VstHost> (plugin);
        host->open();
        check (editorSize (*host) == std::make_pair (editorWidth, editorHeight), "effEditGetRect answers 360 x 580");

        std::thread worker ([&] {
            timedCall ("effClose on a worker", [&] {
                host->close();
                return VstIntPtr (1);
            });
        });
        worker.join();  // no message loop meanwhile

        timedCall ("FreeLibrary", [&] {
            host.reset();
            return VstIntPtr (1);
        });

        // The creating thread, whose window JUCE left behind, pumps again.
        runGuiLoop (nullptr, 50);
        checkUnloaded (plugin);
    }

    /** Created on thread A, closed on thread B while A lives and pumps, the
        library freed: then every window of the process gets messages. */
    void closedElsewhereThenUnloaded (const std::string& plugin, bool withEditor)
    {
        std::unique_ptr<VstHost> host;
        LoopingThread creator ([&] {
            host = std::make_unique<VstHost> (plugin);
            host->open();
        });

        if (withEditor)
            showEditorOnThisThread (*host, "main thread");

        std::thread closer ([&] {
            timedCall ("effClose on another thread", [&] {
                host->close();
                return VstIntPtr (1);
            });
        });
        closer.join();

        timedCall ("FreeLibrary", [&] {
            host.reset();
            return VstIntPtr (1);
        });

        for (int round = 0; round < 3; ++round)
        {
            messageEveryWindow();
            runGuiLoop (nullptr, 50);
            check (creator.settle(), "the creating thread dispatches its messages");
        }

        checkUnloaded (plugin);
    }

    /** A parent handle that is no longer a window is refused, and a live one
        afterwards works. */
    void deadParent (const std::string& plugin)
    {
        VstHost host (plugin);
        host.open();

        auto* gone = createParentWindow();
        DestroyWindow (gone);
        pumpPendingMessages();
        check (host.dispatch (effEditOpen, 0, 0, gone) == 0, "effEditOpen with a destroyed parent answers 0");
        check (host.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (static_cast<std::uintptr_t> (0x7ffffff0)))
                   == 0,
               "effEditOpen with a handle that never was a window answers 0");
        host.dispatch (effEditClose);

        showEditorOnThisThread (host, "then a live parent");
    }

    //==============================================================================
    struct Case
    {
        const char* name;
        std::function<void (const std::string&)> run;
    };

    const std::vector<Case>& cases()
    {
        static const std::vector<Case> all {
            { "created-on-living-loader", [] (const std::string& p) { createdOnLoaderThread (p, false); } },
            { "created-on-ended-loader", [] (const std::string& p) { createdOnLoaderThread (p, true); } },
            { "editor-calls-from-second-thread", editorCallsFromSecondThread },
            { "editor-call-while-gui-thread-stalls", editorCallWhileGuiThreadStalls },
            { "two-gui-threads-close-at-once", twoGuiThreadsCloseAtOnce },
            { "size-only-then-close-on-worker", sizeOnlyThenCloseOnWorker },
            { "closed-elsewhere-then-unloaded", [] (const std::string& p) { closedElsewhereThenUnloaded (p, false); } },
            { "closed-elsewhere-with-editor-then-unloaded",
              [] (const std::string& p) { closedElsewhereThenUnloaded (p, true); } },
            { "dead-parent", deadParent },
        };
        return all;
    }

    int run (const std::vector<std::string>& args)
    {
        if (args.size() == 1 && args[0] == "--list")
        {
            for (const auto& c : cases())
                std::printf ("%s\n", c.name);

            return 0;
        }

        if (args.size() != 2)
        {
            std::fprintf (stderr, "usage: sarnith_thread_check <case> <plugin> | --list\n");
            return 2;
        }

        for (const auto& c : cases())
        {
            if (args[0] != c.name)
                continue;

            SetUnhandledExceptionFilter (reportCrash);
            setvbuf (stdout, nullptr, _IONBF, 0);
            startWatchdog (60000, c.name);
            c.run (args[1]);
            std::printf ("%s: %s\n", c.name, failures == 0 ? "passed" : "FAILED");
            std::fflush (stdout);
            return failures == 0 ? 0 : 1;
        }

        std::fprintf (stderr, "no case %s\n", args[0].c_str());
        return 2;
    }
}

int main (int argc, char** argv)
{
    try
    {
        const auto result = run ({ argv + 1, argv + argc });
        std::fflush (nullptr);
        // Not through the C runtime's exit: a crash in a library's teardown is
        // the case's to report, not the harness's to hide.
        ExitProcess (static_cast<UINT> (result));
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "error: %s\n", e.what());
        return 1;
    }
}
