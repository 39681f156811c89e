/*
 * Starts a child process with its standard output and error sent to a file, then waits for it with
 * a deadline and turns how it ended into a pass flag and a description. Windows uses CreateProcess
 * with an inheritable file handle, other systems posix_spawn with file actions. Native holds the
 * platform's handle or pid and a running flag; a child still running when the object goes is
 * killed and waited for.
 */
#include "ChildProcess.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace
{
    // Short enough that a quick session costs nothing waiting, long enough to
    // leave the processor to the child.
    constexpr std::chrono::milliseconds pollInterval { 5 };

    // 40000 ms gives "no end within 40.0 s, killed".
    std::string timeoutText (std::chrono::milliseconds limit)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "no end within %.1f s, killed", static_cast<double> (limit.count()) / 1000.0);
        return text;
    }
}

#if defined(_WIN32)
#include <windows.h>

// running tells the destructor whether the child still has to be killed; the handles are closed in
// any case.
struct ChildProcess::Native
{
    PROCESS_INFORMATION process {};
    bool running = false;
};

namespace
{
    // The quoting CommandLineToArgvW undoes, for arguments without quotes or trailing backslashes.
    std::string joinCommandLine (const std::vector<std::string>& commandLine)
    {
        // Every argument is wrapped in quotes, the first without a leading space: {"a b", "c"}
        // becomes "a b" "c" with each in quotes.
        std::string text;

        for (const auto& argument : commandLine)
            text += (text.empty() ? "\"" : " \"") + argument + "\"";

        return text;
    }
}

ChildProcess::ChildProcess (const std::vector<std::string>& commandLine, const std::string& outputPath)
    : native (std::make_unique<Native>())
{
    // The handle must be inheritable, and CreateProcessA is called with inheritance on, for the
    // child to write through it.
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    const auto output = CreateFileA (outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (output == INVALID_HANDLE_VALUE)
        throw std::runtime_error ("cannot create " + outputPath);

    STARTUPINFOA startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Standard input passes through from this process unchanged.
    startup.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;

    auto text = joinCommandLine (commandLine);
    // CreateProcessA may write into the command line buffer, so it gets a modifiable string rather
    // than a literal.
    const auto started = CreateProcessA (nullptr, text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                         &native->process);
    // The child holds its own copy; the parent's is closed whether or not the start succeeded.
    CloseHandle (output);

    if (! started)
        throw std::runtime_error ("cannot start " + commandLine.front() + ": error " + std::to_string (GetLastError()));

    native->running = true;
}

ChildProcess::~ChildProcess()
{
    if (native->running)
    {
        TerminateProcess (native->process.hProcess, 1);
        // Waiting after TerminateProcess makes sure the child has ended before its handles are
        // closed.
        WaitForSingleObject (native->process.hProcess, INFINITE);
    }

    CloseHandle (native->process.hThread);
    CloseHandle (native->process.hProcess);
}

ChildProcess::Ending ChildProcess::waitFor (std::chrono::milliseconds limit)
{
    // A timeout or a failed wait both lead to the child being killed.
    if (WaitForSingleObject (native->process.hProcess, static_cast<DWORD> (limit.count())) != WAIT_OBJECT_0)
    {
        TerminateProcess (native->process.hProcess, 1);
        WaitForSingleObject (native->process.hProcess, INFINITE);
        native->running = false;
        return { false, timeoutText (limit) };
    }

    native->running = false;
    // If the exit code cannot be read, it stays 1 and counts as a failure.
    DWORD code = 1;
    GetExitCodeProcess (native->process.hProcess, &code);

    if (code == 0)
        return { true, "exit code 0" };

    // Unhandled exceptions end a Windows process with their code, 0xC0000005 for an access violation.
    char text[64];
    std::snprintf (text, sizeof (text), code >= 0xC0000000 ? "exception 0x%08lX" : "exit code %lu",
                   static_cast<unsigned long> (code));
    return { false, text };
}

namespace
{
    // Writes the exception code and the faulting module with the offset into it to standard error,
    // which a child started here sends to the output file, then ends the process with the
    // exception code so that waitFor reports it.
    LONG WINAPI exitWithExceptionCode (EXCEPTION_POINTERS* exception)
    {
        const auto* record = exception->ExceptionRecord;
        HMODULE module = nullptr;
        char moduleName[MAX_PATH] = "?";

        // If no module contains the address, the name stays "?" and the offset is taken from zero,
        // giving the absolute address.
        if (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                static_cast<LPCSTR> (record->ExceptionAddress), &module))
            GetModuleFileNameA (module, moduleName, MAX_PATH);

        std::fprintf (stderr, "unhandled exception 0x%08lX at %s+0x%llx\n", static_cast<unsigned long> (record->ExceptionCode),
                      moduleName,
                      static_cast<unsigned long long> (reinterpret_cast<std::uintptr_t> (record->ExceptionAddress)
                                                       - reinterpret_cast<std::uintptr_t> (module)));
        std::fflush (stderr);
        TerminateProcess (GetCurrentProcess(), record->ExceptionCode);
        return EXCEPTION_EXECUTE_HANDLER;
    }
}

void ChildProcess::exitOnCrash()
{
    // Suppresses the system's error dialogs so a crash cannot block the child waiting for a click.
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter (exitWithExceptionCode);
}

std::string ChildProcess::ownExecutable()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA (nullptr, path, MAX_PATH);
    return path;
}

#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct ChildProcess::Native
{
    pid_t pid = 0;
    bool running = false;
};

ChildProcess::ChildProcess (const std::vector<std::string>& commandLine, const std::string& outputPath)
    : native (std::make_unique<Native>())
{
    // The pointers point into commandLine's own strings, which outlive the spawn; execution needs
    // a null pointer at the end.
    std::vector<char*> arguments;

    for (const auto& argument : commandLine)
        arguments.push_back (const_cast<char*> (argument.c_str()));

    arguments.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Opening the file as the child's standard output must come before the dup2 that copies it
    // onto standard error.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    // posix_spawn does not search PATH, so commandLine[0] must be a path to the program.
    const auto error = posix_spawn (&native->pid, arguments.front(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        throw std::runtime_error ("cannot start " + commandLine.front() + ": " + std::strerror (error));

    native->running = true;
}

ChildProcess::~ChildProcess()
{
    if (native->running)
    {
        // waitpid after SIGKILL reaps the child, so no zombie is left.
        kill (native->pid, SIGKILL);
        waitpid (native->pid, nullptr, 0);
    }
}

ChildProcess::Ending ChildProcess::waitFor (std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;

    for (;;)
    {
        // WNOHANG polls: 0 means still running, the pid means it has ended.
        const auto result = waitpid (native->pid, &status, WNOHANG);

        if (result == native->pid)
            break;

        // A wait interrupted by a signal is simply tried again; any other error stops the wait by
        // throwing.
        if (result < 0 && errno != EINTR)
            throw std::runtime_error (std::string ("waitpid: ") + std::strerror (errno));

        // The deadline is checked only after a poll, so a child that ends just before it still
        // counts as ended.
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (native->pid, SIGKILL);
            waitpid (native->pid, nullptr, 0);
            native->running = false;
            return { false, timeoutText (limit) };
        }

        std::this_thread::sleep_for (pollInterval);
    }

    native->running = false;

    if (WIFSIGNALED (status))
        return { false, "signal " + std::to_string (WTERMSIG (status)) + " (" + strsignal (WTERMSIG (status)) + ")" };

    const auto code = WEXITSTATUS (status);
    return { code == 0, "exit code " + std::to_string (code) };
}

// A signal already ends the process and its parent sees which one.
void ChildProcess::exitOnCrash() {}

std::string ChildProcess::ownExecutable()
{
    char path[4096] = {};
    // readlink adds no terminating null; the length it returns builds the string, and one byte is
    // held back.
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        throw std::runtime_error ("cannot find the validator's own path");

    return std::string (path, static_cast<size_t> (length));
}

#endif
