/*
    Whether the window a host hands over as the editor's parent exists: a host
    may pass the handle of a window it has already destroyed.
*/

#pragma once

class ParentWindow
{
public:
    /** True when the handle names a window that exists now: an HWND on Windows,
        an X window id on Linux. On Linux it asks the X server on a short-lived
        connection of its own, whose errors reach no handler of the host's; it
        may be called from any thread, while JUCE's message thread runs. */
    static bool isLive (void* handle) noexcept;

    ParentWindow() = delete;
};
