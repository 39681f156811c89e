/*
 * Counts every failure a check reports but keeps only the first eight texts, and appends the notes
 * after them when the details are printed.
 */
#include "Check.h"

#include <utility>

Check::Check (std::string name) : checkName (std::move (name)) {}

void Check::expect (bool condition, const std::string& failure)
{
    if (! condition)
        fail (failure);
}

void Check::fail (const std::string& failure)
{
    ++failureCount;

    if (static_cast<int> (keptFailures.size()) < failuresKept)
        keptFailures.push_back (failure);
}

void Check::note (const std::string& text) { notes.push_back (text); }

std::vector<std::string> Check::details() const
{
    auto lines = keptFailures;

    // With 12 failures, eight texts are kept and one line says "... and 4 more failures".
    if (failureCount > failuresKept)
        lines.push_back ("... and " + std::to_string (failureCount - failuresKept) + " more failures");

    for (const auto& text : notes)
        lines.push_back ("note: " + text);

    return lines;
}
