#include "JuceMessages.h"

#include <juce_events/juce_events.h>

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
