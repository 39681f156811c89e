/*
    Lets the host's audio thread into JUCE's wrapper only while the effect is
    switched on and no dispatcher call is changing what a process call relies
    on, and lets such a call wait for the audio thread to leave first.
    Lock-free on the audio side.
*/

#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class AudioGate
{
public:
    /** Audio thread: every enter is paired with a leave. Answers whether the gate is open. */
    // Defined here so that they compile into the process call itself.
    bool enter() noexcept
    {
        const auto previous = state.fetch_add (1, std::memory_order_acquire);
        threadInside.store (std::this_thread::get_id(), std::memory_order_relaxed);
        return (previous & (onBit | holderMask)) == onBit;
    }

    void leave() noexcept
    {
        threadInside.store (std::thread::id(), std::memory_order_relaxed);
        state.fetch_sub (1, std::memory_order_release);
    }

    /** True on the thread that is inside a process call: a host that calls the
        dispatcher from a callback made during processing. */
    bool isInsideOnThisThread() const noexcept
    {
        return threadInside.load (std::memory_order_relaxed) == std::this_thread::get_id();
    }

    /** Dispatcher: keeps process calls out until release, and returns once none
        is inside. Several threads may hold the gate at once. Never call it on
        the thread inside a process call: it would wait for itself. */
    void hold() noexcept;
    void release() noexcept;

    /** Suspend and resume; only while holding the gate. */
    void switchOn (bool on) noexcept;

private:
    static constexpr std::uint32_t onBit = 1u << 31;
    static constexpr std::uint32_t oneHolder = 1u << 16;
    static constexpr std::uint32_t holderMask = 0x7fffu << 16;
    static constexpr std::uint32_t insideMask = oneHolder - 1;

    // Switched on, the dispatcher calls holding the gate, and the process calls
    // inside: one word, so that a process call and a dispatcher call can never
    // both miss each other. On from creation, as JUCE's wrapper prepares itself
    // for a first process call that comes before any resume.
    std::atomic<std::uint32_t> state { onBit };

    // Who is inside, for telling a re-entrant call from another thread's.
    std::atomic<std::thread::id> threadInside {};
};
