/*
    A real HTTP/1.1 server on the loopback interface for tests: it answers each
    request target with the reply a test has set up, records every request it
    gets, and can hold replies back until the test releases them. It answers a
    proxy's CONNECT request the same way (the target is then "host:port").
*/

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Reply
    {
        enum class Body
        {
            none,         // Content-Length: 0
            endless,      // no length; bytes until the client goes away
            hugeDeclared  // Content-Length of a terabyte; bytes until the client goes away
        };

        int status = 404;
        std::string location {};  // a Location header when not empty
        Body body = Body::none;
        bool heldUntilReleased = false;  // nothing is sent before releaseHeldReplies()
        bool hangUp = false;             // closes the connection without an answer
    };

    struct Request
    {
        std::string method, target;
        std::vector<std::pair<std::string, std::string>> headers;

        /** Header names in lower case, in the order they came. */
        std::vector<std::string> headerNames() const;
        std::string header (const std::string& name) const;
    };

    /** Listens on 127.0.0.1 at a port of the system's choosing. Throws std::runtime_error on failure. */
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    int port() const { return listeningPort; }
    std::string baseAddress() const;

    /** How to answer an exact request target; targets without a reply get a 404. */
    void setReply (const std::string& target, const Reply& reply);

    std::vector<Request> requests() const;
    std::vector<Request> requestsFor (const std::string& target) const;

    /** True once that many requests have come in; false if the limit passes first. */
    bool waitForRequests (std::size_t count, std::chrono::milliseconds limit) const;

    /** Held replies go out now, and later ones are no longer held. */
    void releaseHeldReplies();

    /** Connections whose answer has been sent or given up, client gone. */
    int finishedConnections() const { return connectionsFinished; }
    bool waitForFinishedConnections (int count, std::chrono::milliseconds limit) const;

    /** A loopback port where nothing listens: connecting to it is refused. */
    static int closedPort();

private:
    void acceptConnections();
    void serve (int connection);
    bool isStopping() const;
    bool waitUntilReleased();
    void answer (int connection, const Reply& reply);
    Reply replyFor (const std::string& target) const;

    int listener = -1;
    int listeningPort = 0;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, Reply> replies;
    std::vector<Request> received;
    bool released = false;
    bool stopping = false;
    std::atomic<int> connectionsFinished { 0 };

    std::vector<std::thread> connectionThreads;
    std::thread acceptThread;
};
