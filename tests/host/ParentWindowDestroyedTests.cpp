/*
    The host destroys the window the editor is embedded in before it closes the
    editor, through the built binary, in each order hosts do it. Whatever JUCE's
    windows then fail at must neither end the host (Xlib's default handler exits)
    nor reach an error handler the host installed, and the host's handlers must
    be its own again after every call and after the library is unloaded.
*/

#include "EditorIdling.h"
#include "HostWindow.h"
#include "LoopbackHttpServer.h"
#include "TopLevelWindows.h"
#include "UpdateCheckRedirect.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using namespace std::chrono_literals;

    const std::string hostTitle = HostWindow::title;

    // The logo area's middle, in the editor's coordinates: a click opens the About box.
    constexpr int logoX = 215;
    constexpr int logoY = 79;

    // Long enough for JUCE's message thread, which reads its connection between
    // host calls, to have taken in every error its last requests caused, and for
    // the wrapper's deferred editor deletion (a timer tick) to have run.
    constexpr auto settling = 500ms;

    // A whole case under ASan takes a few seconds; a hang is a failure.
    constexpr auto watchdog = 120s;

    //==============================================================================
    /** What the host does after it has destroyed the editor's parent window. */
    enum class Next
    {
        closeEditor,
        onlyIdle,
        closeEffect
    };

    enum class HostHandler
    {
        xlibDefault,
        own
    };

    struct Case
    {
        Next next;
        bool aboutBoxShowing;
        std::chrono::milliseconds idleBetween;  // effEditIdle calls between the destruction and the next step
        HostHandler handler;
    };

    std::string nameOf (const Case& c)
    {
        const char* next[] { "ThenEditClose", "ThenOnlyIdle", "ThenEffClose" };
        return std::string ("DestroyParent") + (c.aboutBoxShowing ? "WithAboutBox" : "")
               + (c.idleBetween.count() > 0 ? "IdleBetween" : "") + next[static_cast<int> (c.next)]
               + (c.handler == HostHandler::own ? "HostsHandler" : "XlibDefaultHandler");
    }

    //==============================================================================
    // The host's own handler: it forgives and remembers.
    int errorsSeen = 0;
    std::string firstErrorSeen;

    int rememberError (Display* display, XErrorEvent* error)
    {
        if (errorsSeen++ == 0)
        {
            char text[128] = {};
            XGetErrorText (display, error->error_code, text, sizeof (text));
            firstErrorSeen = std::string (text) + " on request " + std::to_string (error->request_code)
                             + " for resource " + std::to_string (error->resourceid);
        }

        return 0;
    }

    int rememberIoError (Display*) { return 0; }

    // Xlib answers a handler only by replacing it.
    XErrorHandler currentErrorHandler()
    {
        const auto handler = XSetErrorHandler (nullptr);
        XSetErrorHandler (handler);
        return handler;
    }

    XIOErrorHandler currentIoErrorHandler()
    {
        const auto handler = XSetIOErrorHandler (nullptr);
        XSetIOErrorHandler (handler);
        return handler;
    }

    /** A request of the host's own that fails: BadWindow on the host's connection. */
    void failOnHostsConnection()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty (display, 0x7fffffff, XA_WM_NAME, 0, 1, False, AnyPropertyType, &type, &format, &items,
                            &remaining, &data);

        if (data != nullptr)
            XFree (data);

        XSync (display, False);
        XCloseDisplay (display);
    }

    //==============================================================================
    /** One case, run in a process of its own: the failures it found, empty if none. */
    class HostThatDestroysFirst
    {
    public:
        explicit HostThatDestroysFirst (const Case& c) : scenario (c) {}

        std::string run()
        {
            // The editor's update check asks this server, which knows of no newer version.
            const LoopbackHttpServer updateServer;
            redirectUpdateChecksTo (updateServer.baseAddress());

            window = std::make_unique<HostWindow> (480, 640);
            desktop = std::make_unique<TopLevelWindows>();

            if (scenario.handler == HostHandler::own)
            {
                XSetErrorHandler (rememberError);
                XSetIOErrorHandler (rememberIoError);
            }

            hostsHandler = currentErrorHandler();
            hostsIoHandler = currentIoErrorHandler();

            host = std::make_unique<VstHost> (SARNITH_PLUGIN_PATH);
            host->open();
            expectUntouched ("after effOpen");

            openEditor();
            expectUntouched ("after the editor opened");

            window->destroy();
            idleFor (*host, scenario.idleBetween);
            expectUntouched ("after the parent window was destroyed");

            switch (scenario.next)
            {
                case Next::closeEditor:
                    host->dispatch (effEditClose);
                    break;
                case Next::onlyIdle:
                    idleFor (*host, settling);
                    break;
                case Next::closeEffect:
                    host->close();
                    break;
            }

            expectUntouched ("after the host's next step");
            std::this_thread::sleep_for (settling);
            expectUntouched ("while JUCE's message thread ran on its own");

            // The About box goes with the editor, whose window went with the parent.
            if (scenario.next != Next::onlyIdle && dialogShows())
                fail ("a dialog still shows after the editor was closed");

            host.reset();
            expectUntouched ("after the library was unloaded");

            if (dialogShows())
                fail ("a dialog still shows after the library was unloaded");

            // Still the host's handler, and still called for the host's own errors.
            if (scenario.handler == HostHandler::own && errorsSeen == 0)
            {
                failOnHostsConnection();

                if (errorsSeen != 1)
                    fail ("after the library was unloaded, the host's own failing request reached its handler "
                          + std::to_string (errorsSeen) + " times");
            }

            desktop.reset();
            window.reset();
            redirectUpdateChecksTo ({});
            return failures;
        }

    private:
        void fail (const std::string& failure) { failures += failure + "\n"; }

        void expectUntouched (const std::string& when)
        {
            if (currentErrorHandler() != hostsHandler)
                fail (when + ": the process's X error handler is no longer the host's");

            if (currentIoErrorHandler() != hostsIoHandler)
                fail (when + ": the process's X I/O error handler is no longer the host's");

            if (errorsSeen > 0 && ! reportedErrors)
            {
                reportedErrors = true;
                fail (when + ": the host's handler got " + std::to_string (errorsSeen) + " X errors, the first: "
                      + firstErrorSeen);
            }
        }

        bool dialogShows() const
        {
            for (const auto& title : desktop->shownTitles())
                if (title != hostTitle)
                    return true;

            return false;
        }

        void openEditor()
        {
            ERect* rect = nullptr;
            host->dispatch (effEditGetRect, 0, 0, &rect);

            if (host->dispatch (effEditOpen, 0, 0, window->handle()) == 0)
                throw std::runtime_error ("effEditOpen failed");

            if (! idleUntil (
                    *host, [this] { const auto c = window->children(); return c.size() == 1 && c[0].viewable; }, 10s))
                throw std::runtime_error ("the editor never showed");

            if (! scenario.aboutBoxShowing)
                return;

            window->click (window->children().at (0).id, logoX, logoY);

            if (! idleUntil (
                    *host, [this] { return dialogShows(); }, 10s))
                throw std::runtime_error ("the About box never showed");
        }

        const Case scenario;
        std::unique_ptr<HostWindow> window;
        std::unique_ptr<TopLevelWindows> desktop;
        std::unique_ptr<VstHost> host;
        XErrorHandler hostsHandler = nullptr;
        XIOErrorHandler hostsIoHandler = nullptr;
        bool reportedErrors = false;
        std::string failures;
    };

    //==============================================================================
    struct ChildEnding
    {
        bool passed = false;
        std::string description, output;
    };

    /** Runs body in a child process, so that an exit through Xlib's default handler
        or a crash fails this case only; body answers its failures, empty if none. */
    ChildEnding runInChildProcess (const std::function<std::string()>& body)
    {
        auto* output = std::tmpfile();

        if (output == nullptr)
            return { false, "no temporary file", {} };

        std::fflush (stdout);
        std::fflush (stderr);
        const auto child = fork();

        if (child == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            dup2 (fileno (output), STDOUT_FILENO);
            dup2 (fileno (output), STDERR_FILENO);
            std::string failures;

            try
            {
                failures = body();
            }
            catch (const std::exception& e)
            {
                failures = e.what();
            }

            std::fputs (failures.c_str(), stderr);
            std::fflush (stderr);
            _exit (failures.empty() ? 0 : 3);
        }

        ChildEnding ending;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + watchdog;

        while (waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill (child, SIGKILL);
                waitpid (child, &status, 0);
                ending.description = "no end within the watchdog's time, killed";
                break;
            }

            std::this_thread::sleep_for (10ms);
        }

        if (ending.description.empty())
        {
            ending.passed = WIFEXITED (status) && WEXITSTATUS (status) == 0;
            ending.description = WIFEXITED (status) ? "exit code " + std::to_string (WEXITSTATUS (status))
                                                    : "signal " + std::to_string (WTERMSIG (status));
        }

        std::rewind (output);
        char buffer[4096];

        for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), output)) > 0;)
            ending.output.append (buffer, n);

        std::fclose (output);
        return ending;
    }

    void PrintTo (const Case& c, std::ostream* stream) { *stream << nameOf (c); }

    //==============================================================================
    struct ParentWindowDestroyed : ::testing::TestWithParam<Case>
    {};

    std::vector<Case> allCases()
    {
        std::vector<Case> cases;

        for (const auto handler : { HostHandler::xlibDefault, HostHandler::own })
            for (const auto next : { Next::closeEditor, Next::onlyIdle, Next::closeEffect })
                for (const auto aboutBox : { false, true })
                    for (const auto idleBetween : { 0ms, 150ms })
                        cases.push_back ({ next, aboutBox, idleBetween, handler });

        return cases;
    }
}

TEST_P (ParentWindowDestroyed, HostSurvivesAndKeepsItsErrorHandling)
{
    const auto ending = runInChildProcess ([] { return HostThatDestroysFirst (GetParam()).run(); });
    EXPECT_TRUE (ending.passed) << ending.description << "\n"
                                << ending.output;
}

INSTANTIATE_TEST_SUITE_P (EachOrder, ParentWindowDestroyed, ::testing::ValuesIn (allCases()),
                          [] (const auto& info) { return nameOf (info.param); });
