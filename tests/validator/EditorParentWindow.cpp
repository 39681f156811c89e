/*
 * Gives the editor checks a visible top-level window to open a plug-in editor into, with its
 * native handle, a count of child windows inside it and a loop that drains pending events. On
 * Windows it is a STATIC window run by the thread's message loop. On X11 each window opens its own
 * display connection, and a process-wide error handler counts protocol errors and keeps the first
 * one's text until takeProtocolErrors collects them. unavailableReason says when no window can be
 * made.
 */
#include "EditorParentWindow.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

struct EditorParentWindow::Native
{
    HWND window = nullptr;
};

// Windows always has a desktop to create windows on, and no protocol errors are collected.
std::string EditorParentWindow::unavailableReason() { return {}; }

std::string EditorParentWindow::takeProtocolErrors() { return {}; }

EditorParentWindow::EditorParentWindow (int width, int height) : native (std::make_unique<Native>())
{
    // Placed at the screen's corner and shown at once, with the editor's reported size as the
    // window size.
    native->window = CreateWindowExA (0, "STATIC", "validator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                                      nullptr, nullptr, GetModuleHandleA (nullptr), nullptr);

    if (native->window == nullptr)
        throw std::runtime_error ("cannot create a host window");
}

EditorParentWindow::~EditorParentWindow()
{
    DestroyWindow (native->window);
}

void* EditorParentWindow::handle() const { return native->window; }

int EditorParentWindow::childWindowCount()
{
    int count = 0;
    // EnumChildWindows visits every descendant, so nested controls of the editor are counted too.
    EnumChildWindows (
        native->window, [] (HWND, LPARAM counter) -> BOOL {
            ++*reinterpret_cast<int*> (counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&count));
    return count;
}

void EditorParentWindow::dispatchEvents()
{
    MSG message;

    // A null window takes messages for every window of this thread, the plug-in's included.
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageA (&message);
    }
}

#else
#include <X11/Xlib.h>

#include <mutex>

namespace
{
    // Shared by the error handler and every window, guarded by the lock because Xlib may call the
    // handler from any thread.
    std::mutex protocolErrorLock;
    int protocolErrorCount = 0;
    std::string firstProtocolError;

    // Xlib's default handler ends the process on any error, so every host
    // installs its own; the plug-in's requests go through the same Xlib.
    int recordProtocolError (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));

        const std::lock_guard<std::mutex> lock (protocolErrorLock);

        // Every error is counted, but only the first one's text is kept.
        if (protocolErrorCount++ == 0)
            firstProtocolError = std::string (text) + " (request " + std::to_string (event->request_code) + ", resource "
                                 + std::to_string (event->resourceid) + ")";

        // Xlib ignores the handler's return value.
        return 0;
    }
}

std::string EditorParentWindow::takeProtocolErrors()
{
    const std::lock_guard<std::mutex> lock (protocolErrorLock);

    if (protocolErrorCount == 0)
        return {};

    // Counter and text are reset, so each check reports only errors that arose since the last
    // call.
    auto summary = std::to_string (protocolErrorCount) + " X protocol error(s), first: " + firstProtocolError;
    protocolErrorCount = 0;
    firstProtocolError.clear();
    return summary;
}

struct EditorParentWindow::Native
{
    Display* display = nullptr;
    Window window = 0;
};

std::string EditorParentWindow::unavailableReason()
{
    const auto* name = std::getenv ("DISPLAY");

    // An empty DISPLAY is treated the same as an unset one.
    if (name == nullptr || *name == '\0')
        return "DISPLAY is not set; run under an X server (tools/test.sh uses xvfb-run)";

    return {};
}

EditorParentWindow::EditorParentWindow (int width, int height) : native (std::make_unique<Native>())
{
    // The plug-in talks to the same X server from its own threads.
    XInitThreads();
    // The handler is process-wide and installed before opening the display, so errors from this
    // connection and the plug-in's are both recorded.
    XSetErrorHandler (recordProtocolError);
    native->display = XOpenDisplay (nullptr);

    if (native->display == nullptr)
        throw std::runtime_error ("cannot open the X display");

    const auto screen = DefaultScreen (native->display);
    native->window = XCreateSimpleWindow (native->display, RootWindow (native->display, screen), 0, 0,
                                          static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                          BlackPixel (native->display, screen), BlackPixel (native->display, screen));
    XMapWindow (native->display, native->window);
    // XSync makes the window exist on the server before its handle is given to the plug-in.
    XSync (native->display, False);
}

EditorParentWindow::~EditorParentWindow()
{
    XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
}

void* EditorParentWindow::handle() const
{
    // The X window ID travels as a pointer-sized value, which is the form effEditOpen receives it
    // in.
    return reinterpret_cast<void*> (static_cast<std::uintptr_t> (native->window));
}

int EditorParentWindow::childWindowCount()
{
    // XSync flushes this connection's requests so the tree query sees the server's current state.
    XSync (native->display, False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;

    // -1 on failure fails both the callers' "more than zero" and "exactly zero" expectations.
    if (XQueryTree (native->display, native->window, &root, &parent, &children, &count) == 0)
        return -1;

    if (children != nullptr)
        XFree (children);

    // XQueryTree returns only direct children of the host window, unlike the Windows count.
    return static_cast<int> (count);
}

void EditorParentWindow::dispatchEvents()
{
    // Events are taken off the queue and discarded; the host window itself reacts to none of them.
    while (XPending (native->display) > 0)
    {
        XEvent event;
        XNextEvent (native->display, &event);
    }
}

#endif
