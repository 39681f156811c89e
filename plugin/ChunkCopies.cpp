#include "ChunkCopies.h"

#include <algorithm>

const void* ChunkCopies::keepFor (std::thread::id thread, const void* bytes, std::size_t size)
{
    auto& copy = slotFor (thread);
    const auto* first = static_cast<const unsigned char*> (bytes);

    // The bytes this thread was given before are its own to replace.
    copy.bytes.assign (first, first + size);
    copy.thread = thread;
    copy.handedOut = ++handOuts;

    // An empty chunk still gets an address the host may read nothing from.
    return copy.bytes.empty() ? static_cast<const void*> (&copy.bytes) : copy.bytes.data();
}

ChunkCopies::Copy& ChunkCopies::slotFor (std::thread::id thread)
{
    const auto own = std::find_if (copies.begin(), copies.end(), [thread] (const Copy& c) { return c.thread == thread; });

    if (own != copies.end())
        return *own;

    if (copies.size() < maximumThreads)
        return copies.emplace_back();  // moving a slot leaves its bytes where they are

    return *std::min_element (copies.begin(), copies.end(),
                              [] (const Copy& a, const Copy& b) { return a.handedOut < b.handedOut; });
}
