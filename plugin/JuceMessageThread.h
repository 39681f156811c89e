/*
    Which thread JUCE dispatches its messages on. On Linux JUCE runs a message
    thread of its own between host calls; a host that answers one of its
    callbacks from there must never wait for a dispatcher call, which may in
    turn be waiting for that thread to stop or to grant JUCE's message lock.
*/

#pragma once

/** True on JUCE's own message thread (Linux); false elsewhere and on other platforms. */
bool isJuceMessageThread() noexcept;
