#include "WindowManagerAtoms.h"

#if defined(__linux__)

#include <X11/Xlib.h>

#include <cstdlib>
#include <iterator>

namespace
{
    // JUCE 7.0.5 reads these with XInternAtom (..., True) when it opens its
    // display and then uses them in requests without a check. Where no window
    // manager has created them, the requests fail with BadAtom, and Xlib's
    // default error handler ends the host's process.
    const char* atomNames[] {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
        "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"
    };

    const char* displayName()
    {
        // The same choice as JUCE's.
        const auto* name = std::getenv ("DISPLAY");
        return name != nullptr && *name != '\0' ? name : ":0.0";
    }
}

WindowManagerAtoms::WindowManagerAtoms()
{
    auto* connection = XOpenDisplay (displayName());

    if (connection == nullptr)
        return;

    Atom atoms[std::size (atomNames)] {};
    XInternAtoms (connection, const_cast<char**> (atomNames), static_cast<int> (std::size (atomNames)), False, atoms);

    // Atoms live as long as the server does not reset, and it resets when its
    // last client leaves: the connection stays open until JUCE has its own.
    display = connection;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

#else

WindowManagerAtoms::WindowManagerAtoms() = default;
WindowManagerAtoms::~WindowManagerAtoms() = default;

#endif
