#include "JuceMessageThread.h"

#include <juce_events/juce_events.h>

bool isJuceMessageThread() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
   #else
    // Elsewhere the message thread is the host's own GUI thread, whose calls
    // wait their turn like any other.
    return false;
   #endif
}
