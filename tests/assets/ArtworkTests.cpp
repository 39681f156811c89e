/*
 * Checks the PNG artwork in two ways. readHeader parses the IHDR fields straight from the file
 * bytes to test size, bit depth and colour type. loadAsset decodes each file through JUCE for the
 * pixel tests. The knob strip is frameCount frames of frameSize pixels stacked top to bottom. The
 * tests require each neighbouring pair of frames to differ visibly, a readout patch to stay opaque
 * and dark, and each lamp to mix fully transparent and fully opaque pixels.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

namespace
{
    constexpr int frameSize = 264;
    // The strip is therefore 264 wide and 264 × 65 = 17160 rows tall.
    constexpr int frameCount = 65;

    // The numbers JUCE would hide when decoding: the editor needs an opaque
    // background and alpha in the other three, so check the file itself.
    struct PngHeader
    {
        int width = 0;
        int height = 0;
        int bitDepth = 0;
        // A header that cannot be read keeps these defaults. Its zero sizes and colour type -1
        // then fail every expectHeader check.
        int colourType = -1;
    };

    juce::File assetFile (const juce::String& name)
    {
        return juce::File (SARNITH_ASSETS_DIR).getChildFile (name);
    }

    int readBigEndian (const juce::uint8* bytes)
    {
        return (int) juce::ByteOrder::bigEndianInt (bytes);
    }

    PngHeader readHeader (const juce::String& name)
    {
        juce::MemoryBlock data;

        // 26 bytes reach through the colour type at offset 25. A shorter or unloadable file gives
        // the default header.
        if (! assetFile (name).loadFileAsData (data) || data.getSize() < 26)
            return {};

        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const std::array<juce::uint8, 8> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

        if (! std::equal (signature.begin(), signature.end(), bytes) || std::memcmp (bytes + 12, "IHDR", 4) != 0)
            return {};

        // After the 8-byte signature come the first chunk's 4-byte length and its type, which must
        // be IHDR. Then come the big-endian width at 16 and height at 20, and single bytes for bit
        // depth and colour type.
        return { readBigEndian (bytes + 16), readBigEndian (bytes + 20), bytes[24], bytes[25] };
    }

    juce::Image loadAsset (const juce::String& name)
    {
        return juce::ImageFileFormat::loadFrom (assetFile (name));
    }

    int countDifferingPixels (const juce::Image& strip, int upperFrame)
    {
        // A pixel counts when a channel moves by more than a few levels: enough
        // to be seen, not rounding noise.
        constexpr int visibleStep = 24;
        const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);
        // Frame n starts at row n × frameSize. For example, upperFrame 2 compares rows from 528
        // with rows from 792.
        const auto top = upperFrame * frameSize;
        int count = 0;

        for (int y = 0; y < frameSize; ++y)
        {
            for (int x = 0; x < frameSize; ++x)
            {
                const auto a = pixels.getPixelColour (x, top + y).getARGB();
                const auto b = pixels.getPixelColour (x, top + frameSize + y).getARGB();
                bool differs = false;

                // All four 8-bit channels of the ARGB word are compared. A pixel counts once any
                // channel differs by more than 24.
                for (int shift = 0; shift < 32; shift += 8)
                    differs = differs || std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > visibleStep;

                count += differs ? 1 : 0;
            }
        }

        return count;
    }

    struct AlphaRange
    {
        int transparent = 0;
        int opaque = 0;
    };

    AlphaRange measureAlpha (const juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        AlphaRange range;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto alpha = pixels.getPixelColour (x, y).getAlpha();
                // Only alpha of exactly 0 or 255 is counted, so partly transparent edge pixels
                // fall in neither count.
                range.transparent += alpha == 0 ? 1 : 0;
                range.opaque += alpha == 255 ? 1 : 0;
            }
        }

        return range;
    }

    void expectHeader (const juce::String& name, int width, int height, int colourType)
    {
        SCOPED_TRACE (name.toStdString());
        const auto header = readHeader (name);
        EXPECT_EQ (header.width, width);
        EXPECT_EQ (header.height, height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, colourType);
    }

    void expectLampHasShape (const juce::String& name)
    {
        SCOPED_TRACE (name.toStdString());
        const auto lamp = loadAsset (name);
        // A failed ASSERT returns only from this helper, so the test still goes on to check the
        // other lamp.
        ASSERT_TRUE (lamp.isValid());

        // Transparent corners let the panel show; the opaque jewel covers the unlit one.
        const auto alpha = measureAlpha (lamp);
        EXPECT_GT (alpha.transparent, 0);
        EXPECT_GT (alpha.opaque, 0);
    }
}

TEST (Artwork, BackgroundIsOpaqueRgbOfWindowSize)
{
    // Colour type 2 is RGB with no alpha channel, which keeps the background opaque.
    expectHeader ("background.png", 360, 580, 2);
}

TEST (Artwork, KnobStripIsRgbaWithSixtyFiveFrames)
{
    expectHeader ("knob_strip.png", frameSize, frameSize * frameCount, 6);
}

TEST (Artwork, LampsAreRgbaOfTheirButtonSizes)
{
    expectHeader ("enable_lamp.png", 51, 76, 6);
    expectHeader ("beat_lamp.png", 51, 73, 6);
}

TEST (Artwork, AllImagesDecode)
{
    for (const auto* name : { "background.png", "knob_strip.png", "enable_lamp.png", "beat_lamp.png" })
        EXPECT_TRUE (loadAsset (name).isValid()) << name;
}

TEST (Artwork, EveryKnobStepChangesThePicture)
{
    const auto strip = loadAsset ("knob_strip.png");
    // The height check keeps countDifferingPixels from reading rows past the last frame.
    ASSERT_EQ (strip.getHeight(), frameSize * frameCount);

    // This gives 64 pairs, 0/1 through 63/64. Each pair needs more than 150 visibly changed
    // pixels.
    for (int frame = 0; frame + 1 < frameCount; ++frame)
        EXPECT_GT (countDifferingPixels (strip, frame), 150) << "frames " << frame << " and " << frame + 1;
}

TEST (Artwork, KnobReadoutStaysDarkForTheValueText)
{
    // The plug-in writes "NN %" in light grey over the lower middle of each
    // frame; it has to sit on an opaque dark patch to be legible.
    const auto strip = loadAsset ("knob_strip.png");
    ASSERT_TRUE (strip.isValid());
    const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        // The patch is x 110–159 by y 230–247 in each frame. ASSERT stops the test at the first
        // bad pixel instead of reporting thousands.
        for (int y = 230; y < 248; ++y)
        {
            for (int x = 110; x < 160; ++x)
            {
                const auto colour = pixels.getPixelColour (x, frame * frameSize + y);
                ASSERT_EQ (colour.getAlpha(), 255) << "frame " << frame << " at " << x << "," << y;
                ASSERT_LT (colour.getPerceivedBrightness(), 0.2f) << "frame " << frame << " at " << x << "," << y;
            }
        }
    }
}

TEST (Artwork, LampsHaveTransparentAndOpaqueParts)
{
    expectLampHasShape ("enable_lamp.png");
    expectLampHasShape ("beat_lamp.png");
}
