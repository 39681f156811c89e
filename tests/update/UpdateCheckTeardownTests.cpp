/*
    The built plug-in while its update check hangs, as hosts meet it: a storm of
    editor openings against a proxy that accepts and never answers must not pile
    up threads and descriptors, and closing the window, the effect, the library
    and the host's process must not wait for the network, wherever the request
    hangs (at the proxy, or in a name lookup whose server never answers).
*/

#include "HostWindow.h"
#include "RunningThreads.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using namespace std::chrono_literals;

    const std::string pluginPath = SARNITH_PLUGIN_PATH;
    const std::string probePath = SARNITH_UPDATE_PROBE_PATH;

    // Generous beside what a host notices; the hangs these stand for last seconds.
    constexpr double closeBoundMs = 250.0 * SARNITH_SLOWDOWN;
    constexpr double exitBoundMs = 1000.0 * SARNITH_SLOWDOWN;

    int openDescriptors()
    {
        int count = 0;

        for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator ("/proc/self/fd"))
            ++count;

        return count;
    }

    /** A proxy that accepts connections (the system does, into its queue) and never answers. */
    struct SilentProxy
    {
        SilentProxy()
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (address);

            if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || listen (fd, 64) != 0
                || getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
                throw std::runtime_error ("no loopback listener");

            port = ntohs (address.sin_port);
        }

        ~SilentProxy() { close (fd); }

        SilentProxy (const SilentProxy&) = delete;
        SilentProxy& operator= (const SilentProxy&) = delete;

        const int fd = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int port = 0;
    };

    void sendHttpsThrough (const SilentProxy& proxy)
    {
        for (const auto* name : { "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
            unsetenv (name);

        setenv ("https_proxy", ("http://127.0.0.1:" + std::to_string (proxy.port)).c_str(), 1);
    }

    struct ProbeRun
    {
        int status = -1;                   // the probe's exit status; -1 when it had to be killed
        std::map<std::string, double> ms;  // editClose, effClose, unload, exit
        std::string output;
    };

    long long nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** Runs the probe under a watchdog; the exit is timed from its last line to its end. */
    ProbeRun runProbe (const char* hangAt, const char* library)
    {
        ProbeRun run;
        int pipeEnds[2];

        if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return run;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        const char* const arguments[] = { probePath.c_str(), pluginPath.c_str(), hangAt, library, nullptr };
        pid_t probe = -1;
        const auto spawned = posix_spawn (&probe, probePath.c_str(), &actions, nullptr, const_cast<char* const*> (arguments), environ);
        posix_spawn_file_actions_destroy (&actions);
        close (pipeEnds[1]);

        if (spawned != 0)
        {
            close (pipeEnds[0]);
            return run;
        }

        const auto deadline = std::chrono::steady_clock::now() + 30s;
        long long exitingAt = 0;
        char buffer[512];

        for (;;)
        {
            pollfd reading { pipeEnds[0], POLLIN, 0 };

            if (poll (&reading, 1, 50) == 1)
            {
                const auto got = read (pipeEnds[0], buffer, sizeof (buffer));

                if (got <= 0)
                    break;

                run.output.append (buffer, static_cast<size_t> (got));

                if (run.output.find ("exiting ") != std::string::npos)
                    break;
            }

            if (std::chrono::steady_clock::now() > deadline)
                break;
        }

        close (pipeEnds[0]);

        std::istringstream lines (run.output);
        std::string name;

        while (lines >> name)
        {
            if (name == "exiting")
            {
                lines >> exitingAt;
            }
            else if (! (lines >> run.ms[name]))
            {
                break;
            }
        }

        int status = 0;

        while (waitpid (probe, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill (probe, SIGKILL);
                waitpid (probe, &status, 0);
                return run;
            }

            std::this_thread::sleep_for (1ms);
        }

        if (exitingAt != 0)
            run.ms["exit"] = static_cast<double> (nowNs() - exitingAt) / 1.0e6;

        run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        return run;
    }

    void expectNothingWaitsForTheNetwork (const char* hangAt)
    {
        for (const auto* library : { "unload", "stay" })
        {
            SCOPED_TRACE (std::string ("library: ") + library);
            const auto run = runProbe (hangAt, library);

            if (run.status == 77)
                GTEST_SKIP() << run.output;

            ASSERT_EQ (run.status, 0) << "the probe did not end by itself:\n"
                                      << run.output;

            for (const auto* step : { "editClose", "effClose" })
                EXPECT_LT (run.ms.at (step), closeBoundMs) << step;

            if (std::string (library) == "unload")
            {
                EXPECT_LT (run.ms.at ("unload"), closeBoundMs) << "dlclose";
            }

            EXPECT_LT (run.ms.at ("exit"), exitBoundMs) << "the process's exit";
            std::printf ("[ figures  ] %s, %s: effEditClose %.1f ms, effClose %.1f ms, unload %.1f ms, exit %.1f ms\n",
                         hangAt, library, run.ms.at ("editClose"), run.ms.at ("effClose"),
                         run.ms.count ("unload") != 0 ? run.ms.at ("unload") : 0.0, run.ms.at ("exit"));
        }
    }
}

TEST (UpdateCheckTeardown, NothingWaitsForARequestHangingAtAProxy)
{
    expectNothingWaitsForTheNetwork ("proxy");
}

TEST (UpdateCheckTeardown, NothingWaitsForANameLookupThatNeverEnds)
{
    expectNothingWaitsForTheNetwork ("resolver");
}

TEST (UpdateCheckStorm, ManyOpeningsWhileTheNetworkStallsHoldAHandfulOfThreadsAndDescriptors)
{
    SilentProxy proxy;
    sendHttpsThrough (proxy);

    HostWindow window (360, 580);
    VstHost host (pluginPath);
    host.open();

    // Whatever the first window creates for good (JUCE's own, the X connection) is not the check's.
    ASSERT_NE (host.dispatch (effEditOpen, 0, 0, window.handle()), 0);
    host.dispatch (effEditIdle);
    host.dispatch (effEditClose);

    const auto threadsBefore = runningThreads();
    const auto descriptorsBefore = openDescriptors();
    int mostThreads = threadsBefore;
    int mostDescriptors = descriptorsBefore;
    int openings = 0;

    // Longer than a request's own time-out, so that requests also end and start anew.
    const auto end = std::chrono::steady_clock::now() + 4s;

    while (std::chrono::steady_clock::now() < end)
    {
        ASSERT_NE (host.dispatch (effEditOpen, 0, 0, window.handle()), 0) << "opening " << openings;
        host.dispatch (effEditIdle);
        host.dispatch (effEditClose);
        ++openings;

        mostThreads = std::max (mostThreads, runningThreads());
        mostDescriptors = std::max (mostDescriptors, openDescriptors());
    }

    std::printf ("[ figures  ] %d openings: threads %d -> at most %d, descriptors %d -> at most %d\n",
                 openings, threadsBefore, mostThreads, descriptorsBefore, mostDescriptors);

    EXPECT_GE (openings, 100) << "too few openings to make a storm";
    EXPECT_LE (mostThreads - threadsBefore, 6);
    EXPECT_LE (mostDescriptors - descriptorsBefore, 16);
}
