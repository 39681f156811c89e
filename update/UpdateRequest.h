/*
    One GET of the update-check address, owned by the thread that sends it and
    stoppable from any other: the process's exit must not wait for the network.
*/

#pragma once

#include <mutex>
#include <optional>
#include <string>

class UpdateRequest
{
public:
    explicit UpdateRequest (std::string address);

    UpdateRequest (const UpdateRequest&) = delete;
    UpdateRequest& operator= (const UpdateRequest&) = delete;

    /** Sends the request and blocks until the reply's status line (the status of the
        reply at the end of up to 5 redirects), a failure, a time-out or stop().
        Nothing when no reply came. The reply's body is never read. Call once. */
    std::optional<int> send();

    /** Makes send() give up within milliseconds, on any thread, before or during it.
        On Windows the system's HTTP client cannot be interrupted: there, the process's
        exit ends the thread instead, and this does nothing. */
    void stop();

    /** Creates what the HTTP client keeps for the whole process; once, before any send. */
    static void prepareForRequests();

private:
    // libcurl's handles and result code, kept out of this header.
    int transfer (void* pending, void* request);
    bool isStopped();

    const std::string address;

    std::mutex lock;
    bool stopped = false;
    void* pendingTransfers = nullptr;  // libcurl's multi handle while send() runs
};
