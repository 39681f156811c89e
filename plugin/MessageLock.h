/*
    JUCE's message lock with a limit: holds JUCE's message thread still for
    the life of the object, if that thread lets it in time.
*/

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MessageLock
{
public:
    enum class Outcome
    {
        held,
        timedOut,
        messageThreadEnded,  // nothing will ever answer: no use waiting on
        messageThreadMoved   // the thread waited for is no longer the message thread
    };

    /** Waits for the message thread at most the limit; without one, until it
        lets this thread in, has ended or has moved. On the message thread, or
        where this thread holds the lock already, it is held at once. */
    explicit MessageLock (std::optional<std::chrono::milliseconds> limit);
    ~MessageLock();

    MessageLock (const MessageLock&) = delete;
    MessageLock& operator= (const MessageLock&) = delete;

    Outcome outcome() const noexcept { return result; }
    bool isHeld() const noexcept { return result == Outcome::held; }

    /** Runs a move of the message thread (which runs here what was queued for
        the previous one) while no other thread's request for the lock waits in
        that queue: such a request would be granted by this thread, which then
        waits for its holder. The waits are ended first (messageThreadMoved),
        and new ones start once the move is done. */
    static void whileNoneWaits (const std::function<void()>& move);

    struct Attempt;  // JUCE's lock and what became of it

private:
    std::unique_ptr<Attempt> attempt;
    Outcome result = Outcome::timedOut;
};
