/*
 * Renders the knob as a vertical film strip of 65 square 264 px frames, each drawn by renderFrame
 * at evenly spaced positions from 0 to 1. A frame is painted in a fixed order: value arc, skirt
 * with rotating ridges, chamfer and cap, pointer, then the readout window. The cap image and the
 * drop shadow do not depend on position, so the constructor renders each once and every frame
 * reuses them. paintUnderlay draws the fixed groove and the shadow separately, in frame
 * coordinates, so another painter can place them beneath where a strip frame will sit.
 */
#include "KnobPainter.h"

#include <cmath>

#include "ArtworkPalette.h"
#include "KnobGeometry.h"
#include "SoftGlow.h"

namespace
{
    // Ridges are spaced 2π/16 apart, so the pattern repeats every 22.5° of travel.
    constexpr int knurlCount = 16;
    constexpr float trackWidth = 5.0f;

    // Returns the bounding square of a circle, for fillEllipse and drawEllipse.
    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    }

    juce::Path arc (juce::Point<float> centre, float radius, float fromAngle, float toAngle)
    {
        juce::Path path;
        // Angles follow JUCE's convention, clockwise from 12 o'clock, the same one
        // getPointOnCircumference uses. The travel from -0.75π to 0.75π therefore runs from 7:30
        // to 4:30 and leaves a gap at the bottom.
        path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
        return path;
    }

    void strokeRound (juce::Graphics& g, const juce::Path& path, float width,
                      const juce::AffineTransform& transform = {})
    {
        // Rounded caps make even a very short arc or segment end in a round dot.
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      transform);
    }
}

KnobPainter::KnobPainter()
    : dropShadow (renderDropShadow()), cap (renderCap())
{
}

juce::Image KnobPainter::renderStrip() const
{
    constexpr auto size = KnobGeometry::frameSize;
    constexpr auto lastFrame = KnobGeometry::frameCount - 1;

    // Frames are stacked top to bottom, so the strip is 264 px wide and 264 × 65 = 17160 px tall.
    juce::Image strip (juce::Image::ARGB, size, size * KnobGeometry::frameCount, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame <= lastFrame; ++frame)
        g.drawImageAt (renderFrame ((float) frame / (float) lastFrame), 0, frame * size);

    return strip;
}

juce::Image KnobPainter::renderFrame (float position) const
{
    constexpr auto size = KnobGeometry::frameSize;
    const auto angle = KnobGeometry::angleFor (position);

    juce::Image frame (juce::Image::ARGB, size, size, true);
    juce::Graphics g (frame);

    // The arc at radius 103 lies outside the 80 px skirt, so the skirt does not cover it. The cap
    // must follow the skirt and the pointer must follow the cap, or each would be hidden. The
    // readout window comes last so nothing paints over it.
    paintValueArc (g, angle);
    paintSkirt (g, angle);
    paintCap (g);
    paintPointer (g, angle);
    paintReadoutWindow (g);
    return frame;
}

void KnobPainter::paintUnderlay (juce::Graphics& g, juce::Point<int> frameOrigin) const
{
    // ScopedSaveState restores the caller's origin when this function returns.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (frameOrigin);
    paintTrack (g);
    g.drawImageAt (dropShadow, 0, 0);
}

juce::Point<float> KnobPainter::centre()
{
    return { KnobGeometry::centre, KnobGeometry::centre };
}

// A black disc 1 px larger than the skirt, moved 7 px down, blurred by SoftGlow to read as a
// shadow under the knob.
juce::Image KnobPainter::renderDropShadow()
{
    constexpr auto size = KnobGeometry::frameSize;
    juce::Image shape (juce::Image::ARGB, size, size, true);
    {
        // The inner block ends the Graphics context before the image is passed to the blur.
        juce::Graphics g (shape);
        g.setColour (juce::Colours::black.withAlpha (0.85f));
        g.fillEllipse (circle (centre().translated (0.0f, 7.0f), KnobGeometry::skirtRadius + 1.0f));
    }
    return SoftGlow (5.0f).blurred (shape);
}

juce::Image KnobPainter::renderCap()
{
    // Spun metal has no gradient JUCE can express, so it is shaded per pixel.
    // The pattern is symmetric about the axis, so it does not turn with the
    // knob and can be shared by every frame.
    constexpr auto radius = KnobGeometry::capRadius;
    // For radius 63 this gives 126 + 2 = 128 px, with the middle at 64, one spare pixel on each
    // side for the soft edge.
    const auto size = (int) std::ceil (2.0f * radius) + 2;
    const auto middle = 0.5f * (float) size;

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto dx = (float) x + 0.5f - middle;
            const auto dy = (float) y + 0.5f - middle;
            // Distances are taken from pixel centres. Coverage is 1 up to 62.5 px from the middle
            // and fades to 0 at 63.5 px, giving a one-pixel antialiased rim.
            const auto coverage = juce::jlimit (0.0f, 1.0f, radius + 0.5f - std::hypot (dx, dy));
            pixels.setPixelColour (x, y, spunMetalAt (dx, dy).withAlpha (coverage));
        }
    }

    return image;
}

juce::Colour KnobPainter::spunMetalAt (float dx, float dy)
{
    // r runs from 0 at the centre to 1 at the cap edge. theta uses image axes, with y growing
    // downward.
    const auto r = std::hypot (dx, dy) / KnobGeometry::capRadius;
    const auto theta = std::atan2 (dy, dx);

    // Two broad reflections of a light above-left. Lathe rings would look
    // richer but cost every frame of the strip several kilobytes.
    const auto sheen = std::pow (0.5f + 0.5f * std::cos (2.0f * (theta + 2.3f)), 3.0f);
    // The cos(2·…) term has two peaks, half a turn apart. They fall at theta = -2.3, which is up
    // and to the left, and at the opposite point. Cubing narrows them. At the rim, level ranges
    // from about 0.065 between the peaks to 0.205 on a peak.
    const auto edgeFalloff = 0.05f * r * r;
    const auto level = 0.115f + 0.14f * sheen * (0.35f + 0.65f * r) - edgeFalloff;

    // Slightly raising green and more so blue gives the grey a cool cast.
    return juce::Colour::fromFloatRGBA (level, level * 1.02f, level * 1.07f, 1.0f);
}

void KnobPainter::paintTrack (juce::Graphics& g) const
{
    const auto track = arc (centre(), KnobGeometry::arcRadius, KnobGeometry::startAngle, KnobGeometry::endAngle);

    // A lighter stroke 1 px wider and 1 px lower goes down first. The groove then covers most of
    // it, leaving only a faint lip along the bottom edge.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    strokeRound (g, track, trackWidth + 1.0f, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (ArtworkPalette::groove());
    strokeRound (g, track, trackWidth);
}

void KnobPainter::paintValueArc (juce::Graphics& g, float angle) const
{
    // Even at zero a short lit stub marks where the travel starts.
    const auto from = KnobGeometry::startAngle;
    // At position 0 the angle equals the start angle and the arc would be empty. The 0.02 rad
    // minimum (about 2 px at radius 103) plus the round caps leaves a visible dot.
    const auto to = juce::jmax (angle, from + 0.02f);
    const auto lit = arc (centre(), KnobGeometry::arcRadius, from, to);
    const auto amber = ArtworkPalette::amber();

    // Three passes, widest first: an 11 px faint glow, a 4 px amber core, then a 1.5 px hot centre
    // line.
    g.setColour (amber.withAlpha (0.2f));
    strokeRound (g, lit, 11.0f);
    g.setColour (amber);
    strokeRound (g, lit, trackWidth - 1.0f);
    g.setColour (ArtworkPalette::amberHot().withAlpha (0.8f));
    strokeRound (g, lit, 1.5f);
}

void KnobPainter::paintSkirt (juce::Graphics& g, float angle) const
{
    const auto c = centre();
    constexpr auto radius = KnobGeometry::skirtRadius;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3f45), c.x, c.y - radius,
                                             juce::Colour (0xff0f1012), c.x, c.y + radius, false));
    g.fillEllipse (circle (c, radius));

    // Grip ridges turn with the knob, which is what makes the motion read.
    for (int i = 0; i < knurlCount; ++i)
    {
        // Adding the knob's angle turns every ridge with the pointer. Each ridge runs from just
        // outside the cap (radius 67) to just inside the skirt edge (78.5).
        const auto a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) knurlCount;
        const auto outer = c.getPointOnCircumference (radius - 1.5f, a);
        const auto inner = c.getPointOnCircumference (KnobGeometry::capRadius + 4.0f, a);
        // Peaks at a = -0.6, up and to the left, so the highlight alpha runs from 0.03 on ridges
        // facing away from the light to 0.10 on ridges facing it.
        const auto facingLight = 0.5f + 0.5f * std::cos (a + 0.6f);

        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine ({ inner, outer }, 1.6f);
        g.setColour (juce::Colours::white.withAlpha (0.03f + 0.07f * facingLight));
        // The highlight is drawn 1 px above the dark line, so each ridge shows a lit upper edge.
        g.drawLine ({ inner.translated (0.0f, -1.0f), outer.translated (0.0f, -1.0f) }, 0.8f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (circle (c, radius - 0.5f), 1.0f);
}

void KnobPainter::paintCap (juce::Graphics& g) const
{
    const auto c = centre();
    constexpr auto radius = KnobGeometry::capRadius;

    // Chamfer between skirt and cap: bright on top, dark below.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a9098), c.x, c.y - radius,
                                             juce::Colour (0xff101113), c.x, c.y + radius, false));
    // A disc 2.5 px larger than the cap; the cap drawn over it leaves a 2.5 px bevelled ring.
    g.fillEllipse (circle (c, radius + 2.5f));

    // The 128 px cap lands at 132 − 64 = 68, so its middle sits exactly on the knob centre.
    g.drawImageAt (cap, juce::roundToInt (c.x - 0.5f * (float) cap.getWidth()),
                   juce::roundToInt (c.y - 0.5f * (float) cap.getHeight()));
}

void KnobPainter::paintPointer (juce::Graphics& g, float angle) const
{
    const auto c = centre();
    // The pointer spans radius 33 to 56, inside the cap.
    const auto inner = c.getPointOnCircumference (KnobGeometry::capRadius - 30.0f, angle);
    const auto outer = c.getPointOnCircumference (KnobGeometry::capRadius - 7.0f, angle);

    juce::Path pointer;
    pointer.addLineSegment ({ inner, outer }, 0.0f);

    // Stroke order: a dark 7 px shadow, a wider faint amber 9 px glow, a 4 px amber core and a 1.5
    // px hot line on top.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    strokeRound (g, pointer, 7.0f);
    g.setColour (ArtworkPalette::amber().withAlpha (0.25f));
    strokeRound (g, pointer, 9.0f);
    g.setColour (ArtworkPalette::amber());
    strokeRound (g, pointer, 4.0f);
    g.setColour (ArtworkPalette::amberHot());
    strokeRound (g, pointer, 1.5f);
}

void KnobPainter::paintReadoutWindow (juce::Graphics& g) const
{
    const auto window = KnobGeometry::readoutWindow();

    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // A faint light copy 1 px lower shows beneath the black base as a lower lip, so the window
    // looks recessed.
    g.fillRoundedRectangle (window.translated (0.0f, 1.0f), 5.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (window, 5.0f);

    // The gradient fill is inset 1 px, so the black base shows as a thin rim around it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff030304), 0.0f, window.getY(),
                                             ArtworkPalette::readoutGlass().brighter (0.15f), 0.0f, window.getBottom(), false));
    g.fillRoundedRectangle (window.reduced (1.0f), 4.0f);
}
