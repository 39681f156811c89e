/*
 * Counts this process's threads as the entries under /proc/self/task.
 */
#include "RunningThreads.h"

#include <filesystem>

int runningThreads()
{
    int count = 0;

    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;

    return count;
}
