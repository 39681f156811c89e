/*
 * Draws no tick box, so the window's painted lamp is the switch's only look.
 */
#include "CustomLookAndFeel_LampSwitch.h"

void CustomLookAndFeel_LampSwitch::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool,
                                                bool, bool)
{
}
