#include "JuceMessages.h"

#include "MessageLock.h"

#include <juce_events/juce_events.h>

#include <atomic>

#if JUCE_WINDOWS
#include <windows.h>
#include <ole2.h>

namespace juce
{
    // JUCE's hidden message window, which the message thread owns.
    extern HWND juce_messageWindowHandle;
}
#endif

namespace
{
    std::atomic<unsigned> moves { 0 };

#if JUCE_WINDOWS
    // Where JUCE's hidden window delivers its messages. Noted while the window
    // is alive: a window whose thread has ended can no longer be asked.
    std::atomic<WNDPROC> messageWindowProcedure { nullptr };

    // JUCE's hidden window dispatches its queue when sent this (JUCE's own
    // number for it, which it does not publish).
    constexpr UINT dispatchQueuedMessages = WM_USER + 123;

    /** Runs here what JUCE had queued for the previous message thread; JUCE's
        move deletes that queue with everything in it, and an async update
        whose message is lost never comes again. */
    void deliverMessagesQueuedFor (HWND previousWindow)
    {
        if (auto* procedure = messageWindowProcedure.load())
            CallWindowProcW (procedure, previousWindow, dispatchQueuedMessages, 0, 0);
    }
#endif
}

bool JuceMessages::isJuceThread() noexcept
{
    return juce::Thread::getCurrentThread() != nullptr;
}

bool JuceMessages::isMessageThread() noexcept
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

void JuceMessages::callWithMessagesLocked (const std::function<void()>& work)
{
    const juce::MessageManagerLock locked;
    work();
}

unsigned JuceMessages::messageThreadMoves() noexcept
{
    return moves.load();
}

#if JUCE_WINDOWS

bool JuceMessages::messageThreadHasEnded() noexcept
{
    // A thread's windows end with it.
    auto* window = juce::juce_messageWindowHandle;
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr && window != nullptr && ! IsWindow (window);
}

void* JuceMessages::messageWindow() noexcept
{
    return juce::juce_messageWindowHandle;
}

void JuceMessages::rememberMessageWindow() noexcept
{
    if (auto* window = juce::juce_messageWindowHandle; window != nullptr && IsWindow (window))
        messageWindowProcedure = reinterpret_cast<WNDPROC> (GetWindowLongPtrW (window, GWLP_WNDPROC));
}

void JuceMessages::lendOleInitialisationForShutdown()
{
    // An apartment of the other kind refuses OLE; JUCE's OleUninitialize then
    // ends one COM initialisation, so that is what is lent.
    if (FAILED (OleInitialize (nullptr)))
        CoInitializeEx (nullptr, COINIT_MULTITHREADED);
}

void JuceMessages::moveMessageThreadHere()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    MessageLock::whileNoneWaits ([messageManager] {
        deliverMessagesQueuedFor (juce::juce_messageWindowHandle);

        // JUCE's move ends an OLE initialisation on this thread before it makes
        // its own: the host's GUI thread keeps the one it had.
        lendOleInitialisationForShutdown();
        messageManager->setCurrentThreadAsMessageThread();
        ++moves;
    });

    rememberMessageWindow();
}

#else

bool JuceMessages::messageThreadHasEnded() noexcept
{
    return false;
}
void* JuceMessages::messageWindow() noexcept { return nullptr; }
void JuceMessages::rememberMessageWindow() noexcept {}
void JuceMessages::lendOleInitialisationForShutdown() {}
void JuceMessages::moveMessageThreadHere() {}

#endif
