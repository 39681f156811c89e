#include "ConnectionErrorFilter.h"

#if defined(__linux__)

#include <array>
#include <mutex>

// Xlib's interface for extensions; it defines min and max as macros.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{
    using WireToError = Bool (*) (Display*, XErrorEvent*, xError*);

    // Xlib keeps one conversion per error code of a connection (0 is no error),
    // and its _XError asks it before the process's handler: an answer of False
    // ends the error there. The process's handler itself is one for all
    // connections and the host's to set.
    constexpr int numErrorCodes = 256;

    struct Filtered
    {
        Display* connection = nullptr;
        int closeHook = 0;
        std::array<WireToError, numErrorCodes> previous {};
    };

    std::mutex filteredLock;
    Filtered filtered;

    Bool endError (Display*, XErrorEvent*, xError*) { return False; }

    // Called from XCloseDisplay once its last requests are answered, with our
    // conversions still in place; Xlib frees them with the connection.
    int forgetClosingConnection (Display* connection, XExtCodes*)
    {
        const std::lock_guard<std::mutex> held (filteredLock);

        if (filtered.connection == connection)
            filtered = {};

        return 0;
    }

    void restoreWhileLocked()
    {
        if (filtered.connection == nullptr)
            return;

        for (int code = 1; code < numErrorCodes; ++code)
            XESetWireToError (filtered.connection, code, filtered.previous[static_cast<std::size_t> (code)]);

        XESetCloseDisplay (filtered.connection, filtered.closeHook, nullptr);
        filtered = {};
    }

    // A connection that outlives the library must keep no pointer into it: Xlib
    // would call into unmapped code at its next error or at its close.
    struct RemovedAtUnload
    {
        ~RemovedAtUnload() { ConnectionErrorFilter::remove(); }
    } removedAtUnload;
}

void ConnectionErrorFilter::install (Display* connection)
{
    const std::lock_guard<std::mutex> held (filteredLock);

    if (connection == nullptr || connection == filtered.connection)
        return;

    restoreWhileLocked();

    // An extension record of our own is how Xlib tells us the connection closes.
    const auto* codes = XAddExtension (connection);

    if (codes == nullptr)
        return;

    filtered.connection = connection;
    filtered.closeHook = codes->extension;
    XESetCloseDisplay (connection, codes->extension, forgetClosingConnection);

    for (int code = 1; code < numErrorCodes; ++code)
        filtered.previous[static_cast<std::size_t> (code)] = XESetWireToError (connection, code, endError);
}

void ConnectionErrorFilter::remove()
{
    const std::lock_guard<std::mutex> held (filteredLock);
    restoreWhileLocked();
}

#else

void ConnectionErrorFilter::install (_XDisplay*) {}
void ConnectionErrorFilter::remove() {}

#endif
