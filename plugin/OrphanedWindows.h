/*
    Windows: the plug-in's windows whose JUCE object is gone but which their
    owning thread still holds. Only that thread may destroy a window, and a
    window whose procedure lies in an unloaded library crashes whoever next
    dispatches a message to it (system-wide broadcasts reach every top-level
    window).
*/

#pragma once

class OrphanedWindows
{
public:
    /** Finds the windows of this library that JUCE no longer uses (all of them
        but the live message window and the windows of live components):
        destroys those this thread owns, and hands the others to the system's
        default procedure with a request to close, which their thread carries
        out at its next message; the library stays loaded until they are gone.
        Call it where JUCE can create no window meanwhile. Elsewhere a no-op. */
    static void collect (const void* liveMessageWindow);
};
