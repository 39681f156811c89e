/*
    A host's top-level X window for a plug-in's editor to open into.
*/

#pragma once

// Xlib's macros clash with other headers (GoogleTest's among them): kept out of this one.
struct _XDisplay;

class HostParentWindow
{
public:
    /** Throws std::runtime_error when there is no X display. */
    HostParentWindow (int width, int height);
    ~HostParentWindow();

    HostParentWindow (const HostParentWindow&) = delete;
    HostParentWindow& operator= (const HostParentWindow&) = delete;

    /** What effEditOpen takes on Linux: the X window id. */
    void* handle() const;

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0; // an X Window id
};
