/*
    A program started as a child of this one, so that whatever happens to it (a
    crash, a hang, an abort from a sanitizer) is seen from outside as an exit
    code, a signal or a missed deadline instead of ending this process.
*/

#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class ChildProcess
{
public:
    /** Starts commandLine[0] with the rest as its arguments; its standard output and error go to outputPath.
        Throws std::runtime_error if it cannot start. */
    ChildProcess (const std::vector<std::string>& commandLine, const std::string& outputPath);

    /** Kills the child if it is still running. */
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    struct Ending
    {
        bool passed = false;      // exited with code 0
        std::string description;  // "exit code 1", "signal 11 (Segmentation fault)", "no end within 40 s, killed"
    };

    /** Waits until the child ends, at most `limit`; a child still running then is killed. */
    Ending waitFor (std::chrono::milliseconds limit);

    /** Called in the child: a crash ends it at once with an exit code that says so, and prints where it happened,
        instead of waiting for a debugger or a dialog (Windows and wine start one). */
    static void exitOnCrash();

    /** The path of the running program, to start another copy of it. */
    static std::string ownExecutable();

private:
    struct Native;
    std::unique_ptr<Native> native;
};
