/*
    The few questions the boundary asks of JUCE's message handling, kept here
    so that the rest of the boundary needs no JUCE. JUCE runs its windows and
    timers on one message thread: on Linux a thread of its own between host
    calls, or the host's GUI thread while any editor is open.
*/

#pragma once

#include <functional>

class JuceMessages
{
public:
    /** True on a thread JUCE made (its own message thread among them). A host
        call arriving there answers a callback JUCE made from it. */
    static bool isJuceThread() noexcept;

    /** True on the thread JUCE currently takes as its message thread. */
    static bool isMessageThread() noexcept;

    /** Runs work while JUCE's message thread is held still, waiting until
        that thread lets it. */
    static void callWithMessagesLocked (const std::function<void()>& work);
};
