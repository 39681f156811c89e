/*
    A host's own X11 window, into which a plug-in embeds its editor, and the few
    things a test needs from the X server about what the plug-in put there.
*/

#pragma once

#include <vector>

struct _XDisplay;

class HostWindow
{
public:
    /** The title the host's window carries, by which tests tell it from the plug-in's. */
    static constexpr const char* title = "Sarnith test host";

    /** Opens its own connection to $DISPLAY and maps a window; throws std::runtime_error without a display. */
    HostWindow (int width, int height);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    /** What a VST 2.4 host passes with effEditOpen on Linux. */
    void* handle() const;

    struct ChildWindow
    {
        unsigned long id;
        int width;
        int height;
        bool viewable;
    };

    /** The windows the plug-in has embedded in ours, bottom to top. */
    std::vector<ChildWindow> children() const;

    /** The colour (0xRRGGBB) the X server shows at a point of the given window, or -1 if it cannot tell. */
    long pixel (unsigned long window, int x, int y) const;

    /** A left-button press and release at a point of the given window, as the X server would deliver them. */
    void click (unsigned long window, int x, int y) const;

    /** Destroys the window, with whatever the plug-in embedded in it, while the host's
        connection stays open; nothing but the destructor may be called afterwards. */
    void destroy();

private:
    _XDisplay* display;
    unsigned long window;
};
