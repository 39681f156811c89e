/*
    What each dispatcher opcode asks of the boundary: which of its arguments
    are pointers that must not be null, and how the call may meet the others
    that hosts make from several threads. Every opcode the boundary passes on
    is listed here; one that is not is answered 0 without reaching JUCE.
*/

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

struct HostOpcode
{
    enum class Access
    {
        unknown,        // not passed on
        anyThread,      // reads what never changes after creation: no lock, also from the audio thread
        serialised,     // one such call at a time, in the whole process
        withAudioHeld,  // serialised, and no process call runs meanwhile
        editor,         // serialised, and on JUCE's message thread or holding its lock
        closing         // effClose
    };

    VstInt32 opcode = -1;
    Access access = Access::unknown;
    bool needsPtr = false;           // reads or writes through ptr
    bool needsValuePointer = false;  // value carries a pointer too

    static HostOpcode of (VstInt32 opcode);

    /** False when a pointer the call reads or writes through is null. */
    bool acceptsPointers (VstInt32 index, VstIntPtr value, const void* ptr) const;

    /** The content scale a host sets through effVendorSpecific: an editor call. */
    static bool isContentScale (VstInt32 opcode, VstInt32 index, VstIntPtr value);
    static const VstInt32 contentScaleIndex;
    static const VstIntPtr contentScaleValue;
};
