/*
    Counts the heap allocations this program makes through operator new and
    malloc's family, so that a benchmark can show that the audio path makes none.
*/

#pragma once

namespace AllocationCount
{
    /** Allocations made by any thread since the program started. */
    long total() noexcept;
}
