/*
    A test case whose body runs in a child copy of the test process, through
    GoogleTest's EXPECT_EXIT: a crash, a sanitizer's abort or a hang past the
    case's time limit fails that case alone, and the other cases still run.
*/

#pragma once

#include <gtest/gtest.h>

#include <string>

class ChildCase
{
public:
    /** In the child: a watchdog ends the child if the body is still running after this many seconds. */
    explicit ChildCase (unsigned int secondsAllowed);

    void expect (bool condition, const std::string& failure);

    /** Ends the child: what failed goes to standard error, which the parent
        shows, and the exit code says whether anything did. */
    [[noreturn]] void finish();

private:
    int failures = 0;
};

// Re-executes the test binary for the child rather than forking a process
// that may already have threads (the plug-in's, a sanitizer's).
#define EXPECT_CHILD_PASSES(body)                              \
    do                                                         \
    {                                                          \
        GTEST_FLAG_SET (death_test_style, "threadsafe");       \
        EXPECT_EXIT (body, ::testing::ExitedWithCode (0), ""); \
    } while (false)
