/*
    One block of host audio in either precision: input and output channels with
    the pointer tables a VST 2.4 host passes, built once so that a process call
    itself allocates nothing on the host's side.
*/

#pragma once

#include "SignalGenerator.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <string>
#include <vector>

enum class Placement
{
    inPlace,   // outputs are the inputs, as many hosts do
    separate,  // distinct output buffers, filled with NaN beforehand so unwritten samples show

    // Separate buffers, with one channel's pointer as hosts pass it for a
    // disabled channel: the output null, the output given for another channel
    // as well, or the input null.
    outputLeftOut,
    outputShared,
    inputLeftOut
};

template <typename Sample>
class AudioBlock
{
public:
    AudioBlock (int numChannels, int numFrames);

    // The pointer tables point into this block's own storage.
    AudioBlock (const AudioBlock&) = delete;
    AudioBlock& operator= (const AudioBlock&) = delete;

    int numChannels() const { return static_cast<int> (inputs.size()); }
    int numFrames() const { return frames; }

    /** Uses only the first numFrames of the storage; at most the size given at construction. */
    void setNumFrames (int numFrames);

    void fill (SignalGenerator& generator);
    void setInput (int channel, int frame, Sample value) { inputs[static_cast<size_t> (channel)][static_cast<size_t> (frame)] = value; }
    void copyInputFrom (const AudioBlock& other);

    /** Runs processReplacing or processDoubleReplacing on the block; the result is in output().
        The placements that single out a channel apply to the given one, 0 or 1. */
    void process (AEffect& effect, Placement placement, int channel = 0);

    /** False for the output the last call had no pointer to (left out, or given another channel's). */
    bool outputIsHeard (int channel) const { return channel != unheardChannel; }

    const std::vector<Sample>& input (int channel) const { return inputs[static_cast<size_t> (channel)]; }
    const std::vector<Sample>& output (int channel) const { return outputs[static_cast<size_t> (channel)]; }

    /** Describes the first NaN, infinity, subnormal or runaway sample of the outputs heard, or is empty. */
    std::string findDefect() const;

    bool outputIsSilent() const;
    bool outputEqualsInput() const;
    bool outputEquals (const AudioBlock& other) const;

private:
    void callEffect (AEffect& effect, Sample** in, Sample** out);

    int frames;
    std::vector<std::vector<Sample>> inputs, outputs;
    std::vector<Sample*> inputPointers, outputPointers;
    std::vector<Sample*> hostInputs, hostOutputs;  // the tables as the last call passed them
    int unheardChannel = -1;
};
