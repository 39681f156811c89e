#include "JuceEditorBounds.h"

#include "SarnithAudioProcessorEditor.h"

std::pair<int, int> JuceEditorBounds::atScale (float scale)
{
    // The wrapper scales the editor with a transform and reports the smallest
    // whole-pixel area that holds it.
    const juce::Rectangle<int> unscaled { SarnithAudioProcessorEditor::windowWidth,
                                          SarnithAudioProcessorEditor::windowHeight };
    const auto scaled = unscaled.transformedBy (juce::AffineTransform::scale (scale));
    return { scaled.getWidth(), scaled.getHeight() };
}
