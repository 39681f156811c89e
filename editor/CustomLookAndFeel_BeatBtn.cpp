/*
 * An empty tick box for the Beat switch, leaving only its click area.
 */
#include "CustomLookAndFeel_BeatBtn.h"

void CustomLookAndFeel_BeatBtn::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool,
                                             bool, bool)
{
}
