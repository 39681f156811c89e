#include "AudioGate.h"

void AudioGate::hold() noexcept
{
    state.fetch_add (oneHolder, std::memory_order_acq_rel);

    // A process call takes a few milliseconds at most; the host's dispatcher
    // thread can afford to give way until it is done.
    while ((state.load (std::memory_order_acquire) & insideMask) != 0)
        std::this_thread::yield();
}

void AudioGate::release() noexcept
{
    state.fetch_sub (oneHolder, std::memory_order_release);
}

void AudioGate::switchOn (bool on) noexcept
{
    if (on)
        state.fetch_or (onBit, std::memory_order_release);
    else
        state.fetch_and (~onBit, std::memory_order_release);
}
