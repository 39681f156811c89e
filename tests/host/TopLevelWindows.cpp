#include "TopLevelWindows.h"

#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // The plug-in's own message thread changes its windows while the test looks
    // at them; holding the server makes each look see one state, so that no
    // request of ours names a window that has just gone.
    class ServerHeld
    {
    public:
        explicit ServerHeld (Display* d) : display (d) { XGrabServer (display); }
        ~ServerHeld()
        {
            XUngrabServer (display);
            XSync (display, False);
        }

        ServerHeld (const ServerHeld&) = delete;
        ServerHeld& operator= (const ServerHeld&) = delete;

    private:
        Display* display;
    };

    bool exists (Display* display, Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return false;

        bool found = false;

        for (unsigned int i = 0; i < count; ++i)
            found = found || children[i] == window;

        if (children != nullptr)
            XFree (children);

        return found;
    }
}

TopLevelWindows::TopLevelWindows() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        throw std::runtime_error ("cannot open the X display");

    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
}

TopLevelWindows::~TopLevelWindows()
{
    XCloseDisplay (display);
}

std::string TopLevelWindows::titleOf (unsigned long window) const
{
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return {};

    std::string title (reinterpret_cast<const char*> (name.value), name.nitems);
    XFree (name.value);
    return title;
}

std::vector<std::string> TopLevelWindows::shownTitles() const
{
    const ServerHeld held (display);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<std::string> titles;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return titles;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            titles.push_back (titleOf (children[i]));
    }

    if (children != nullptr)
        XFree (children);

    return titles;
}

void TopLevelWindows::collectMapped()
{
    XSync (display, False);

    while (XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);

        if (event.type == MapNotify)
            mapped.push_back (event.xmap.window);
    }
}

void TopLevelWindows::forgetMapped()
{
    collectMapped();
    mapped.clear();
}

std::vector<std::string> TopLevelWindows::mappedDuring (std::chrono::milliseconds duration, const std::function<void()>& whileWaiting)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < end)
    {
        whileWaiting();
        collectMapped();
    }

    const ServerHeld held (display);
    std::vector<std::string> titles;

    for (const auto window : mapped)
        titles.push_back (exists (display, window) ? titleOf (window) : std::string());

    mapped.clear();
    return titles;
}
