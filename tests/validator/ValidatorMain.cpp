/*
    sarnith_validator: loads a VST 2.4 plug-in binary and puts it through what
    hosts do to plug-ins, in every order and on every thread they do it, and a
    little more. Prints each check with PASS, FAIL or SKIP; exits non-zero if any
    check failed.

        sarnith_validator [--seed N] [--only TEXT] <plug-in binary>

    Or random host sessions instead of the checks, each in its own process,
    seeds N, N+1, ...; a session stops at its count of calls or its time:

        sarnith_validator --sessions COUNT [--seed N] [--calls M] [--session-seconds S] <plug-in binary>

    One session in this process, as those children run it (a failing seed's
    command line):

        sarnith_validator --session SEED [--calls M] [--session-seconds S] <plug-in binary>
*/

#include "AllocationCounter.h"
#include "Check.h"
#include "ChildProcess.h"
#include "HostSession.h"
#include "SessionRunner.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
    int usage()
    {
        std::fprintf (stderr, "usage: sarnith_validator [--seed N] [--only TEXT] <plug-in binary>\n"
                              "       sarnith_validator --sessions COUNT [--seed N] [--calls M] [--session-seconds S] <plug-in binary>\n"
                              "       sarnith_validator --session SEED [--calls M] [--session-seconds S] <plug-in binary>\n");
        return 2;
    }

    std::uint32_t number (const char* text) { return static_cast<std::uint32_t> (std::strtoul (text, nullptr, 10)); }

    int runSessions (const SessionRunSettings& run)
    {
        std::printf ("host sessions against %s: %d, seeds from %u, up to %d calls or %lld s each\n",
                     run.session.pluginPath.c_str(), run.sessions, run.session.seed, run.session.calls,
                     static_cast<long long> (run.session.timeLimit.count() / 1000));
        std::fflush (stdout);

        ValidatorReport report ({});
        report.run ("sessions: " + std::to_string (run.sessions) + " random host sessions, each in its own process",
                    [&] (Check& check) { SessionRunner (run).run (check); });
        return report.finish();
    }

    int runOneSession (const HostSessionSettings& session)
    {
        ChildProcess::exitOnCrash();
        ValidatorReport report ({});
        report.run ("session " + std::to_string (session.seed) + " of up to " + std::to_string (session.calls) + " calls",
                    [&] (Check& check) { HostSession (session).run (check); });
        return report.finish();
    }
}

int main (int argc, char** argv)
{
    ValidatorSettings settings;
    std::string only;
    SessionRunSettings run;
    bool manySessions = false;
    bool oneSession = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--seed" && i + 1 < argc)
            settings.seed = static_cast<std::uint32_t> (std::strtoul (argv[++i], nullptr, 10));
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (argument == "--sessions" && i + 1 < argc)
        {
            run.sessions = static_cast<int> (number (argv[++i]));
            manySessions = run.sessions > 0;
        }
        else if (argument == "--session" && i + 1 < argc)
        {
            settings.seed = number (argv[++i]);
            oneSession = true;
        }
        else if (argument == "--calls" && i + 1 < argc)
            run.session.calls = static_cast<int> (number (argv[++i]));
        else if (argument == "--session-seconds" && i + 1 < argc)
            run.session.timeLimit = std::chrono::seconds (number (argv[++i]));
        else if (! argument.empty() && argument[0] != '-' && settings.pluginPath.empty())
            settings.pluginPath = argument;
        else
            return usage();
    }

    if (settings.pluginPath.empty() || (manySessions && oneSession))
        return usage();

    // Absolute, so that a failing seed's command line works from any folder.
    run.session.pluginPath = std::filesystem::absolute (settings.pluginPath).string();
    run.session.seed = settings.seed;

    if (manySessions)
        return runSessions (run);

    if (oneSession)
        return runOneSession (run.session);

    std::printf ("validating %s (seed %u)\n", settings.pluginPath.c_str(), settings.seed);

    if (AllocationCounter::isAvailable())
        std::printf ("allocation counter: on, heap calls inside process calls fail the checks\n");
    else
        std::printf ("allocation counter: OFF, %s; heap calls inside process calls are not checked\n",
                     AllocationCounter::unavailableReason());

    std::fflush (stdout);

    ValidatorReport report (only);
    runLifecycleChecks (report, settings);
    runProcessingChecks (report, settings);
    runSampleRateChecks (report, settings);
    runAutomationChecks (report, settings);
    runStateChecks (report, settings);
    runBypassChecks (report, settings);
    runEditorChecks (report, settings);
    return report.finish();
}
