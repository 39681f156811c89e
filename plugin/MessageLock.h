/*
    JUCE's message lock with a limit: holds JUCE's message thread still for
    the life of the object, if that thread lets it in time.
*/

#pragma once

#include <chrono>
#include <memory>
#include <optional>

class MessageLock
{
public:
    enum class Outcome
    {
        held,
        timedOut,
        messageThreadEnded  // nothing will ever answer: no use waiting on
    };

    /** Waits for the message thread at most the limit; without one, until it
        lets this thread in or has ended. On the message thread, or where this
        thread holds the lock already, it is held at once. */
    explicit MessageLock (std::optional<std::chrono::milliseconds> limit);
    ~MessageLock();

    MessageLock (const MessageLock&) = delete;
    MessageLock& operator= (const MessageLock&) = delete;

    Outcome outcome() const noexcept { return result; }
    bool isHeld() const noexcept { return result == Outcome::held; }

private:
    struct Attempt;
    std::unique_ptr<Attempt> attempt;
    Outcome result = Outcome::timedOut;
};
