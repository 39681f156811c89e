#include "SoftGlow.h"

#include <cmath>

SoftGlow::SoftGlow (float sigmaInPixels)
    : sigma (sigmaInPixels)
{
}

juce::Image SoftGlow::blurred (const juce::Image& source) const
{
    // Three sigmas either side keeps the cut-off of the kernel invisible.
    const auto kernelSize = 2 * juce::roundToInt (std::ceil (3.0f * sigma)) + 1;
    juce::ImageConvolutionKernel kernel (kernelSize);
    kernel.createGaussianBlur (sigma);

    juce::Image result (source.getFormat(), source.getWidth(), source.getHeight(), true);
    kernel.applyToImage (result, source, source.getBounds());
    return result;
}
