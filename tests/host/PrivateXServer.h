/*
    An Xvfb server of the test's own, with no window manager and no other
    client: the bare X server some users run hosts on.
*/

#pragma once

#include <string>

#include <sys/types.h>

class PrivateXServer
{
public:
    /** Starts Xvfb on a free display and points $DISPLAY at it; throws std::runtime_error on failure. */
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
