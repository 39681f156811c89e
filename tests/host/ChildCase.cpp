#include "ChildCase.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

ChildCase::ChildCase (unsigned int secondsAllowed)
{
    // SIGALRM's default action ends the process: a hang shows as "killed by signal 14".
    alarm (secondsAllowed);
}

void ChildCase::expect (bool condition, const std::string& failure)
{
    if (condition)
        return;

    ++failures;
    std::fprintf (stderr, "  failed: %s\n", failure.c_str());
}

void ChildCase::finish()
{
    std::fprintf (stderr, "%d failed\n", failures);
    std::fflush (stderr);
    std::fflush (stdout);

    // No static destructors or exit-time scans of the test framework: the body
    // has closed and unloaded the plug-in already.
    std::_Exit (failures == 0 ? 0 : 1);
}
