/*
    Lets the host's audio thread into JUCE's wrapper only while the effect is
    switched on, and lets a dispatcher call wait for the audio thread to leave
    before it changes what a process call relies on. Lock-free on the audio side.
*/

#pragma once

#include <atomic>
#include <cstdint>

class AudioGate
{
public:
    /** Audio thread: every enter is paired with a leave. Answers whether the gate is open. */
    // Defined here so that they compile into the process call itself.
    bool enter() noexcept { return (state.fetch_add (1, std::memory_order_acquire) & openBit) != 0; }
    void leave() noexcept { state.fetch_sub (1, std::memory_order_release); }

    /** Dispatcher: closes the gate and returns once no process call is inside.
        Answers whether it was open. */
    bool closeAndWait() noexcept;
    void open() noexcept;

private:
    static constexpr std::uint32_t openBit = 1u << 31;

    // The open bit, and below it the number of process calls inside. One word,
    // so that a process call and a dispatcher call can never both miss each other.
    std::atomic<std::uint32_t> state { openBit };
};
