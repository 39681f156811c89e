/*
    The background update check that every new editor joins: at most one request
    is in flight per process, however fast a host opens and closes windows.
*/

#pragma once

#include "UpdateCheckState.h"

#include <memory>

/** The state of the check still waiting for its answer, which the caller then
    shares; when none is, a new check started now on its own detached thread.
    Returns without waiting for the network. When the system refuses the thread
    there is no check, and the flag of the state returned stays false. */
std::shared_ptr<UpdateCheckState> joinUpdateCheck();
