/*
    The editor through the built binary on an X server where no window manager
    has ever run, in a host that installs no X error handler of its own: Xlib's
    default handler ends the process on any error the plug-in causes.
*/

#include "EditorIdling.h"
#include "PrivateXServer.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>

#include <X11/Xlib.h>

namespace
{
    bool hasViewableChild (Display* display, Window parent)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren);
        XWindowAttributes attributes {};
        const auto viewable = numChildren > 0 && XGetWindowAttributes (display, children[0], &attributes) != 0
                              && attributes.map_state == IsViewable;
        XFree (children);
        return viewable;
    }
}

TEST (BareXServer, EditorOpensAndClosesWithoutAWindowManager)
{
    const PrivateXServer server;
    auto* display = XOpenDisplay (server.displayName().c_str());
    ASSERT_NE (display, nullptr);

    // Nothing on this server has made the atoms a window manager would make.
    ASSERT_EQ (XInternAtom (display, "WM_PROTOCOLS", True), static_cast<Atom> (None));
    ASSERT_EQ (XInternAtom (display, "WM_STATE", True), static_cast<Atom> (None));

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 480, 640, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    for (int round = 0; round < 2; ++round)
    {
        VstHost host { SARNITH_PLUGIN_PATH };
        host.open();

        ERect* rect = nullptr;
        host.dispatch (effEditGetRect, 0, 0, &rect);
        ASSERT_NE (host.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (parent)), 0);

        // Until the editor's window shows (bounded), then through a few of its
        // timer ticks: mapping and painting are what look the atoms up.
        idleUntil (
            host, [&] { return hasViewableChild (display, parent); }, std::chrono::seconds (10));
        idleFor (host, std::chrono::milliseconds (200));

        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren);
        XFree (children);
        EXPECT_EQ (numChildren, 1u) << "round " << round;

        if (round == 0)
            host.dispatch (effEditClose);

        host.close();
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
