/*
    sarnith_validator: loads a VST 2.4 plug-in binary and puts it through what
    hosts do to plug-ins, in every order and on every thread they do it, and a
    little more. Prints each check with PASS, FAIL or SKIP; exits non-zero if any
    check failed.

        sarnith_validator [--seed N] [--only TEXT] <plug-in binary>
*/

#include "AllocationCounter.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    int usage()
    {
        std::fprintf (stderr, "usage: sarnith_validator [--seed N] [--only TEXT] <plug-in binary>\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    ValidatorSettings settings;
    std::string only;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--seed" && i + 1 < argc)
            settings.seed = static_cast<std::uint32_t> (std::strtoul (argv[++i], nullptr, 10));
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (! argument.empty() && argument[0] != '-' && settings.pluginPath.empty())
            settings.pluginPath = argument;
        else
            return usage();
    }

    if (settings.pluginPath.empty())
        return usage();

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
