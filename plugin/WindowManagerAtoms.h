/*
    Makes sure the window-manager atoms that JUCE's X11 code looks up without
    creating them exist on the X server, for as long as this object lives.
*/

#pragma once

class WindowManagerAtoms
{
public:
    /** Interns the atoms on a connection of its own to the display JUCE will
        use; keep the object alive until JUCE has opened its own connection. */
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    // An Xlib Display*, kept opaque so that this header needs no X11.
    void* display = nullptr;
};
