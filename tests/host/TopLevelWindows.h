/*
    What the X server shows at the top level (directly on the root window): the
    host's windows and any window the plug-in puts on the desktop by itself,
    such as a dialog. Watches the root for windows being mapped.
*/

#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

class TopLevelWindows
{
public:
    /** Opens its own connection to $DISPLAY; throws std::runtime_error without one. */
    TopLevelWindows();
    ~TopLevelWindows();

    TopLevelWindows (const TopLevelWindows&) = delete;
    TopLevelWindows& operator= (const TopLevelWindows&) = delete;

    struct Shown
    {
        unsigned long id;
        std::string title;  // WM_NAME, UTF-8
        int width;
        int height;
    };

    /** The top-level windows that are mapped now, bottom to top. */
    std::vector<Shown> shown() const;

    /** The titles of the top-level windows that are mapped now, bottom to top. */
    std::vector<std::string> shownTitles() const;

    /** The colour (0xRRGGBB) at a point of a top-level window, or -1 if the window has gone. */
    long pixel (unsigned long window, int x, int y) const;

    /** Forgets the windows mapped so far. */
    void forgetMapped();

    /** Titles of the top-level windows mapped since the last forgetMapped (empty text when
        the window had gone before its title could be read), while whileWaiting runs
        repeatedly for the given time. */
    std::vector<std::string> mappedDuring (std::chrono::milliseconds duration, const std::function<void()>& whileWaiting);

private:
    std::string titleOf (unsigned long window) const;
    void collectMapped();

    _XDisplay* display;
    std::vector<unsigned long> mapped;
};
