#include "HostWindow.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // Xlib's default error handler stays: it ends the process on any X error,
    // the plug-in's included, since they share Xlib. A host that survives only
    // because it forgives errors would hide the plug-in's faults.
    Display* openDisplay()
    {
        // The plug-in talks to the X server from its own threads as well.
        XInitThreads();

        // A virtual X server resets when its last client leaves and refuses
        // connections for a moment meanwhile; tests sharing it come and go.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            if (auto* display = XOpenDisplay (nullptr))
                return display;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return nullptr;
    }

    void sendButtonEvent (Display* display, Window target, int type, int x, int y, unsigned int state)
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = target;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        event.xbutton.button = Button1;
        event.xbutton.state = state;

        // An empty event mask delivers the event to the client that created the
        // target window: the plug-in.
        XSendEvent (display, target, True, NoEventMask, &event);
    }
}

HostWindow::HostWindow (int width, int height) : display (openDisplay())
{
    if (display == nullptr)
        throw std::runtime_error (std::string ("cannot open X display \"") + (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")
                                  + "\"; run under xvfb-run");

    // Only what a host's own window needs: the window-manager atoms JUCE looks up
    // are the plug-in's to make, as on a server no window manager has touched.
    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, static_cast<unsigned int> (width),
                                  static_cast<unsigned int> (height), 0, 0, 0);

    auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols (display, window, &deleteWindow, 1);
    XStoreName (display, window, title);
    XMapWindow (display, window);
    XSync (display, False);
}

HostWindow::~HostWindow()
{
    destroy();
    XCloseDisplay (display);
}

void HostWindow::destroy()
{
    if (window == 0)
        return;

    XDestroyWindow (display, window);
    XSync (display, False);
    window = 0;
}

void* HostWindow::handle() const
{
    return reinterpret_cast<void*> (window);
}

std::vector<HostWindow::ChildWindow> HostWindow::children() const
{
    XSync (display, False);

    Window root = 0;
    Window parent = 0;
    Window* ids = nullptr;
    unsigned int count = 0;
    std::vector<ChildWindow> result;

    if (XQueryTree (display, window, &root, &parent, &ids, &count) == 0)
        return result;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, ids[i], &attributes) != 0)
            result.push_back ({ ids[i], attributes.width, attributes.height, attributes.map_state == IsViewable });
    }

    if (ids != nullptr)
        XFree (ids);

    return result;
}

void HostWindow::click (unsigned long target, int x, int y) const
{
    sendButtonEvent (display, target, ButtonPress, x, y, 0);
    sendButtonEvent (display, target, ButtonRelease, x, y, Button1Mask);
    XSync (display, False);
}

long HostWindow::pixel (unsigned long target, int x, int y) const
{
    // Held, so that the plug-in's own thread cannot destroy the window between
    // the look at the tree and the read.
    XGrabServer (display);
    long colour = -1;

    for (const auto& child : children())
    {
        if (child.id != target || ! child.viewable)
            continue;

        if (auto* image = XGetImage (display, target, x, y, 1, 1, AllPlanes, ZPixmap))
        {
            colour = static_cast<long> (XGetPixel (image, 0, 0) & 0xffffff);
            XDestroyImage (image);
        }
    }

    XUngrabServer (display);
    XSync (display, False);
    return colour;
}
