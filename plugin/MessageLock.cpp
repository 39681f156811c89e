/*
 * Wraps JUCE's message lock with a limit and a way to end waiting requests early. The constructor
 * adds its Attempt to one process-wide record, starts a watcher thread that aborts JUCE's lock at
 * the deadline or once the message thread has ended, then tries to enter; the outcome tells held,
 * timed out, ended or moved apart. whileNoneWaits marks every recorded attempt as moved and aborts
 * it, waits until all have removed themselves, and keeps new attempts out until its move returns.
 * The destructor exits JUCE's lock only when it was entered.
 */
#include "MessageLock.h"

#include "JuceMessages.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>
#include <set>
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
    // Set only by whileNoneWaits, so that the constructor can tell an abort by a move from one by
    // its watcher.
    bool moved = false;  // under the waiting record's lock
};

namespace
{
    // The requests for the lock that wait in the message thread's queue, and
    // whether a move of the message thread is under way.
    struct Waiting
    {
        std::mutex lock;
        std::condition_variable changed;
        std::set<MessageLock::Attempt*> attempts;
        bool moving = false;
    };

    Waiting& waiting()
    {
        // A function-local static, built on first use: no order of static initialisation across
        // files to depend on.
        static Waiting record;
        return record;
    }
}

void MessageLock::whileNoneWaits (const std::function<void()>& move)
{
    auto& record = waiting();

    {
        std::unique_lock<std::mutex> guard (record.lock);
        record.moving = true;

        for (auto* waiter : record.attempts)
        {
            waiter->moved = true;
            waiter->lock.abort();
        }

        // Each aborted attempt erases itself once its tryEnter has returned; only then is no
        // request left in the old thread's queue.
        record.changed.wait (guard, [&record] { return record.attempts.empty(); });
    }

    // Clears the flag even if the move throws, waking constructors blocked on it; without this
    // they would wait for ever.
    const struct Done
    {
        Waiting& record;
        ~Done()
        {
            const std::lock_guard<std::mutex> guard (record.lock);
            record.moving = false;
            record.changed.notify_all();
        }
    } done { record };

    move();
}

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

    // A zero or negative limit tries nothing: the result stays timedOut.
    if (limit.has_value() && limit->count() <= 0)
        return;

    auto& record = waiting();

    {
        std::unique_lock<std::mutex> guard (record.lock);
        // An attempt that began during a move would queue at the thread being left; it waits until
        // the move is done.
        record.changed.wait (guard, [&record] { return ! record.moving; });
        record.attempts.insert (attempt.get());
    }

    // JUCE's lock waits for ever unless another thread aborts the wait: this
    // one does, at the limit or once the message thread has ended.
    std::mutex watching;
    std::condition_variable settled;
    bool done = false;
    bool ended = false;
    // Without a limit the deadline lies a year ahead, so in practice only an ended thread or a
    // move ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or (std::chrono::hours (24 * 365));

    std::thread watcher ([&] {
        std::unique_lock<std::mutex> guard (watching);

        while (! done)
        {
            if (std::chrono::steady_clock::now() >= deadline || JuceMessages::messageThreadHasEnded())
            {
                // Asked again: past the deadline, this tells whether the thread has also ended,
                // which the caller treats differently.
                ended = JuceMessages::messageThreadHasEnded();
                attempt->lock.abort();
                return;
            }

            settled.wait_for (guard, lookInterval);
        }
    });

    attempt->entered = attempt->lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (watching);
        // Set under the watcher's mutex, so the watcher cannot test done, miss the notify and
        // sleep a full interval.
        done = true;
    }

    settled.notify_one();
    watcher.join();

    bool moved = false;

    {
        const std::lock_guard<std::mutex> guard (record.lock);
        record.attempts.erase (attempt.get());
        moved = attempt->moved;
        record.changed.notify_all();
    }

    // Entered wins even if a move or the deadline came after; then moved over ended, e.g. an abort
    // from whileNoneWaits gives messageThreadMoved.
    if (attempt->entered)
        result = Outcome::held;
    else if (moved)
        result = Outcome::messageThreadMoved;
    else
        result = ended ? Outcome::messageThreadEnded : Outcome::timedOut;
}

MessageLock::~MessageLock()
{
    if (attempt->entered)
        attempt->lock.exit();
}
