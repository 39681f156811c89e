/*
    The few questions the boundary asks of JUCE's message handling, kept here
    so that the rest of the boundary needs no JUCE. JUCE runs its windows and
    timers on one message thread: on Linux a thread of its own between host
    calls, or the host's GUI thread while any editor is open; on Windows the
    thread that created JUCE's hidden message window.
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

    /** Windows: true when the thread JUCE takes as its message thread has
        ended (its windows went with it), so that nothing will ever answer a
        wait for it. Elsewhere JUCE's message thread is its own: false. */
    static bool messageThreadHasEnded() noexcept;

    /** Windows: makes this thread JUCE's message thread, with what was waiting
        for the previous one; does nothing elsewhere, or when it is already.
        The queued messages run here: a previous message thread that still runs
        its loop must be held still meanwhile (by a message lock). */
    static void moveMessageThreadHere();

    /** How often the message thread has moved: a message lock taken before a
        move no longer holds the message thread. */
    static unsigned messageThreadMoves() noexcept;

    /** The hidden window that JUCE's message thread owns, or nullptr. */
    static void* messageWindow() noexcept;

    /** Notes where JUCE's hidden message window delivers what it is sent, while
        the window is alive; called once JUCE's entry point has returned. */
    static void rememberMessageWindow() noexcept;

    /** Windows: JUCE's shutdown ends the OLE initialisation of its message
        thread on whichever thread it runs. Called before a shutdown may run on
        another thread, it gives that thread one more initialisation to end, so
        that the host's own stays. */
    static void lendOleInitialisationForShutdown();
};
