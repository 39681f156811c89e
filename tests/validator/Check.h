/*
    One named check of the validator: collects what went wrong, and notes worth
    printing under its result.
*/

#pragma once

#include <string>
#include <vector>

class Check
{
public:
    explicit Check (std::string checkName);

    const std::string& name() const { return checkName; }

    void expect (bool condition, const std::string& failure);
    void fail (const std::string& failure);
    void note (const std::string& text);

    bool passed() const { return failureCount == 0; }
    int failures() const { return failureCount; }

    /** The first failures and the notes, one line each; the rest of the failures are only counted. */
    std::vector<std::string> details() const;

private:
    static constexpr int failuresKept = 8;

    std::string checkName;
    int failureCount = 0;
    std::vector<std::string> keptFailures;
    std::vector<std::string> notes;
};
