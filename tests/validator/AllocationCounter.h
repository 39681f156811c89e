/*
    Counts the heap calls that the current thread makes while a counter is
    alive, plug-in code included: the validator defines malloc, free and
    operator new itself, and a plug-in loaded into it resolves them to these.
*/

#pragma once

class AllocationCounter
{
public:
    /** False when the build cannot interpose the heap (sanitizer runtimes own malloc; Windows DLLs bind their own C runtime). */
    static bool isAvailable() noexcept;
    static const char* unavailableReason() noexcept;

    /** Starts counting on the calling thread. Counters do not nest. */
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    long allocations() const noexcept;
    long frees() const noexcept;

private:
    long allocationsAtStart;
    long freesAtStart;
};
