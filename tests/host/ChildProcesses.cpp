/*
 * Finds this process's children by reading each /proc entry's stat line and keeping those whose
 * parent pid, read after the name's last ')', equals getpid().
 */
#include "ChildProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

std::vector<std::string> childProcesses()
{
    std::vector<std::string> children;
    std::error_code error;

    // The error_code overload makes an unreadable /proc yield an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        std::ifstream statFile (entry.path() / "stat");
        std::string stat;
        std::getline (statFile, stat);
        const auto nameEnd = stat.rfind (')');

        // Entries that are not processes have no stat file, so the line stays empty and is
        // skipped.
        if (nameEnd == std::string::npos)
            continue;

        std::istringstream rest (stat.substr (nameEnd + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;

        if (parent == static_cast<long> (getpid()))
            children.push_back (stat.substr (0, nameEnd + 1) + " " + state);
    }

    return children;
}
