/*
 * Builds the opaque window background image by layering painting steps onto a brushed-metal base.
 * `render` fixes the order: each step paints over the ones before, the lamps and knob underlay
 * come from the painters held by reference, and the frame bevel goes last so it sits on top. All
 * geometry comes from `WindowLayout` and `KnobGeometry`, so the artwork lines up with where the
 * editor places its controls. The metal texture comes from a fixed-seed random sequence, so the
 * output is the same on every run.
 */
#include "PanelPainter.h"

#include <cmath>

#include "ArtworkPalette.h"
#include "KnobGeometry.h"
#include "WindowLayout.h"

namespace
{
    // Radius of the recessed dish behind the knob: a 252 px wide circle centred on the knob.
    constexpr float seatRadius = 126.0f;
    // Intervals on the scale, so steps 0 to 10 give 11 ticks, with the majors at 0, 5 and 10.
    constexpr int scaleSteps = 10;
    constexpr float lowerGrooveY = 426.0f;
    constexpr float footerGrooveY = 530.0f;

    // Frequency span of the response sketch, in octaves around 1 kHz.
    constexpr float sketchLowOctave = -4.0f;
    // From -4 to 4.3 octaves around 1 kHz is about 62.5 Hz to 19.7 kHz, spread over the plot
    // width.
    constexpr float sketchHighOctave = 4.3f;

    // Fixed seed: regenerating the artwork must not churn the committed PNGs.
    constexpr juce::int64 textureSeed = 0x5a12e7;
}

// Only references are kept, so the knob and lamp painters must outlive this object.
PanelPainter::PanelPainter (const KnobPainter& knobPainter, const LampPainter& enableLamp, const LampPainter& beatLamp)
    : knob (knobPainter), enable (enableLamp), beat (beatLamp)
{
}

juce::Image PanelPainter::render() const
{
    // Image::RGB makes the PNG writer emit an opaque file without alpha.
    juce::Image image (juce::Image::RGB, WindowLayout::width, WindowLayout::height, false);
    // The image is not cleared, which is harmless because the full-size metal drawn next covers
    // every pixel.
    juce::Graphics g (image);

    g.drawImageAt (renderBrushedMetal(), 0, 0);
    paintLighting (g);
    paintGroove (g, lowerGrooveY);
    paintTitle (g);
    paintKnobSeat (g);
    paintScale (g);
    knob.paintUnderlay (g, WindowLayout::knob().getPosition());
    paintKnobCaptions (g);
    paintResponseSketch (g);
    paintFooter (g);
    enable.paintUnlit (g, WindowLayout::enableLamp());
    beat.paintUnlit (g, WindowLayout::beatLamp());
    paintFrameBevel (g);
    return image;
}

juce::Image PanelPainter::renderBrushedMetal()
{
    // Horizontal brushing: each row drifts slowly along x, and rows differ a
    // little from each other. Kept faint so the file stays small.
    constexpr auto w = WindowLayout::width;
    constexpr auto h = WindowLayout::height;

    juce::Image image (juce::Image::RGB, w, h, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    juce::Random random (textureSeed);

    const auto top = ArtworkPalette::panelTop();
    const auto bottom = ArtworkPalette::panelBottom();

    for (int y = 0; y < h; ++y)
    {
        // y / (h - 1) runs from 0 on the top row to exactly 1 on row 579, so both palette ends are
        // reached.
        const auto base = top.interpolatedWith (bottom, (float) y / (float) (h - 1));
        const auto rowShift = (random.nextFloat() - 0.5f) * 0.018f;
        auto drift = 0.0f;

        for (int x = 0; x < w; ++x)
        {
            // An exponential moving average of noise: each new draw moves the drift only 7 %,
            // which gives slow streaks along x instead of per-pixel grain.
            drift = 0.93f * drift + 0.07f * (random.nextFloat() - 0.5f);
            const auto lift = rowShift + 0.09f * drift;
            pixels.setPixelColour (x, y, lift >= 0.0f ? base.brighter (lift * 2.0f) : base.darker (-lift * 2.0f));
        }
    }

    return image;
}

juce::Point<float> PanelPainter::knobCentre()
{
    return WindowLayout::knob().getPosition().toFloat() + juce::Point<float> (KnobGeometry::centre, KnobGeometry::centre);
}

juce::Font PanelPainter::labelFont (float height, float kerning)
{
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
    font.setExtraKerningFactor (kerning);
    return font;
}

// Both gradients are radial. The vignette, centred at (180, 261) with its edge about 334 px away
// at (0, -20), stays clear up to the 0.6 stop near 200 px and then darkens towards 0.45 alpha. The
// bottom corners lie about 366 px away and get the full 0.45.
void PanelPainter::paintLighting (juce::Graphics& g) const
{
    constexpr auto w = (float) WindowLayout::width;
    constexpr auto h = (float) WindowLayout::height;

    // A soft key light from above and darker corners give the panel depth.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), w * 0.5f, -40.0f,
                                             juce::Colours::white.withAlpha (0.0f), w * 0.5f, h * 0.55f, true));
    g.fillAll();

    juce::ColourGradient vignette (juce::Colours::black.withAlpha (0.0f), w * 0.5f, h * 0.45f,
                                   juce::Colours::black.withAlpha (0.45f), 0.0f, -20.0f, true);
    vignette.addColour (0.6, juce::Colours::black.withAlpha (0.0f));
    g.setGradientFill (vignette);
    g.fillAll();
}

// A one-pixel black outline, then faint highlight columns just inside on the top, left and right.
// The bottom has no highlight, so the edge reads as lit from above.
void PanelPainter::paintFrameBevel (juce::Graphics& g) const
{
    const auto bounds = juce::Rectangle<float> ((float) WindowLayout::width, (float) WindowLayout::height);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRect (bounds, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.fillRect (bounds.reduced (1.0f).removeFromTop (1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRect (bounds.reduced (1.0f).removeFromLeft (1.0f));
    g.fillRect (bounds.reduced (1.0f).removeFromRight (1.0f));
}

// A dark line with a faint light line directly below reads as a cut groove. It spans x 18 to 342
// on the 360 px panel.
void PanelPainter::paintGroove (juce::Graphics& g, float y) const
{
    const auto left = 18.0f;
    const auto right = (float) WindowLayout::width - 18.0f;

    g.setColour (ArtworkPalette::groove().withAlpha (0.9f));
    g.fillRect (juce::Rectangle<float> (left, y, right - left, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (juce::Rectangle<float> (left, y + 1.0f, right - left, 1.0f));
}

// Name and maker text are stacked inside the logo rectangle. The name takes its top 37 px (y 53 to
// 90), and the maker line takes y 91 to 104 of the 53 px tall box. The name first gets a dark copy
// 1.5 px lower as its shadow, then a vertical gradient fill.
void PanelPainter::paintTitle (juce::Graphics& g) const
{
    const auto logo = WindowLayout::logo().toFloat();
    const auto nameArea = logo.withHeight (37.0f);
    const auto makerArea = logo.withTrimmedTop (38.0f).withHeight (13.0f);

    g.setFont (labelFont (38.0f, 0.02f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawText ("Sarnith", nameArea.translated (0.0f, 1.5f), juce::Justification::centred, false);
    g.setGradientFill (juce::ColourGradient (ArtworkPalette::titleText(), 0.0f, nameArea.getY() + 6.0f,
                                             juce::Colour (0xffa9adb4), 0.0f, nameArea.getBottom() - 4.0f, false));
    g.drawText ("Sarnith", nameArea, juce::Justification::centred, false);

    g.setFont (labelFont (10.0f, 0.38f));
    paintEngravedText (g, "VELBO-AUDIO", makerArea, juce::Justification::centred, ArtworkPalette::amber().withMultipliedBrightness (0.8f));
}

// The fill darkens the top of the dish more than the bottom. The rim stroke fades from dark at the
// top to a light catch at the bottom.
void PanelPainter::paintKnobSeat (juce::Graphics& g) const
{
    // A shallow dish pressed into the panel: shaded like a recess (dark at the
    // top, catching light at the bottom rim).
    const auto c = knobCentre();
    const auto seat = juce::Rectangle<float> (2.0f * seatRadius, 2.0f * seatRadius).withCentre (c);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), c.x, seat.getY(),
                                             juce::Colours::black.withAlpha (0.12f), c.x, seat.getBottom(), false));
    g.fillEllipse (seat);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), c.x, seat.getY(),
                                             juce::Colours::white.withAlpha (0.12f), c.x, seat.getBottom(), false));
    g.drawEllipse (seat, 1.2f);
}

void PanelPainter::paintScale (juce::Graphics& g) const
{
    const auto c = knobCentre();

    for (int step = 0; step <= scaleSteps; ++step)
    {
        const auto position = (float) step / (float) scaleSteps;
        const auto angle = KnobGeometry::angleFor (position);
        const auto major = step % 5 == 0;
        // Major ticks start 2 px further in and are drawn thicker, so they stand out from the
        // minor ticks. Each tick first gets a shadow copy 1 px lower.
        const auto inner = c.getPointOnCircumference (KnobGeometry::scaleInnerRadius - (major ? 2.0f : 0.0f), angle);
        const auto outer = c.getPointOnCircumference (KnobGeometry::scaleOuterRadius, angle);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine ({ inner.translated (0.0f, 1.0f), outer.translated (0.0f, 1.0f) }, major ? 2.0f : 1.4f);
        g.setColour (major ? ArtworkPalette::engravedText() : ArtworkPalette::dimText());
        g.drawLine ({ inner, outer }, major ? 2.0f : 1.4f);
    }
}

void PanelPainter::paintKnobCaptions (juce::Graphics& g) const
{
    const auto c = knobCentre();
    // Placing the end labels 0.22 rad beyond the scale's end angle, mirrored for the minimum,
    // keeps them clear of the last ticks.
    const auto labelAngle = KnobGeometry::endAngle + 0.22f;
    const auto minimum = c.getPointOnCircumference (KnobGeometry::arcRadius + 6.0f, -labelAngle);
    const auto maximum = c.getPointOnCircumference (KnobGeometry::arcRadius + 6.0f, labelAngle);

    g.setFont (labelFont (11.0f, 0.05f));
    paintEngravedText (g, "0", juce::Rectangle<float> (30.0f, 14.0f).withCentre (minimum),
                       juce::Justification::centred, ArtworkPalette::dimText());
    paintEngravedText (g, "100", juce::Rectangle<float> (30.0f, 14.0f).withCentre (maximum),
                       juce::Justification::centred, ArtworkPalette::dimText());

    g.setFont (labelFont (12.0f, 0.3f));
    paintEngravedText (g, "AMOUNT", juce::Rectangle<float> (120.0f, 14.0f).withCentre ({ c.x, c.y + 140.0f }),
                       juce::Justification::centred, ArtworkPalette::engravedText());
}

// Sum of a wide Gaussian peak at log2(1.848) ≈ 0.886 octaves (width 1.1) and a narrow dip of depth
// 0.55 at log2(1.187) ≈ 0.247 octaves (width 0.22). At 0.886 the result is about 1.0. At 0.247 it
// is about 0.714 - 0.55 ≈ 0.16. Far from both it tends to 0.
float PanelPainter::sketchResponse (float octavesFromOneKilohertz)
{
    // Not a measurement: the shape of what the effect does on a hit, a broad
    // lift around 1.8 kHz with a narrow dip near 1.2 kHz, for the eye only.
    const auto boost = (octavesFromOneKilohertz - std::log2 (1.848f)) / 1.1f;
    const auto cut = (octavesFromOneKilohertz - std::log2 (1.187f)) / 0.22f;
    return std::exp (-boost * boost) - 0.55f * std::exp (-cut * cut);
}

void PanelPainter::paintResponseSketch (juce::Graphics& g) const
{
    // Example: the beat lamp's right edge is 101, so the screen is at x 125, y 443, 209 px wide
    // and 52 px tall. Its plot area, inset 8 by 9, is x 133, y 452, 193 by 34 px.
    const auto beatArea = WindowLayout::beatLamp().toFloat();
    const auto screen = juce::Rectangle<float> (beatArea.getRight() + 24.0f, beatArea.getY() + 6.0f,
                                                (float) WindowLayout::width - beatArea.getRight() - 50.0f, 52.0f);

    paintSketchScreen (g, screen);
    paintSketchCurve (g, screen.reduced (8.0f, 9.0f));
}

void PanelPainter::paintSketchScreen (juce::Graphics& g, juce::Rectangle<float> screen) const
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (screen, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (screen.translated (0.0f, 1.0f), 4.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (screen, 4.0f, 1.0f);

    // One faint line per octave.
    const auto plot = screen.reduced (8.0f, 9.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));

    for (int octave = -3; octave <= 4; ++octave)
    {
        const auto x = juce::jmap ((float) octave, sketchLowOctave, sketchHighOctave, plot.getX(), plot.getRight());
        g.fillRect (juce::Rectangle<float> (x, screen.getY() + 3.0f, 1.0f, screen.getHeight() - 6.0f));
    }
}

void PanelPainter::paintSketchCurve (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    // The zero line sits 62 % down the plot, leaving room for the dip below it. A response of 1
    // rises 0.58 of the height, so with a 34 px plot the peak reaches about y 453.4, just inside
    // the top at 452.
    const auto zeroY = plot.getY() + 0.62f * plot.getHeight();
    const auto pointAt = [&] (float x) {
        const auto octave = juce::jmap (x, plot.getX(), plot.getRight(), sketchLowOctave, sketchHighOctave);
        return juce::Point<float> (x, zeroY - sketchResponse (octave) * 0.58f * plot.getHeight());
    };

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (juce::Rectangle<float> (plot.getX(), zeroY, plot.getWidth(), 1.0f));

    juce::Path curve;
    // The curve is sampled once per pixel column from the plot's left to its right edge.
    curve.startNewSubPath (pointAt (plot.getX()));

    for (auto x = plot.getX() + 1.0f; x <= plot.getRight(); x += 1.0f)
        curve.lineTo (pointAt (x));

    // The fill closes a copy of the curve down to the zero line, so the area between the curve and
    // zero is tinted, while the stroke uses the open curve.
    auto area = curve;
    area.lineTo (plot.getRight(), zeroY);
    area.lineTo (plot.getX(), zeroY);
    area.closeSubPath();

    g.setColour (ArtworkPalette::amber().withAlpha (0.12f));
    g.fillPath (area);
    g.setColour (ArtworkPalette::amber().withAlpha (0.7f));
    g.strokePath (curve, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PanelPainter::paintFooter (juce::Graphics& g) const
{
    paintGroove (g, footerGrooveY);

    // The footer band runs from y 532 to the bottom of the panel at 580, so its centre, and the
    // screws, sit at y 556.
    const auto footer = juce::Rectangle<float> (0.0f, footerGrooveY + 2.0f, (float) WindowLayout::width,
                                                (float) WindowLayout::height - footerGrooveY - 2.0f);

    g.setFont (labelFont (9.5f, 0.32f));
    paintEngravedText (g, "TRANSIENT DYNAMIC EQ", footer, juce::Justification::centred, ArtworkPalette::dimText());

    paintScrew (g, { 24.0f, footer.getCentreY() });
    paintScrew (g, { (float) WindowLayout::width - 24.0f, footer.getCentreY() });
}

void PanelPainter::paintScrew (juce::Graphics& g, juce::Point<float> centre) const
{
    const auto head = juce::Rectangle<float> (11.0f, 11.0f).withCentre (centre);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (head.expanded (1.0f).translated (0.0f, 0.8f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7d828a), head.getX(), head.getY(),
                                             juce::Colour (0xff26282c), head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);

    // Hex socket, turned a little so the four screws do not look pasted.
    juce::Path socket;
    // Six sides, 2.8 px radius, rotated 0.3 rad.
    socket.addPolygon (centre, 6, 2.8f, 0.3f);
    g.setColour (juce::Colour (0xff0d0e10));
    g.fillPath (socket);
}

// The font comes from whatever the caller last set on `g`. Only the colour is set here.
void PanelPainter::paintEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                      juce::Justification justification, juce::Colour colour) const
{
    // Printed lettering with a one-pixel shadow below reads as slightly raised ink.
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}
