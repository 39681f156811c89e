/*
    Keeps the X errors of one Xlib connection of the plug-in's from reaching the
    process's error handler, which belongs to the host.
*/

#pragma once

struct _XDisplay;

class ConnectionErrorFilter
{
public:
    /** From now until the connection closes, its errors end at the connection;
        those of every other connection go on to the process's handler as before.
        One connection at a time. Call while no other thread reads the connection. */
    static void install (_XDisplay* connection);

    /** Gives the connection its own error handling back, if it is still open.
        Also done when the library is unloaded. */
    static void remove();

    ConnectionErrorFilter() = delete;
};
