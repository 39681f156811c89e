/*
 * Replaces the process's C heap entry points and every global operator new and delete with
 * versions that bump per-thread counters and then hand the call to glibc's internal allocator
 * functions. Counting happens only while a thread-local flag is set, which an AllocationCounter
 * sets in its constructor and clears in its destructor. A counter reports the difference between
 * the running totals and the snapshot it took when it was built. On builds without glibc, or with
 * an address or thread sanitizer whose runtime owns malloc, none of the replacements are compiled,
 * and the class only reports why.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature and GCC through the predefined macros tested
// below; either one sets this flag.
#define SARNITH_SANITIZER_RUNTIME 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SARNITH_SANITIZER_RUNTIME 1
#endif

#if defined(__GLIBC__) && ! defined(SARNITH_SANITIZER_RUNTIME)
#define SARNITH_COUNTS_ALLOCATIONS 1
#else
#define SARNITH_COUNTS_ALLOCATIONS 0
#endif

namespace
{
    // Plain thread-locals in the executable live in static TLS, so touching
    // them from inside malloc never allocates.
    thread_local bool counting = false;
    // Running totals per thread that are never reset; a counter measures the growth since its own
    // construction, so earlier counters need no cleanup.
    thread_local long allocationCount = 0;
    thread_local long freeCount = 0;
}

#if SARNITH_COUNTS_ALLOCATIONS

extern "C"
{
    // glibc's internal entry points, called directly so that the replacements below do not call
    // back into themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    void noteAllocation() noexcept
    {
        if (counting)
            ++allocationCount;
    }

    void noteFree (const void* pointer) noexcept
    {
        // Freeing null does nothing in C, so it is not counted as a release.
        if (counting && pointer != nullptr)
            ++freeCount;
    }

    bool isValidAlignment (std::size_t alignment) noexcept
    {
        // A power of two no smaller than a pointer: 16 passes, 4 fails on 64-bit targets, and 24
        // fails because 24 & 23 is 16.
        return alignment >= sizeof (void*) && (alignment & (alignment - 1)) == 0;
    }

    void* alignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();

        // A zero-size request becomes one byte, so new still returns a distinct non-null pointer;
        // __libc_memalign is called rather than memalign so that one new counts once.
        if (auto* pointer = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }

    void* plainOrThrow (std::size_t size)
    {
        noteAllocation();

        if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }
}

// Every entry forwards to glibc's own allocator, so memory from any of them can
// be released through any other, as the C library allows.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        noteFree (pointer);
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // Bad alignments are rejected before counting, so such a call leaves the allocation total
        // unchanged; result is written only on success.
        if (! isValidAlignment (alignment))
            return EINVAL;

        noteAllocation();
        auto* pointer = __libc_memalign (alignment, size);

        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }
}

void* operator new (std::size_t size) { return plainOrThrow (size); }
void* operator new[] (std::size_t size) { return plainOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return alignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return alignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

// Every delete goes through the replaced free, so each non-null release is counted once, whatever
// form of new made it.
void operator delete (void* pointer) noexcept { free (pointer); }
void operator delete[] (void* pointer) noexcept { free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { free (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { free (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { free (pointer); }

#endif

bool AllocationCounter::isAvailable() noexcept
{
    return SARNITH_COUNTS_ALLOCATIONS != 0;
}

const char* AllocationCounter::unavailableReason() noexcept
{
#if defined(SARNITH_SANITIZER_RUNTIME)
    return "this is a sanitizer build, whose runtime owns malloc";
#elif ! defined(__GLIBC__)
    return "the heap can only be interposed on glibc systems";
#else
    // Empty when counting is available.
    return "";
#endif
}

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocationCount), freesAtStart (freeCount)
{
    // Set after the snapshot is taken. The destructor clears it outright, which is why counters do
    // not nest: an inner counter ending stops the outer one too.
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

long AllocationCounter::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long AllocationCounter::frees() const noexcept { return freeCount - freesAtStart; }
