#include "HostParentWindow.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <stdexcept>

namespace
{
    // Xlib's default handler ends the process on any error, so hosts install
    // their own; the plug-in's requests go through the same Xlib. Its window
    // is not what these tests look at.
    int ignoreProtocolError (Display*, XErrorEvent*) { return 0; }

    Display* openDisplay()
    {
        // The plug-in talks to the X server from its own threads as well.
        XInitThreads();
        XSetErrorHandler (ignoreProtocolError);
        return XOpenDisplay (nullptr);
    }
}

HostParentWindow::HostParentWindow (int width, int height)
    : display (openDisplay())
{
    if (display == nullptr)
        throw std::runtime_error ("no X display");

    const auto screen = DefaultScreen (display);
    window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0,
                                  static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                  BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, window);
    XSync (display, False);
}

HostParentWindow::~HostParentWindow()
{
    XDestroyWindow (display, window);
    XCloseDisplay (display);
}

void* HostParentWindow::handle() const
{
    return reinterpret_cast<void*> (static_cast<std::uintptr_t> (window));
}
