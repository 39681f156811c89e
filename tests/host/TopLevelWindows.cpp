/*
 * Watches the top-level windows of the X display over a connection of its own. It lists viewable
 * children of the root with their titles and sizes, reads single pixels, and records windows
 * mapped while a callback runs. The constructor asks for substructure events on the root, so
 * MapNotify events for new top-level windows queue up. collectMapped drains them into mapped,
 * forgetMapped drops them, and mappedDuring turns them into titles and clears the list. Queries
 * that name windows hold a server grab, so other clients' changes wait until the query ends.
 */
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
        // The XSync makes the server process the ungrab before the destructor returns, so other
        // clients run again at once.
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

    // Only direct children of the root count; a deeper window, or a failed query, gives false.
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

    // The sync puts the event selection in force before the constructor returns, so every later
    // map is reported.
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

    // The property is not read as a NUL-terminated string; nitems gives its length.
    std::string title (reinterpret_cast<const char*> (name.value), name.nitems);
    XFree (name.value);
    return title;
}

std::vector<TopLevelWindows::Shown> TopLevelWindows::shown() const
{
    const ServerHeld held (display);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Shown> windows;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return windows;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        // Windows whose attributes cannot be read, or that are not viewable (unmapped, or with an
        // unmapped ancestor), are left out.
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            windows.push_back ({ children[i], titleOf (children[i]), attributes.width, attributes.height });
    }

    if (children != nullptr)
        XFree (children);

    return windows;
}

std::vector<std::string> TopLevelWindows::shownTitles() const
{
    std::vector<std::string> titles;

    for (const auto& window : shown())
        titles.push_back (window.title);

    return titles;
}

long TopLevelWindows::pixel (unsigned long window, int x, int y) const
{
    const ServerHeld held (display);

    // A window already gone gives -1 with no image request, which would otherwise raise an X
    // error.
    if (! exists (display, window))
        return -1;

    auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return -1;

    // The mask keeps the 24 colour bits, so pure red reads 0xff0000; any colour is non-negative,
    // which keeps -1 distinct as the failure value.
    const auto colour = static_cast<long> (XGetPixel (image, 0, 0) & 0xffffff);
    XDestroyImage (image);
    return colour;
}

void TopLevelWindows::collectMapped()
{
    // The sync makes the server process every request sent so far, so the maps they cause are
    // already queued when the queue is drained.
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
    // Collecting first also drops events the server has not yet delivered, so the next
    // mappedDuring reports only later maps.
    mapped.clear();
}

std::vector<std::string> TopLevelWindows::mappedDuring (std::chrono::milliseconds duration, const std::function<void()>& whileWaiting)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    // The callback and the draining alternate until the time is up; with a zero duration the
    // callback never runs.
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
