#include "AudioGate.h"

#include <thread>

bool AudioGate::closeAndWait() noexcept
{
    const auto previous = state.fetch_and (~openBit, std::memory_order_acq_rel);

    // A process call takes a few milliseconds at most; the host's dispatcher
    // thread can afford to give way until it is done.
    while ((state.load (std::memory_order_acquire) & ~openBit) != 0)
        std::this_thread::yield();

    return (previous & openBit) != 0;
}

void AudioGate::open() noexcept
{
    state.fetch_or (openBit, std::memory_order_release);
}
