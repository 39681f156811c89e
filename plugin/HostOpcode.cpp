/*
 * Classifies dispatcher opcodes for the boundary. of() looks an opcode up in a fixed table that
 * says which kind of thread access it needs and which pointer arguments must be non-null; an
 * unlisted opcode gets a HostOpcode built from the opcode alone, with that type's member defaults.
 * acceptsPointers then turns away calls lacking a required pointer, and isContentScale recognises
 * one vendor-specific request by a pair of packed four-character codes.
 */
#include "HostOpcode.h"

namespace
{
    using Access = HostOpcode::Access;

    // needsValuePointer marks opcodes whose value argument carries a pointer (the two
    // speaker-arrangement entries), so a value of 0 is refused just as a null ptr is. Defaulting
    // it to false keeps the other entries at three fields.
    struct Entry
    {
        VstInt32 opcode;
        Access access;
        bool needsPtr;
        bool needsValuePointer = false;
    };

    // Opcodes JUCE's wrapper answers, and the deprecated ones it ignores.
    // Reading parameter texts, names and strings is safe from any thread: the
    // parameters and the plug-in's description are fixed once it exists.
    constexpr Entry opcodes[] {
        { effOpen, Access::serialised, false },
        { effClose, Access::closing, false },
        { effSetProgram, Access::serialised, false },
        { effGetProgram, Access::anyThread, false },
        { effSetProgramName, Access::serialised, true },
        { effGetProgramName, Access::serialised, true },
        { effGetParamLabel, Access::anyThread, true },
        { effGetParamDisplay, Access::anyThread, true },
        { effGetParamName, Access::anyThread, true },
        { effSetSampleRate, Access::withAudioHeld, false },
        { effSetBlockSize, Access::withAudioHeld, false },
        { effMainsChanged, Access::withAudioHeld, false },
        { effEditGetRect, Access::editor, true },
        { effEditOpen, Access::editor, true },
        { effEditClose, Access::editor, false },
        { effEditIdle, Access::editor, false },
        { effIdentify, Access::anyThread, false },
        { effGetChunk, Access::serialised, true },
        { effSetChunk, Access::serialised, true },
        { effProcessEvents, Access::anyThread, true },
        { effCanBeAutomated, Access::anyThread, false },
        { effString2Parameter, Access::serialised, true },
        { effGetProgramNameIndexed, Access::serialised, true },
        { effGetInputProperties, Access::serialised, true },
        { effGetOutputProperties, Access::serialised, true },
        { effGetPlugCategory, Access::anyThread, false },
        { effSetSpeakerArrangement, Access::withAudioHeld, true, true },
        { effSetBypass, Access::serialised, false },
        { effGetEffectName, Access::anyThread, true },
        { effGetVendorString, Access::anyThread, true },
        { effGetProductString, Access::anyThread, true },
        { effGetVendorVersion, Access::anyThread, false },
        { effVendorSpecific, Access::serialised, false },  // see acceptsPointers
        { effCanDo, Access::anyThread, true },
        { effGetTailSize, Access::anyThread, false },
        { effIdle, Access::anyThread, false },
        { effGetParameterProperties, Access::anyThread, true },
        { effKeysRequired, Access::anyThread, false },
        { effGetVstVersion, Access::anyThread, false },
        { effGetMidiProgramName, Access::anyThread, true },
        { effGetCurrentMidiProgram, Access::anyThread, false },
        { effGetMidiProgramCategory, Access::anyThread, true },
        { effHasMidiProgramsChanged, Access::anyThread, false },
        { effGetMidiKeyName, Access::anyThread, true },
        { effBeginSetProgram, Access::serialised, false },
        { effEndSetProgram, Access::serialised, false },
        { effGetSpeakerArrangement, Access::serialised, true, true },
        { effStartProcess, Access::anyThread, false },
        { effStopProcess, Access::anyThread, false },
        { effSetTotalSampleToProcess, Access::anyThread, false },
        { effSetPanLaw, Access::anyThread, false },
        { effBeginLoadBank, Access::serialised, true },
        { effBeginLoadProgram, Access::serialised, true },
        { effSetProcessPrecision, Access::withAudioHeld, false },
        { effGetNumMidiInputChannels, Access::anyThread, false },
        { effGetNumMidiOutputChannels, Access::anyThread, false },
    };

    // Packs four characters into one integer, with the first in the top byte: "ABCD" gives
    // 0x41424344. The fifth array element is the terminator and is not read.
    constexpr VstInt32 fourCharacters (const char (&code)[5])
    {
        return static_cast<VstInt32> ((static_cast<unsigned> (code[0]) << 24) | (static_cast<unsigned> (code[1]) << 16)
                                      | (static_cast<unsigned> (code[2]) << 8) | static_cast<unsigned> (code[3]));
    }
}

// A linear scan that returns the first match; the table is small enough for this on every
// dispatcher call.
HostOpcode HostOpcode::of (VstInt32 opcode)
{
    for (const auto& entry : opcodes)
        if (entry.opcode == opcode)
            return { opcode, entry.access, entry.needsPtr, entry.needsValuePointer };

    // Unlisted opcodes keep HostOpcode's member defaults for access and the two pointer checks.
    return { opcode };
}

// For example, effGetParamName with a null ptr fails the needsPtr test, and
// effSetSpeakerArrangement with value 0 fails needsValuePointer. effVendorSpecific is not marked
// needsPtr because whether it uses ptr depends on index.
bool HostOpcode::acceptsPointers (VstInt32 index, VstIntPtr value, const void* ptr) const
{
    if ((needsPtr && ptr == nullptr) || (needsValuePointer && value == 0))
        return false;

    // effVendorSpecific carries its question in index and value; the one JUCE
    // answers through ptr is a parameter's text.
    return ! (opcode == effVendorSpecific && index == effGetParamDisplay && ptr == nullptr);
}

// The packed codes are compared as plain integers; the value code is widened to VstIntPtr to match
// the dispatcher's value argument.
const VstInt32 HostOpcode::contentScaleIndex = fourCharacters ("PreS");
const VstIntPtr HostOpcode::contentScaleValue = fourCharacters ("AeCs");

// All three must match: the same two codes under any other opcode, or with index and value
// swapped, are not recognised.
bool HostOpcode::isContentScale (VstInt32 opcode, VstInt32 index, VstIntPtr value)
{
    return opcode == effVendorSpecific && index == contentScaleIndex && value == contentScaleValue;
}
