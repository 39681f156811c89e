// Generates the editor's artwork:
//
//     sarnith_artwork <output directory> [--preview <file.png>]
//
// writes background.png, knob_strip.png, enable_lamp.png and beat_lamp.png
// into the directory. The optional preview shows the window as the editor
// composes it (both lamps lit, knob at 0.7) for judging the look.

#include <juce_graphics/juce_graphics.h>

#include "ArtworkPalette.h"
#include "KnobGeometry.h"
#include "KnobPainter.h"
#include "LampPainter.h"
#include "PanelPainter.h"
#include "PngFileWriter.h"
#include "WindowLayout.h"

namespace
{
    // The four rendered images, made once in main and read by both writeAll and composePreview, so
    // the preview shows exactly the pixels that were written to disk.
    struct Artwork
    {
        juce::Image background, knobStrip, enableLamp, beatLamp;
    };

    // Each lit lamp image is sized to its WindowLayout area, so it can be drawn at that area's
    // top-left corner with no scaling.
    Artwork renderArtwork()
    {
        const LampPainter enable ("ENABLE", ArtworkPalette::amber(), ArtworkPalette::amberHot());
        const LampPainter beat ("BEAT", ArtworkPalette::cyan(), ArtworkPalette::cyanHot());
        const auto enableArea = WindowLayout::enableLamp();
        const auto beatArea = WindowLayout::beatLamp();

        const KnobPainter knob;

        return { PanelPainter (knob, enable, beat).render(),
                 knob.renderStrip(),
                 enable.renderLit (enableArea.getWidth(), enableArea.getHeight()),
                 beat.renderLit (beatArea.getWidth(), beatArea.getHeight()) };
    }

    juce::Image composePreview (const Artwork& art, float knobPosition)
    {
        // Mirrors the editor: background, lit lamps, then the knob frame and
        // its value text as the slider's look-and-feel draws them.
        constexpr auto frameSize = KnobGeometry::frameSize;
        // The strip has frames 0 to 64, so the position is scaled by 64 and truncated: 0.7 gives
        // 44.8, which becomes frame 44.
        const auto frameIndex = (int) (knobPosition * 64.0f);
        const auto knob = WindowLayout::knob();

        // Drawing order matters: the opaque background first, then the lamps, then the knob frame,
        // whose transparent surround lets the background show through.
        juce::Image preview (juce::Image::RGB, WindowLayout::width, WindowLayout::height, true);
        juce::Graphics g (preview);
        g.drawImageAt (art.background, 0, 0);
        g.drawImageAt (art.enableLamp, WindowLayout::enableLamp().getX(), WindowLayout::enableLamp().getY());
        g.drawImageAt (art.beatLamp, WindowLayout::beatLamp().getX(), WindowLayout::beatLamp().getY());
        // The source rectangle picks one frame out of the vertical strip; frame 44 starts at row
        // 44 × 264 = 11616.
        g.drawImage (art.knobStrip, knob.getX(), knob.getY(), frameSize, frameSize,
                     0, frameIndex * frameSize, frameSize, frameSize);

        g.setFont (20.0f);
        g.setColour (juce::Colour (0xfff5f5f5));
        // The rectangle is (110, 234, 50, 10) in frame coordinates, the spot KnobGeometry reserves
        // for the readout, shifted by the knob's window position. The percentage is truncated, not
        // rounded.
        g.drawText (juce::String ((int) (knobPosition * 100.0f)) + " %",
                    juce::Rectangle<float> (110.0f, (float) frameSize - 30.0f, 50.0f, 10.0f)
                        + knob.getPosition().toFloat(),
                    juce::Justification::centredRight, true);
        return preview;
    }

    bool writeAll (const Artwork& art, const PngFileWriter& writer)
    {
        // The && chain stops at the first failed write, so later files are not attempted and main
        // reports one error for the whole set.
        return writer.write (art.background, "background.png")
               && writer.write (art.knobStrip, "knob_strip.png")
               && writer.write (art.enableLamp, "enable_lamp.png")
               && writer.write (art.beatLamp, "beat_lamp.png");
    }

    // Returns the exit status so callers can write `return fail (...)` straight from main.
    int fail (const juce::String& message)
    {
        std::cerr << message << std::endl;
        return 1;
    }
}

int main (int argc, char* argv[])
{
    // Skips argv[0], the program name, so args[0] is the output directory.
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.isEmpty())
        return fail ("usage: sarnith_artwork <output directory> [--preview <file.png>]");

    // A relative argument is resolved against the current working directory.
    const juce::File outputDirectory (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));

    // createDirectory also succeeds when the directory already exists, so rerunning into the same
    // directory overwrites the files.
    if (! outputDirectory.createDirectory())
        return fail ("cannot create " + outputDirectory.getFullPathName());

    const auto art = renderArtwork();

    if (! writeAll (art, PngFileWriter (outputDirectory)))
        return fail ("cannot write the artwork to " + outputDirectory.getFullPathName());

    // A result of 0 would mean "--preview" took the place of the directory argument. The check
    // below therefore requires it to come after the directory and to be followed by a file name.
    // Otherwise the preview is skipped without an error.
    const auto previewFlag = args.indexOf ("--preview");

    if (previewFlag > 0 && previewFlag + 1 < args.size())
    {
        const juce::File previewFile (juce::File::getCurrentWorkingDirectory().getChildFile (args[previewFlag + 1]));

        // The preview is written only after all four artwork files, so a failure here still leaves
        // the artwork in place.
        if (! PngFileWriter (previewFile.getParentDirectory()).write (composePreview (art, 0.7f), previewFile.getFileName()))
            return fail ("cannot write " + previewFile.getFullPathName());
    }

    return 0;
}
