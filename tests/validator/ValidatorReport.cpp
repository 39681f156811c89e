/*
 * Runs named checks whose names contain the filter text, each with a fresh Check; an exception
 * escaping a body becomes a failure. Each check's details and its timed PASS or FAIL are printed
 * as it ends, and the counts of passed, failed and skipped checks feed finish's exit code.
 */
#include "ValidatorReport.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

ValidatorReport::ValidatorReport (std::string filter) : nameFilter (std::move (filter)) {}

bool ValidatorReport::isSelected (const std::string& name) const
{
    // An empty filter selects every check; otherwise a case-sensitive substring match, so "state"
    // selects "state: blobs that are not this plug-in's state change nothing".
    return nameFilter.empty() || name.find (nameFilter) != std::string::npos;
}

void ValidatorReport::run (const std::string& name, const std::function<void (Check&)>& body)
{
    if (! isSelected (name))
        return;

    // Printed first, so that a crash inside the check still names it.
    std::printf ("[ RUN  ] %s\n", name.c_str());
    std::fflush (stdout);

    Check check (name);
    const auto start = std::chrono::steady_clock::now();

    try
    {
        body (check);
    }
    catch (const std::exception& e)
    {
        check.fail (std::string ("exception: ") + e.what());
    }
    catch (...)
    {
        check.fail ("unknown exception");
    }

    // The time covers the body and any exception handling, not the printing.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    for (const auto& line : check.details())
        std::printf ("         %s\n", line.c_str());

    std::printf ("[ %s ] %s (%.2f s)\n", check.passed() ? "PASS" : "FAIL", name.c_str(), elapsed.count());
    std::fflush (stdout);

    // Each selected check adds to exactly one of the two counts.
    ++(check.passed() ? passedCount : failedCount);
}

void ValidatorReport::skip (const std::string& name, const std::string& reason)
{
    // A skip the filter leaves out is neither printed nor counted.
    if (! isSelected (name))
        return;

    std::printf ("[ SKIP ] %s: %s\n", name.c_str(), reason.c_str());
    std::fflush (stdout);
    ++skippedCount;
}

int ValidatorReport::finish() const
{
    // With a filter that matches nothing, all three counts are 0, so the exit code is 1.
    std::printf ("validator: %d passed, %d failed, %d skipped\n", passedCount, failedCount, skippedCount);
    std::fflush (stdout);
    // A run that checked nothing (a filter that matches no check) is no pass.
    return failedCount == 0 && passedCount + skippedCount > 0 ? 0 : 1;
}
