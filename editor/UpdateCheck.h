/*
    The background update check started by each new editor.
*/

#pragma once

#include "UpdateCheckState.h"

#include <memory>

/** Starts one check on its own detached thread and returns without waiting for the
    network; its only result is state->updateAvailable. When the system refuses the
    thread there is no check, and the flag stays false. */
void startUpdateCheck (std::shared_ptr<UpdateCheckState> state);
