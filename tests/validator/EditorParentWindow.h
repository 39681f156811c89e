/*
    The host's side of a plug-in window: a top-level window of the platform for
    the editor to attach to, and the host's share of the event loop.
*/

#pragma once

#include <memory>
#include <string>

class EditorParentWindow
{
public:
    /** Empty when windows can be made here; otherwise why not (no X display, for instance). */
    static std::string unavailableReason();

    EditorParentWindow (int width, int height);
    ~EditorParentWindow();

    EditorParentWindow (const EditorParentWindow&) = delete;
    EditorParentWindow& operator= (const EditorParentWindow&) = delete;

    /** What effEditOpen takes: an X11 Window id or an HWND. */
    void* handle() const;

    /** How many windows the plug-in keeps inside ours, as the window system sees it. */
    int childWindowCount();

    /** Handles the host window's own pending events. */
    void dispatchEvents();

    /** Window-system errors any connection in this process caused since the last call; empty if none.
        Hosts catch these rather than let the default handler end the process. */
    static std::string takeProtocolErrors();

private:
    struct Native;
    std::unique_ptr<Native> native;
};
