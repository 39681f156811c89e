/*
 * Hands out locks on one recursive mutex shared by every instance in the process, either waiting
 * for it or only trying it.
 */
#include "HostCallLock.h"

namespace
{
    std::recursive_mutex& processWideLock()
    {
        static std::recursive_mutex lock;
        return lock;
    }
}

std::unique_lock<std::recursive_mutex> HostCallLock::acquire (bool mayWait)
{
    if (mayWait)
        return std::unique_lock<std::recursive_mutex> (processWideLock());

    return std::unique_lock<std::recursive_mutex> (processWideLock(), std::try_to_lock);
}
