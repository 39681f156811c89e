/*
 * Saves an image as a PNG in a fixed directory. `write` returns false when an old file cannot be
 * deleted or the stream cannot open, and otherwise returns what the PNG encoder reports.
 */
#include "PngFileWriter.h"

PngFileWriter::PngFileWriter (const juce::File& outputDirectory)
    : directory (outputDirectory)
{
}

bool PngFileWriter::write (const juce::Image& image, const juce::String& fileName) const
{
    const auto file = directory.getChildFile (fileName);

    // Replace rather than append: FileOutputStream keeps existing contents.
    if (file.existsAsFile() && ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}
