/*
 * Runs each seed of a batch as a child copy of this same validator in single-session mode, waits
 * for it up to the session's time limit plus a margin, and keeps its output in a temporary file
 * named by a stem fixed at construction plus the seed. A passing seed's file is deleted. A failing
 * seed is counted, reported to the check, and printed with the last lines of its output and a
 * quoted command line that repeats it. run goes through the seeds in order and prints progress now
 * and then.
 */
#include "SessionRunner.h"

#include "Check.h"
#include "ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

namespace
{
    // Loading, closing and a sanitizer's report come on top of a session's own
    // time limit; past this a child counts as hung.
    constexpr std::chrono::seconds hangMargin { 60 };
    // How many of a failing child's last output lines are printed.
    constexpr size_t linesShown = 30;
    // A progress line after every this many sessions, though never after the last one, since the
    // closing note covers that.
    constexpr int progressEvery = 50;

    // Keeps a sliding window while reading the whole file, so it holds at most the last linesShown
    // lines; a file that cannot be opened gives an empty deque.
    std::deque<std::string> lastLines (const std::string& path)
    {
        std::ifstream file (path);
        std::deque<std::string> lines;

        for (std::string line; std::getline (file, line);)
        {
            lines.push_back (line);

            // Dropping the oldest line as soon as there is one too many keeps the window at
            // exactly linesShown lines once the file is long enough.
            if (lines.size() > linesShown)
                lines.pop_front();
        }

        return lines;
    }

    // Joins the arguments with spaces and wraps in single quotes only those that contain a space:
    // {"a", "b c"} gives "a 'b c'".
    std::string quoted (const std::vector<std::string>& commandLine)
    {
        std::string text;

        for (const auto& argument : commandLine)
            text += (text.empty() ? "" : " ") + (argument.find (' ') == std::string::npos ? argument : "'" + argument + "'");

        return text;
    }
}

// The stem is the temporary folder plus a steady-clock count, so all of this runner's children
// share one stem and their files differ only by seed.
SessionRunner::SessionRunner (const SessionRunSettings& s)
    : settings (s),
      validatorPath (ChildProcess::ownExecutable()),
      outputStem ((std::filesystem::temp_directory_path()
                   / ("sarnith-session-" + std::to_string (std::chrono::steady_clock::now().time_since_epoch().count())))
                      .string())
{
}

std::vector<std::string> SessionRunner::sessionArguments (const HostSessionSettings& session)
{
    // The limit's count is divided by 1000 into whole seconds, dropping any part of a second: 2500
    // becomes "2".
    return { "--session", std::to_string (session.seed), "--calls", std::to_string (session.calls),
             "--session-seconds", std::to_string (session.timeLimit.count() / 1000), session.pluginPath };
}

void SessionRunner::run (Check& check)
{
    for (int i = 0; i < settings.sessions; ++i)
    {
        // Seeds follow on from the settings' seed, one per session, with unsigned wrap-around.
        runOne (check, settings.session.seed + static_cast<std::uint32_t> (i));

        // With 100 sessions this prints after 50 but not after 100.
        if ((i + 1) % progressEvery == 0 && i + 1 < settings.sessions)
        {
            std::printf ("         %d of %d sessions, %d failed\n", i + 1, settings.sessions, failedSessions);
            std::fflush (stdout);
        }
    }

    // The last seed is the first plus the session count minus one, the same unsigned arithmetic as
    // in the loop.
    check.note (std::to_string (settings.sessions) + " sessions of up to " + std::to_string (settings.session.calls)
                + " calls, seeds " + std::to_string (settings.session.seed) + " to "
                + std::to_string (settings.session.seed + static_cast<std::uint32_t> (settings.sessions) - 1) + ", "
                + std::to_string (failedSessions) + " failed");
}

void SessionRunner::runOne (Check& check, std::uint32_t seed)
{
    auto session = settings.session;
    session.seed = seed;

    auto commandLine = sessionArguments (session);
    // The validator's own executable goes first, so the child runs this binary with the session
    // arguments.
    commandLine.insert (commandLine.begin(), validatorPath);

    const auto outputPath = outputStem + "-" + std::to_string (seed) + ".txt";
    ChildProcess::Ending ending;

    {
        // The inner scope ends the ChildProcess before its output file is read or removed.
        ChildProcess child (commandLine, outputPath);
        ending = child.waitFor (std::chrono::duration_cast<std::chrono::milliseconds> (session.timeLimit + hangMargin));
    }

    if (ending.passed)
    {
        // Only failing seeds leave their output file behind, for the path printed below.
        std::filesystem::remove (outputPath);
        return;
    }

    ++failedSessions;
    check.fail ("seed " + std::to_string (seed) + ": " + ending.description);

    std::printf ("         seed %u failed: %s; its last lines (all of them in %s):\n", seed, ending.description.c_str(),
                 outputPath.c_str());

    for (const auto& line : lastLines (outputPath))
        std::printf ("           | %s\n", line.c_str());

    std::printf ("         repeat with: %s\n", quoted (commandLine).c_str());
    std::fflush (stdout);
}
