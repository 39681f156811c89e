/*
    The editor through the built binary on an X server where no window manager
    has ever run, in a host that installs no X error handler of its own: Xlib's
    default handler ends the process on any error the plug-in causes.
*/

#include "PrivateXServer.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <X11/Xlib.h>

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

        // Long enough for the editor's timer to run and the window to be painted.
        for (int idle = 0; idle < 60; ++idle)
        {
            host.dispatch (effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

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
