#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes images as PNG. An Image::RGB image becomes an opaque RGB file
// (colour type 2), an Image::ARGB image an RGBA file (colour type 6).
class PngFileWriter
{
public:
    explicit PngFileWriter (const juce::File& outputDirectory);

    bool write (const juce::Image& image, const juce::String& fileName) const;

private:
    const juce::File directory;
};
