/*
    The state chunks the boundary hands to hosts: a copy of its own for each
    thread that asks, so that the bytes a thread was given stay as they were
    until that thread asks again, whatever other threads save or restore and
    however long the host takes to read them.
*/

#pragma once

#include <cstddef>
#include <thread>
#include <vector>

class ChunkCopies
{
public:
    /** Keeps a copy of the bytes for the calling thread, replacing the one it
        was given before, and answers where the copy lives. Not thread-safe:
        callers serialise. May throw std::bad_alloc. */
    const void* keepFor (std::thread::id thread, const void* bytes, std::size_t size);

private:
    // Hosts save from a GUI thread and an autosave thread or two. Past this
    // many threads the copy handed out longest ago is reused.
    static constexpr std::size_t maximumThreads = 8;

    struct Copy
    {
        std::thread::id thread;
        std::vector<unsigned char> bytes;
        unsigned long long handedOut = 0;
    };

    Copy& slotFor (std::thread::id thread);

    std::vector<Copy> copies;
    unsigned long long handOuts = 0;
};
