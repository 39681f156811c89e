/*
    A virtual X server of the test process's own, with no window manager and no
    other client: the bare X server some users run hosts on. It is named in
    DISPLAY for everything the process opens afterwards. Host tests run with
    Xlib's default error handler, as the hosts they stand for: on a display
    shared with other test processes, a window of theirs vanishing while the
    plug-in's windowing code looks at it would end the test for no fault of the
    plug-in. Here every window on the server is the test's or the plug-in's.
*/

#pragma once

#include <string>

#include <sys/types.h>

class PrivateXServer
{
public:
    /** Starts Xvfb on a free display, waits until it takes connections and points
        $DISPLAY at it; throws std::runtime_error if it does not start. */
    PrivateXServer();
    ~PrivateXServer();

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

    const std::string& displayName() const { return name; }

private:
    void stop();

    pid_t server = -1;
    std::string name;
};
