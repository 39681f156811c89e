/*
 * Implements the host-side audio block for float and double samples. Storage is sized once at
 * construction and the per-channel pointer tables are taken from it then, so later calls only copy
 * pointers. process prepares the outputs for the placement, rewrites the tables passed to the
 * plug-in, calls the precision's replacing callback and records which output went unheard.
 * findDefect and the comparisons then read only the first frames samples of each channel.
 */
#include "AudioBlock.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
    // Far above anything a sane effect makes of full-scale input: only an
    // unstable filter gets here.
    constexpr double runawayLevel = 64.0;

    template <typename Sample>
    std::string describe (const char* what, int channel, int frame, Sample value)
    {
        return std::string (what) + " at channel " + std::to_string (channel) + ", frame " + std::to_string (frame)
               + " (" + std::to_string (static_cast<double> (value)) + ")";
    }
}

// outputs is declared after inputs, so it is copied from an already built inputs and gets the same
// shape, all zero. The storage is never resized afterwards, which keeps the pointers taken below
// valid.
template <typename Sample>
AudioBlock<Sample>::AudioBlock (int numChannels, int numFrames)
    : frames (numFrames),
      inputs (static_cast<size_t> (numChannels), std::vector<Sample> (static_cast<size_t> (numFrames))),
      outputs (inputs)
{
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());

    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    // The host tables start as copies, so process can overwrite them element by element without
    // allocating.
    hostInputs = inputPointers;
    hostOutputs = outputPointers;
}

template <typename Sample>
void AudioBlock<Sample>::setNumFrames (int numFrames)
{
    // A block built with 64 frames accepts 0 to 64; 65 throws and leaves frames unchanged.
    if (numFrames < 0 || numFrames > static_cast<int> (inputs.front().size()))
        throw std::out_of_range ("block larger than its storage");

    frames = numFrames;
}

template <typename Sample>
void AudioBlock<Sample>::fill (SignalGenerator& generator)
{
    // Frame-major order: every channel takes its sample for a frame before the generator advances
    // once.
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < numChannels(); ++c)
            inputs[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<Sample> (generator.sample (c));

        generator.advance();
    }
}

template <typename Sample>
void AudioBlock<Sample>::copyInputFrom (const AudioBlock& other)
{
    // Throws if the other block holds more frames than this storage; only the channels both blocks
    // have are copied, and any others keep their old input.
    setNumFrames (other.frames);

    for (int c = 0; c < std::min (numChannels(), other.numChannels()); ++c)
        std::copy (other.inputs[static_cast<size_t> (c)].begin(), other.inputs[static_cast<size_t> (c)].begin() + frames,
                   inputs[static_cast<size_t> (c)].begin());
}

template <typename Sample>
void AudioBlock<Sample>::process (AEffect& effect, Placement placement, int channel)
{
    for (int c = 0; c < numChannels(); ++c)
    {
        const auto& in = inputs[static_cast<size_t> (c)];
        auto& out = outputs[static_cast<size_t> (c)];

        // In place, the output starts as a copy of the input and also serves as the input pointer,
        // leaving inputs untouched for outputEqualsInput. Otherwise the NaN fill makes any sample
        // the plug-in leaves unwritten show up in findDefect.
        if (placement == Placement::inPlace)
            std::copy (in.begin(), in.begin() + frames, out.begin());
        else
            std::fill (out.begin(), out.begin() + frames, std::numeric_limits<Sample>::quiet_NaN());
    }

    std::copy (placement == Placement::inPlace ? outputPointers.begin() : inputPointers.begin(),
               placement == Placement::inPlace ? outputPointers.end() : inputPointers.end(), hostInputs.begin());
    std::copy (outputPointers.begin(), outputPointers.end(), hostOutputs.begin());

    // The channel singled out: with two channels, 5 clamps to 1 and -1 to 0; with one channel the
    // upper bound is 0.
    const auto singled = static_cast<size_t> (std::clamp (channel, 0, std::min (1, numChannels() - 1)));
    // Reset on each call, so a channel left out last time is heard again.
    unheardChannel = -1;

    switch (placement)
    {
        case Placement::inPlace:
        case Placement::separate:
            break;

        case Placement::outputLeftOut:
            hostOutputs[singled] = nullptr;
            unheardChannel = static_cast<int> (singled);
            break;

        case Placement::outputShared:
            // The plug-in gets no pointer to the singled channel's own buffer, which keeps its NaN
            // fill and is therefore marked unheard.
            hostOutputs[singled] = hostOutputs[1 - singled];
            unheardChannel = static_cast<int> (singled);
            break;

        case Placement::inputLeftOut:
            hostInputs[singled] = nullptr;
            // Every output stays reachable here, so no channel is marked unheard.
            break;
    }

    callEffect (effect, hostInputs.data(), hostOutputs.data());
}

template <>
void AudioBlock<float>::callEffect (AEffect& effect, float** in, float** out)
{
    effect.processReplacing (&effect, in, out, frames);
}

template <>
void AudioBlock<double>::callEffect (AEffect& effect, double** in, double** out)
{
    effect.processDoubleReplacing (&effect, in, out, frames);
}

template <typename Sample>
std::string AudioBlock<Sample>::findDefect() const
{
    for (int c = 0; c < numChannels(); ++c)
    {
        // The unheard output is skipped, since nothing the plug-in wrote reaches it.
        for (int i = 0; i < frames && outputIsHeard (c); ++i)
        {
            const auto value = outputs[static_cast<size_t> (c)][static_cast<size_t> (i)];

            // Tests run in this order, so a NaN is reported before anything else; 64.5 counts as a
            // runaway, exactly 64 does not.
            if (std::isnan (value))
                return describe ("NaN", c, i, value);
            if (std::isinf (value))
                return describe ("infinity", c, i, value);
            if (std::fpclassify (value) == FP_SUBNORMAL)
                return describe ("subnormal", c, i, value);
            if (std::abs (static_cast<double> (value)) > runawayLevel)
                return describe ("runaway level", c, i, value);
        }
    }

    return {};
}

template <typename Sample>
bool AudioBlock<Sample>::outputIsSilent() const
{
    // Every output channel is checked, heard or not; a NaN differs from zero and so is not
    // silence, while -0.0 compares equal to zero and is.
    for (const auto& channel : outputs)
        if (std::any_of (channel.begin(), channel.begin() + frames, [] (Sample s) { return s != Sample (0); }))
            return false;

    return true;
}

template <typename Sample>
bool AudioBlock<Sample>::outputEqualsInput() const
{
    // Bitwise, so that -0.0 against 0.0 and NaN payloads count as differences too.
    for (int c = 0; c < numChannels(); ++c)
        if (! std::equal (inputs[static_cast<size_t> (c)].begin(), inputs[static_cast<size_t> (c)].begin() + frames,
                          outputs[static_cast<size_t> (c)].begin(),
                          [] (Sample a, Sample b) { return std::memcmp (&a, &b, sizeof (Sample)) == 0; }))
            return false;

    return true;
}

template <typename Sample>
bool AudioBlock<Sample>::outputEquals (const AudioBlock& other) const
{
    // Blocks of different length or channel count are never equal.
    if (other.frames != frames || other.numChannels() != numChannels())
        return false;

    for (int c = 0; c < numChannels(); ++c)
        if (! std::equal (outputs[static_cast<size_t> (c)].begin(), outputs[static_cast<size_t> (c)].begin() + frames,
                          other.outputs[static_cast<size_t> (c)].begin(),
                          [] (Sample a, Sample b) { return std::memcmp (&a, &b, sizeof (Sample)) == 0; }))
            return false;

    return true;
}

// Explicit instantiations, so both precisions link against the definitions in this file;
// callEffect above is specialised for each precision.
template class AudioBlock<float>;
template class AudioBlock<double>;
