/*
    Asking whether a parent window handle names a window that exists now (ParentWindow.h).
*/

#include "ParentWindow.h"

#if defined(_WIN32)

#include <windows.h>

bool ParentWindow::isLive (void* handle) noexcept
{
    return handle != nullptr && IsWindow (static_cast<HWND> (handle)) != FALSE;
}

#elif defined(__linux__)

#include <cstdint>
#include <cstdlib>

// Xlib's interface for extensions; it defines min and max as macros.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{
    // X resource ids have 29 bits, and Xlib sends the low 32 bits of a handle:
    // a larger value would name whichever window its low bits happen to name.
    constexpr std::uintptr_t largestResourceId = 0x1fffffff;

    constexpr int numErrorCodes = 256;

    Bool endError (Display*, XErrorEvent*, xError*) { return False; }

    const char* displayName()
    {
        // The same choice as JUCE's: the server its windows live on.
        const auto* name = std::getenv ("DISPLAY");
        return name != nullptr && *name != '\0' ? name : ":0.0";
    }

    /** A connection of our own whose errors end at it: the process's error handler
        is the host's, and Xlib's default one ends the process. JUCE's connection is
        not one to share: in a plug-in JUCE does not make it safe for several threads,
        and its message thread reads it between host calls. */
    class QuietConnection
    {
    public:
        QuietConnection() : connection (XOpenDisplay (displayName()))
        {
            if (connection == nullptr)
                return;

            for (int code = 1; code < numErrorCodes; ++code)
                XESetWireToError (connection, code, endError);
        }

        // Xlib drops the connection's error conversions with it.
        ~QuietConnection()
        {
            if (connection != nullptr)
                XCloseDisplay (connection);
        }

        QuietConnection (const QuietConnection&) = delete;
        QuietConnection& operator= (const QuietConnection&) = delete;

        Display* get() const noexcept { return connection; }

    private:
        Display* const connection;
    };
}

bool ParentWindow::isLive (void* handle) noexcept
{
    const auto id = reinterpret_cast<std::uintptr_t> (handle);

    if (id == 0 || id > largestResourceId)
        return false;

    const QuietConnection connection;

    // Without a connection the server cannot be asked; JUCE, which has its own,
    // then decides as it did before the question was asked.
    if (connection.get() == nullptr)
        return true;

    XWindowAttributes attributes {};
    return XGetWindowAttributes (connection.get(), static_cast<Window> (id), &attributes) != 0;
}

#else

bool ParentWindow::isLive (void* handle) noexcept
{
    return handle != nullptr;
}

#endif
