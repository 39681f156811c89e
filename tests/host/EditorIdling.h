/*
    Keeping a plug-in's editor alive as a host's GUI loop does: effEditIdle,
    a short pause, again; JUCE runs its timers and paints from there.
*/

#pragma once

#include "VstHost.h"

#include <chrono>
#include <functional>

/** Idles the editor for the whole duration, one effEditIdle every step. */
void idleFor (VstHost& host, std::chrono::milliseconds duration,
              std::chrono::milliseconds step = std::chrono::milliseconds (5));

/** Idles the editor until the condition holds; false if it did not within the limit. */
bool idleUntil (VstHost& host, const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds (5));
