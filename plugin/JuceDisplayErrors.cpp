#include "JuceDisplayErrors.h"
#include "ConnectionErrorFilter.h"

// JUCE's X11 declarations, for its window system's connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

void JuceDisplayErrors::keepFromHost()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE opens its connection, and probes MIT-SHM under an error handler of
    // its own, in its entry point; no later code of JUCE's in a plug-in expects
    // an X error to reach a handler. Without a connection there is nothing to do,
    // and none is to be opened here.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr)
        return;

    // Between host calls JUCE's message thread reads the connection.
    const juce::MessageManagerLock messageThreadHeld;

    if (messageThreadHeld.lockWasGained())
        ConnectionErrorFilter::install (windowSystem->getDisplay());
#endif
}
