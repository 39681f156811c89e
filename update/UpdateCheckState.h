/*
    The result of one update check, shared by the editor that started it and the
    worker that performs it; whichever lets go last frees it.
*/

#pragma once

#include <atomic>

struct UpdateCheckState
{
    std::atomic<bool> updateAvailable { false };
};
