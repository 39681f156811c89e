/*
    The editor's size as JUCE's wrapper reports it to hosts, worked out without
    creating an editor.
*/

#pragma once

#include <utility>

class JuceEditorBounds
{
public:
    /** Width and height of the window at a content scale (positive and finite). */
    static std::pair<int, int> atScale (float scale);
};
