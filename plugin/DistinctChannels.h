/*
    Channel buffers of the boundary's own, for process calls whose channel
    pointers JUCE's wrapper cannot take as they are: an output left out (null)
    or shared by several channels, as hosts do for disabled channels, or an
    input left out. JUCE answers those with a scratch channel it allocates on
    the audio thread, sized from the announced block size and overrun by any
    longer block; through these buffers it only ever sees distinct channels.
*/

#pragma once

#include <algorithm>
#include <vector>

class DistinctChannels
{
public:
    /** The most samples one call into JUCE carries; longer calls go in pieces.
        Pieces change no bit: the processor sets its bands the same for every
        block and reads Amount for every sample. */
    static constexpr int pieceLength = 4096;

    /** Allocates for the given number of channels; not on the audio thread. */
    explicit DistinctChannels (int numChannels);

    /** True when JUCE can take the host's pointers as they are: every output and
        input there, no output twice, and no input overwritten by JUCE's copy of
        an earlier channel before it is read. Both tables are non-null. */
    template <typename Sample>
    static bool canPass (Sample* const* inputs, Sample* const* outputs, int numInputs, int numOutputs) noexcept
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] == nullptr || appearsBefore (outputs, c, outputs[c]))
                return false;

        for (int c = 0; c < numInputs; ++c)
            if (inputs[c] == nullptr || appearsBefore (outputs, std::min (c, numOutputs), inputs[c]))
                return false;

        return true;
    }

    /** Runs process (channels, length) on copies of the host's inputs (silence
        where there is none), piece by piece, and hands each result to the host's
        output: a pointer given for several channels gets the lowest channel's. */
    template <typename Sample, typename Process>
    void relay (Sample* const* inputs, Sample* const* outputs, int numFrames, int numInputs, int numOutputs,
                Process&& process)
    {
        auto** channels = table<Sample>();
        const auto ins = std::min (numInputs, numChannels);
        const auto outs = std::min (numOutputs, numChannels);

        for (int start = 0; start < numFrames; start += pieceLength)
        {
            const auto length = std::min (pieceLength, numFrames - start);

            for (int c = 0; c < numChannels; ++c)
            {
                const Sample* input = inputs != nullptr && c < ins ? inputs[c] : nullptr;

                if (input != nullptr)
                    std::copy (input + start, input + start + length, channels[c]);
                else
                    std::fill (channels[c], channels[c] + length, Sample (0));
            }

            process (channels, length);

            for (int c = 0; c < outs; ++c)
                if (outputs[c] != nullptr && ! appearsBefore (outputs, c, outputs[c]))
                    std::copy (channels[c], channels[c] + length, outputs[c] + start);
        }
    }

private:
    template <typename Sample>
    static bool appearsBefore (Sample* const* pointers, int count, const Sample* pointer) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (pointers[i] == pointer)
                return true;

        return false;
    }

    template <typename Sample>
    Sample** table() noexcept;

    int numChannels;
    std::vector<float> floatStorage;
    std::vector<double> doubleStorage;
    std::vector<float*> floatChannels;
    std::vector<double*> doubleChannels;
};

template <>
inline float** DistinctChannels::table<float>() noexcept
{
    return floatChannels.data();
}
template <>
inline double** DistinctChannels::table<double>() noexcept
{
    return doubleChannels.data();
}
