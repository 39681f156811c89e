/*
    Keeping a plug-in's editor alive as a host's GUI loop does (EditorIdling.h).
*/

#include "EditorIdling.h"

#include <thread>

// Checks the deadline before each idle, so a zero duration dispatches nothing, and the last sleep
// can overrun the end by up to one step: 20 ms at 5 ms steps gives about four idles.
void idleFor (VstHost& host, const std::chrono::milliseconds duration, const std::chrono::milliseconds step)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < end)
    {
        host.dispatch (effEditIdle);
        std::this_thread::sleep_for (step);
    }
}

bool idleUntil (VstHost& host, const std::function<bool()>& condition, const std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    // A condition that already holds returns true without any idle, and a condition that turns
    // true after the limit has passed still counts, because it is tested before the deadline is.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        host.dispatch (effEditIdle);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
