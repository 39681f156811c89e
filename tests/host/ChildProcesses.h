/*
    The processes a test process has started and not yet waited for, as Linux
    lists them in /proc: what a plug-in leaves behind in its host.
*/

#pragma once

#include <string>
#include <vector>

/** "pid (name) state" of each process whose parent is this one, running or
    finished and not yet waited for (state Z). */
std::vector<std::string> childProcesses();
