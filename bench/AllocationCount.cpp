/*
 * Replaces the global operator new and new[] so that every allocation goes through one
 * malloc-backed helper, which bumps a relaxed atomic counter that total() reads; the matching
 * deletes hand memory back to free.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<long> allocations { 0 };

    void* allocate (std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);

        // A zero-byte request asks malloc for 1 byte, so new still gets a unique, non-null
        // pointer.
        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        // Failure throws, as throwing operator new must, rather than returning null.
        throw std::bad_alloc();
    }
}

long AllocationCount::total() noexcept { return allocations.load (std::memory_order_relaxed); }

// Every form of new reaches these two; aligned forms are not used by the code measured.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
