/*
 * An empty tick box for the Enable switch, leaving only its click area.
 */
#include "CustomLookAndFeel_BypassBtn.h"

void CustomLookAndFeel_BypassBtn::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool,
                                               bool, bool)
{
}
