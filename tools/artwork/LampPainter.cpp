/*
 * Paints an indicator lamp, made of a chrome bezel, a glass jewel with a specular highlight and a
 * caption beneath. It has two states. paintUnlit draws the dark jewel and an engraved-colour
 * caption into a given area of a caller's Graphics. renderLit returns a transparent image with a
 * halo, a bright jewel and a glowing caption. Both take the jewel centre and caption band from the
 * top of their area, so a lit image drawn at the same area's origin lines up with the unlit
 * drawing. The bezel and specular code is shared by both states.
 */
#include "LampPainter.h"

#include "ArtworkPalette.h"
#include "SoftGlow.h"

namespace
{
    // With the jewel centre 27 px below the top, the 25 px halo reaches to 2 px from the top edge.
    constexpr float bezelRadius = 17.0f;
    constexpr float wellRadius = 13.5f;
    constexpr float jewelRadius = 11.0f;
    constexpr float haloRadius = 25.0f;

    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    }
}

LampPainter::LampPainter (const juce::String& captionText, juce::Colour lightColour, juce::Colour hotColour)
    : caption (captionText), light (lightColour), hot (hotColour)
{
}

void LampPainter::paintUnlit (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto bounds = area.toFloat();
    const auto centre = jewelCentre (bounds);

    paintBezel (g, centre);
    paintDarkJewel (g, centre);
    paintSpecular (g, centre);
    paintCaption (g, captionArea (bounds), ArtworkPalette::engravedText());
}

juce::Image LampPainter::renderLit (int width, int height) const
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    const auto bounds = image.getBounds().toFloat();
    const auto centre = jewelCentre (bounds);

    paintHalo (g, centre);
    paintBezel (g, centre);
    paintLitJewel (g, centre);
    paintSpecular (g, centre);
    // The glyph buffer is given the full image bounds so the blurred result can be drawn back at
    // (0, 0) without any offset.
    paintGlowingCaption (g, captionArea (bounds), image.getBounds());
    return image;
}

juce::Point<float> LampPainter::jewelCentre (juce::Rectangle<float> area)
{
    // Horizontally centred and at a fixed 27 px from the top, independent of the area's height.
    return { area.getCentreX(), area.getY() + 27.0f };
}

juce::Rectangle<float> LampPainter::captionArea (juce::Rectangle<float> area)
{
    // A 14 px band from 53 px down, below the bezel's seat shadow, which ends at 46.5 px.
    return { area.getX(), area.getY() + 53.0f, area.getWidth(), 14.0f };
}

juce::Font LampPainter::captionFont()
{
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::bold);
    font.setExtraKerningFactor (0.08f);
    return font;
}

void LampPainter::paintBezel (juce::Graphics& g, juce::Point<float> centre) const
{
    // Chrome ring: lit from above, with a dark seat where it meets the panel.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // Seat shadow: a disc 1 px larger than the bezel, moved 1.5 px down, so a dark crescent shows
    // below the ring.
    g.fillEllipse (circle (centre.translated (0.0f, 1.5f), bezelRadius + 1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8d939c), centre.x, centre.y - bezelRadius,
                                             juce::Colour (0xff1e2024), centre.x, centre.y + bezelRadius, false));
    g.fillEllipse (circle (centre, bezelRadius));

    // The well's gradient runs dark to light, the reverse of the bezel's, so it reads as a recess.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff17181b), centre.x, centre.y - wellRadius,
                                             juce::Colour (0xff5b6068), centre.x, centre.y + wellRadius, false));
    g.fillEllipse (circle (centre, wellRadius));

    g.setColour (juce::Colour (0xff050506));
    // A near-black disc 1 px larger than the jewel, left as a thin dark rim around it.
    g.fillEllipse (circle (centre, jewelRadius + 1.0f));
}

void LampPainter::paintDarkJewel (juce::Graphics& g, juce::Point<float> centre) const
{
    // The lamp's own colour is dimmed to 22 % brightness and 70 % saturation, so an unlit lamp
    // keeps a hint of its hue.
    const auto tint = light.withMultipliedBrightness (0.22f).withMultipliedSaturation (0.7f);

    // Radial gradient whose centre is 3 px left and 4 px above the jewel centre, so the glass
    // looks lit from above-left even when off.
    juce::ColourGradient glass (tint, centre.x - 3.0f, centre.y - 4.0f,
                                juce::Colour (0xff060607), centre.x, centre.y + jewelRadius, true);
    g.setGradientFill (glass);
    g.fillEllipse (circle (centre, jewelRadius));
}

void LampPainter::paintLitJewel (juce::Graphics& g, juce::Point<float> centre) const
{
    // Radial from 1 px above the centre: hot at the middle, the full light colour at 45 %, and the
    // light at 75 % brightness near the rim.
    juce::ColourGradient glass (hot, centre.x, centre.y - 1.0f,
                                light.withMultipliedBrightness (0.75f), centre.x, centre.y + jewelRadius, true);
    glass.addColour (0.45, light);
    g.setGradientFill (glass);
    g.fillEllipse (circle (centre, jewelRadius));
}

void LampPainter::paintHalo (juce::Graphics& g, juce::Point<float> centre) const
{
    // Light spilling onto the panel; it fades out before the image edge so
    // the lamp never shows a rectangular border.
    juce::ColourGradient halo (light.withAlpha (0.8f), centre.x, centre.y,
                               light.withAlpha (0.0f), centre.x, centre.y + haloRadius, true);
    halo.addColour (0.6, light.withAlpha (0.3f));
    g.setGradientFill (halo);
    g.fillEllipse (circle (centre, haloRadius));
}

void LampPainter::paintSpecular (juce::Graphics& g, juce::Point<float> centre) const
{
    // A 12 × 6 ellipse, 2.5 px left of and 6 px above the centre, fading from white at 0.55 alpha
    // at its top to clear at its bottom.
    const auto highlight = juce::Rectangle<float> (12.0f, 6.0f).withCentre (centre.translated (-2.5f, -6.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.55f), highlight.getCentreX(), highlight.getY(),
                                             juce::Colours::white.withAlpha (0.0f), highlight.getCentreX(), highlight.getBottom(), false));
    g.fillEllipse (highlight);
}

void LampPainter::paintCaption (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const
{
    g.setFont (captionFont());
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // A black copy 1 px lower gives the text an engraved shadow. Passing false to drawText means
    // the text is not shortened with an ellipsis when it does not fit.
    g.drawText (caption, area.translated (0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour (colour);
    g.drawText (caption, area, juce::Justification::centred, false);
}

void LampPainter::paintGlowingCaption (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> imageBounds) const
{
    // The lit image must cover the printed caption exactly, then add the glow.
    juce::Image glyphs (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), true);
    {
        // The glyphs use the same font, area and justification as paintCaption, so the blur
        // matches the letters drawn over it.
        juce::Graphics glyphGraphics (glyphs);
        glyphGraphics.setFont (captionFont());
        glyphGraphics.setColour (light);
        glyphGraphics.drawText (caption, area, juce::Justification::centred, false);
    }

    const auto glow = SoftGlow (2.0f).blurred (glyphs);
    g.drawImageAt (glow, 0, 0);
    // Drawing the blurred image twice strengthens the glow. The caption is then drawn on top in
    // the hot colour, with its usual shadow.
    g.drawImageAt (glow, 0, 0);
    paintCaption (g, area, hot);
}
