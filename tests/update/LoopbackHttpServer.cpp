#include "LoopbackHttpServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    // A head reaching 64 KiB without its blank line ends the reading; such a request is neither
    // recorded nor answered.
    constexpr std::size_t maximumRequestHeadSize = 64 * 1024;

    // Used so that header lookups ignore case; the unsigned char parameter keeps std::tolower away
    // from negative values.
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(),
                        [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
        return text;
    }

    // Strips a trailing carriage return left by getline on CRLF lines; for the line "\r", last is
    // npos, so the length wraps to zero and the result is empty, which is how parseRequestHead
    // finds the blank line.
    std::string trimmed (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t");
        const auto last = text.find_last_not_of (" \t\r");
        return first == std::string::npos ? std::string() : text.substr (first, last - first + 1);
    }

    // Short time-outs on every blocking call, so that a connection thread notices
    // the server stopping even when its client neither sends nor reads.
    void setShortTimeouts (int socket)
    {
        // 100 ms, so a blocked thread rechecks the stopping flag about ten times a second.
        const timeval timeout { 0, 100 * 1000 };
        setsockopt (socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
    }

    // A receive or send time-out shows up as EAGAIN or EWOULDBLOCK; EINTR is handled like it, and
    // the caller retries unless stopping.
    bool timedOut() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

    // Codes missing here still go out with their number, followed by the generic phrase "Status".
    const char* reasonPhrase (int status)
    {
        switch (status)
        {
            case 200:
                return "OK";
            case 201:
                return "Created";
            case 202:
                return "Accepted";
            case 204:
                return "No Content";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 303:
                return "See Other";
            case 307:
                return "Temporary Redirect";
            case 308:
                return "Permanent Redirect";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            case 502:
                return "Bad Gateway";
            default:
                return "Status";
        }
    }

    LoopbackHttpServer::Request parseRequestHead (const std::string& head)
    {
        LoopbackHttpServer::Request request;
        std::istringstream lines (head);
        std::string line;

        if (std::getline (lines, line))
        {
            std::istringstream requestLine (line);
            requestLine >> request.method >> request.target;
        }

        while (std::getline (lines, line) && trimmed (line).size() > 0)
        {
            const auto colon = line.find (':');

            if (colon != std::string::npos)
                request.headers.emplace_back (trimmed (line.substr (0, colon)), trimmed (line.substr (colon + 1)));
        }

        return request;
    }
}

//==============================================================================
std::vector<std::string> LoopbackHttpServer::Request::headerNames() const
{
    std::vector<std::string> names;

    for (const auto& header : headers)
        names.push_back (lowerCase (header.first));

    return names;
}

// Returns the first matching header; a missing header and an empty value both give an empty
// string.
std::string LoopbackHttpServer::Request::header (const std::string& name) const
{
    for (const auto& header : headers)
        if (lowerCase (header.first) == lowerCase (name))
            return header.second;

    return {};
}

//==============================================================================
LoopbackHttpServer::LoopbackHttpServer()
{
    // SOCK_CLOEXEC keeps the listener out of programs that this process later starts.
    listener = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listener < 0)
        throw std::runtime_error ("no socket: " + std::string (std::strerror (errno)));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port zero lets the kernel pick a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    // The listener is closed here because a constructor that throws never runs its destructor.
    if (bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || listen (listener, 64) != 0
        || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        // errno is copied before close, which could overwrite it.
        const std::string error = std::strerror (errno);
        ::close (listener);
        throw std::runtime_error ("cannot listen on the loopback interface: " + error);
    }

    listeningPort = ntohs (address.sin_port);
    // The thread starts only after listener and listeningPort are set.
    acceptThread = std::thread ([this] { acceptConnections(); });
}

// Setting stopping under the lock and then notifying wakes any connection held in
// waitUntilReleased.
LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    changed.notify_all();

    // Wakes the accept call.
    shutdown (listener, SHUT_RDWR);
    // Once the accept thread has returned, nothing appends to connectionThreads, so the loop below
    // can read the vector without the lock.
    acceptThread.join();
    ::close (listener);

    // These joins end within about one 100 ms time-out, because the receive and send loops check
    // isStopping.
    for (auto& thread : connectionThreads)
        thread.join();
}

std::string LoopbackHttpServer::baseAddress() const
{
    return "http://127.0.0.1:" + std::to_string (listeningPort);
}

// Replacing a reply affects only requests whose head has not yet been fully read, since serve
// looks up the reply before recording the request.
void LoopbackHttpServer::setReply (const std::string& target, const Reply& reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    replies[target] = reply;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Returns a copy, so callers can walk it without holding the lock.
    return received;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requestsFor (const std::string& target) const
{
    std::vector<Request> matching;

    for (const auto& request : requests())
        if (request.target == target)
            matching.push_back (request);

    return matching;
}

bool LoopbackHttpServer::waitForRequests (std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate is checked under the lock before any waiting, so requests that have already
    // arrived count.
    return changed.wait_for (guard, limit, [&] { return received.size() >= count; });
}

void LoopbackHttpServer::releaseHeldReplies()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Released stays true for the server's lifetime, so replies held afterwards go out at
        // once.
        released = true;
    }

    changed.notify_all();
}

bool LoopbackHttpServer::waitForFinishedConnections (int count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, limit, [&] { return connectionsFinished >= count; });
}

int LoopbackHttpServer::closedPort()
{
    // Binding to port zero reserves a free port, and closing the socket frees it; nothing listened
    // there, so connections are refused.
    const auto probe = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // Bound but never listening: the port is ours and refuses connections.
    bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
    const int port = ntohs (address.sin_port);
    ::close (probe);
    return port;
}

//==============================================================================
void LoopbackHttpServer::acceptConnections()
{
    for (;;)
    {
        const auto connection = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
        {
            // Any other error, including the one caused by the destructor's shutdown, ends the
            // thread.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;

            return;
        }

        // Checking stopping and adding the thread under one lock means a connection is either
        // closed here or joined by the destructor.
        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
        {
            ::close (connection);
            return;
        }

        connectionThreads.emplace_back ([this, connection] { serve (connection); });
    }
}

void LoopbackHttpServer::serve (int connection)
{
    setShortTimeouts (connection);

    std::string head;
    char buffer[4096];

    while (head.find ("\r\n\r\n") == std::string::npos && head.size() < maximumRequestHeadSize)
    {
        const auto count = recv (connection, buffer, sizeof (buffer), 0);

        if (count > 0)
            head.append (buffer, static_cast<std::size_t> (count));
        else if (count == 0 || ! timedOut())
            break;
        else if (isStopping())
            break;
    }

    if (head.find ("\r\n\r\n") != std::string::npos)
    {
        const auto request = parseRequestHead (head);
        // The reply is chosen before the request is recorded, so waitForRequests cannot be used to
        // change this request's reply.
        const auto reply = replyFor (request.target);

        {
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (request);
        }

        changed.notify_all();

        // A held reply waits for releaseHeldReplies; if the server is stopping instead, nothing is
        // sent.
        if (! reply.heldUntilReleased || waitUntilReleased())
            answer (connection, reply);
    }

    ::close (connection);

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Counted after the socket is closed, including connections whose head never completed.
        ++connectionsFinished;
    }

    changed.notify_all();
}

bool LoopbackHttpServer::isStopping() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stopping;
}

bool LoopbackHttpServer::waitUntilReleased()
{
    std::unique_lock<std::mutex> guard (lock);
    // No time-out here: only releaseHeldReplies or the destructor ends this wait.
    changed.wait (guard, [this] { return released || stopping; });
    return ! stopping;
}

LoopbackHttpServer::Reply LoopbackHttpServer::replyFor (const std::string& target) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = replies.find (target);
    // Unset targets get a default Reply: 404 with an empty body.
    return found != replies.end() ? found->second : Reply {};
}

void LoopbackHttpServer::answer (int connection, const Reply& reply)
{
    // Returning without sending lets serve close the socket, so the client sees the connection end
    // with no answer.
    if (reply.hangUp)
        return;

    std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonPhrase (reply.status) + "\r\n";

    if (! reply.location.empty())
        head += "Location: " + reply.location + "\r\n";

    // An endless body gets no Content-Length, so with Connection: close its end would be the
    // socket closing.
    if (reply.body == Reply::Body::none)
        head += "Content-Length: 0\r\n";
    else if (reply.body == Reply::Body::hugeDeclared)
        head += "Content-Length: 1000000000000\r\n";

    head += "Connection: close\r\n\r\n";

    // MSG_NOSIGNAL turns a vanished client into a failed send rather than a SIGPIPE; a send
    // time-out retries unless the server is stopping.
    auto sendAll = [this, connection] (const char* data, std::size_t size) {
        while (size > 0)
        {
            const auto sent = send (connection, data, size, MSG_NOSIGNAL);

            if (sent > 0)
            {
                data += sent;
                size -= static_cast<std::size_t> (sent);
            }
            else if (! timedOut())
            {
                return false;
            }
            else if (isStopping())
            {
                return false;
            }
        }

        return true;
    };

    if (! sendAll (head.data(), head.size()) || reply.body == Reply::Body::none)
        return;

    // Bodies stream 64 KiB chunks of 'x' until a send fails or the server stops.
    const std::string chunk (64 * 1024, 'x');

    while (sendAll (chunk.data(), chunk.size()))
    {}
}
