/*
    Runs many host sessions, each in a child copy of the validator with its own
    seed, so that a crash or a hang in one is a failure of that seed instead of
    the end of the run. Prints, for each failing seed, how it ended, the last
    calls it made and the command line that repeats it.
*/

#pragma once

#include "HostSession.h"

class Check;

struct SessionRunSettings
{
    HostSessionSettings session;  // the seed is the first session's; the others follow it
    int sessions = 100;
};

class SessionRunner
{
public:
    explicit SessionRunner (const SessionRunSettings& settings);

    void run (Check& check);

    /** The arguments that make the validator run one session in its own process, as the runner's children do. */
    static std::vector<std::string> sessionArguments (const HostSessionSettings& session);

private:
    void runOne (Check& check, std::uint32_t seed);

    SessionRunSettings settings;
    std::string validatorPath;
    std::string outputStem;
    int failedSessions = 0;
};
