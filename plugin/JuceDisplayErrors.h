/*
    Keeps the X errors of JUCE's own display connection inside the plug-in.
*/

#pragma once

class JuceDisplayErrors
{
public:
    /** JUCE's windows fail at their requests once a host has destroyed the window
        the editor is embedded in, and Xlib reports such errors to the process's
        handler: the host's, or Xlib's default, which ends the process. After this
        call they end at JUCE's connection for as long as it is open. Call it after
        JUCE's entry point has returned; it waits for JUCE's message thread. */
    static void keepFromHost();

    JuceDisplayErrors() = delete;
};
