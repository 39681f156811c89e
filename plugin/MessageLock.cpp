#include "MessageLock.h"

#include "JuceMessages.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    // How often a wait looks whether the message thread still exists.
    constexpr auto lookInterval = std::chrono::milliseconds (20);
}

struct MessageLock::Attempt
{
    juce::MessageManager::Lock lock;
    bool entered = false;
};

MessageLock::MessageLock (std::optional<std::chrono::milliseconds> limit) : attempt (std::make_unique<Attempt>())
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    if (messageManager->currentThreadHasLockedMessageManager())
    {
        result = Outcome::held;
        return;
    }

    if (JuceMessages::messageThreadHasEnded())
    {
        result = Outcome::messageThreadEnded;
        return;
    }

    if (limit.has_value() && limit->count() <= 0)
        return;

    // JUCE's lock waits for ever unless another thread aborts the wait: this
    // one does, at the limit or once the message thread has ended.
    std::mutex waiting;
    std::condition_variable settled;
    bool done = false;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or (std::chrono::hours (24 * 365));

    std::thread watcher ([&] {
        std::unique_lock<std::mutex> guard (waiting);

        while (! done)
        {
            if (std::chrono::steady_clock::now() >= deadline || JuceMessages::messageThreadHasEnded())
            {
                ended = JuceMessages::messageThreadHasEnded();
                attempt->lock.abort();
                return;
            }

            settled.wait_for (guard, lookInterval);
        }
    });

    attempt->entered = attempt->lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (waiting);
        done = true;
    }

    settled.notify_one();
    watcher.join();

    if (attempt->entered)
        result = Outcome::held;
    else
        result = ended ? Outcome::messageThreadEnded : Outcome::timedOut;
}

MessageLock::~MessageLock()
{
    if (attempt->entered)
        attempt->lock.exit();
}
