/*
    Runs the validator's checks one after another, prints each as it finishes
    (PASS, FAIL or SKIP with its details) and sums them up.
*/

#pragma once

#include "Check.h"

#include <functional>
#include <string>

class ValidatorReport
{
public:
    /** Runs only the checks whose names contain this text; empty runs all. */
    explicit ValidatorReport (std::string nameFilter);

    /** An exception escaping the body fails the check. */
    void run (const std::string& name, const std::function<void (Check&)>& body);
    void skip (const std::string& name, const std::string& reason);

    int failed() const { return failedCount; }

    /** Prints the closing tally and answers the process exit code. */
    int finish() const;

private:
    bool isSelected (const std::string& name) const;

    std::string nameFilter;
    int passedCount = 0;
    int failedCount = 0;
    int skippedCount = 0;
};
