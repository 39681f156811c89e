/*
    The editor tests run on this thread as JUCE's message thread.
*/

#include "UpdateCheckTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib's macros (None, Status, ...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace
{
    /**
        A desktop's window manager has interned the ICCCM atoms long before any
        program opens a window; a bare virtual X server has not. JUCE only looks
        WM_PROTOCOLS and WM_STATE up and uses atom 0 when one is missing, which is
        a fatal X error. The connection stays open, so that the server keeps the
        atoms instead of resetting when JUCE's connection is its only other one.
    */
    class DesktopAtoms
    {
    public:
        DesktopAtoms()
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return;

            // A virtual server resetting after its last client left refuses
            // connections for a moment; tests sharing it come and go.
            for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt)
                if ((display = XOpenDisplay (nullptr)) == nullptr)
                    juce::Thread::sleep (100);

            if (display == nullptr)
                return;

            for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_PING" })
                XInternAtom (display, name, False);

            XSync (display, False);
        }

        ~DesktopAtoms()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        DesktopAtoms (const DesktopAtoms&) = delete;
        DesktopAtoms& operator= (const DesktopAtoms&) = delete;

    private:
        Display* display = nullptr;
    };
}

namespace
{
    XErrorHandler defaultXErrorHandler = nullptr;

    /**
        Hosts install their own X error handler; JUCE leaves that to them in a
        plug-in, and Xlib's default ends the process on any error. The tests share
        one virtual display: JUCE asks which window has the focus and walks up the
        tree from it, and when that window belonged to another test process that
        has just closed it, the walk fails with BadWindow. Only that is forgiven.
    */
    int forgivingVanishedWindows (Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadWindow && error->request_code == X_QueryTree)
            return 0;

        return defaultXErrorHandler (display, error);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Every editor starts an update check. Here each one is refused at once on
    // loopback, so that no test reaches out and none waits for a time-out.
    setUpdateCheckBaseAddressForTesting ("http://127.0.0.1:1");

    defaultXErrorHandler = XSetErrorHandler (forgivingVanishedWindows);
    const DesktopAtoms atoms;
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto result = RUN_ALL_TESTS();

    // The checks run on detached threads; one still running while the process
    // tears down its statics would crash it. Refused checks end within moments.
    juce::Thread::sleep (500);
    return result;
}
