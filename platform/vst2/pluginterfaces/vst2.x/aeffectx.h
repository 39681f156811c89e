/*
    Sarnith's own definition of the VST 2.4 plug-in binary interface, extended
    part: the later opcodes, events, time information, pins, speaker
    arrangements and the constants that go with them. See aeffect.h for why this
    file exists; like it, it is included inside `namespace Vst2` by JUCE and so
    includes nothing itself.
*/

#ifndef SARNITH_VST2_AEFFECTX_H
#define SARNITH_VST2_AEFFECTX_H

#include "aeffect.h"

//==============================================================================
enum VstAEffectXStringConstants
{
    // These lengths size char buffers inside the structs below: label and shortLabel of
    // VstPinProperties, and name of VstSpeakerProperties. Changing one changes that struct's size,
    // which the asserts at the end pin at 128 and 112 bytes.
    kVstMaxNameLen       = 64,
    kVstMaxLabelLen      = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen   = 100
};

//==============================================================================
/** Host-to-effect opcodes from 2.0 on, numbered on from the core ones. */
enum AEffectXOpcodes
{
    // Each later opcode takes its number by counting on from this one, so the order here is the
    // wire numbering: inserting or moving an entry renumbers everything after it, and hosts would
    // reach the wrong handler. The trailing comments give the resulting values, from 25 up.
    effProcessEvents = effSetChunk + 1, // 25
    effCanBeAutomated,                  // 26
    effString2Parameter,                // 27
    effGetNumProgramCategories,         // 28
    effGetProgramNameIndexed,           // 29
    effCopyProgram,                     // 30
    effConnectInput,                    // 31
    effConnectOutput,                   // 32
    effGetInputProperties,              // 33
    effGetOutputProperties,             // 34
    effGetPlugCategory,                 // 35
    effGetCurrentPosition,              // 36
    effGetDestinationBuffer,            // 37
    effOfflineNotify,                   // 38
    effOfflinePrepare,                  // 39
    effOfflineRun,                      // 40
    effProcessVarIo,                    // 41
    effSetSpeakerArrangement,           // 42
    effSetBlockSizeAndSampleRate,       // 43
    effSetBypass,                       // 44
    effGetEffectName,                   // 45
    effGetErrorText,                    // 46
    effGetVendorString,                 // 47
    effGetProductString,                // 48
    effGetVendorVersion,                // 49
    effVendorSpecific,                  // 50
    effCanDo,                           // 51
    effGetTailSize,                     // 52
    effIdle,                            // 53
    effGetIcon,                         // 54
    effSetViewPosition,                 // 55
    effGetParameterProperties,          // 56
    effKeysRequired,                    // 57
    effGetVstVersion,                   // 58
    effEditKeyDown,                     // 59
    effEditKeyUp,                       // 60
    effSetEditKnobMode,                 // 61
    effGetMidiProgramName,              // 62
    effGetCurrentMidiProgram,           // 63
    effGetMidiProgramCategory,          // 64
    effHasMidiProgramsChanged,          // 65
    effGetMidiKeyName,                  // 66
    effBeginSetProgram,                 // 67
    effEndSetProgram,                   // 68
    effGetSpeakerArrangement,           // 69
    effShellGetNextPlugin,              // 70
    effStartProcess,                    // 71
    effStopProcess,                     // 72
    effSetTotalSampleToProcess,         // 73
    effSetPanLaw,                       // 74
    effBeginLoadBank,                   // 75
    effBeginLoadProgram,                // 76
    effSetProcessPrecision,             // 77
    effGetNumMidiInputChannels,         // 78
    effGetNumMidiOutputChannels         // 79
};

/** Effect-to-host opcodes from 2.0 on. Number 5 was never assigned. */
enum AudioMasterOpcodesX
{
    // Starting two past audioMasterPinConnected leaves 5 unassigned, so audioMasterWantMidi lands
    // on 6 and the rest count on to 49.
    audioMasterWantMidi = audioMasterPinConnected + 2, // 6
    audioMasterGetTime,                     // 7
    audioMasterProcessEvents,               // 8
    audioMasterSetTime,                     // 9
    audioMasterTempoAt,                     // 10
    audioMasterGetNumAutomatableParameters, // 11
    audioMasterGetParameterQuantization,    // 12
    audioMasterIOChanged,                   // 13
    audioMasterNeedIdle,                    // 14
    audioMasterSizeWindow,                  // 15
    audioMasterGetSampleRate,               // 16
    audioMasterGetBlockSize,                // 17
    audioMasterGetInputLatency,             // 18
    audioMasterGetOutputLatency,            // 19
    audioMasterGetPreviousPlug,             // 20
    audioMasterGetNextPlug,                 // 21
    audioMasterWillReplaceOrAccumulate,     // 22
    audioMasterGetCurrentProcessLevel,      // 23
    audioMasterGetAutomationState,          // 24
    audioMasterOfflineStart,                // 25
    audioMasterOfflineRead,                 // 26
    audioMasterOfflineWrite,                // 27
    audioMasterOfflineGetCurrentPass,       // 28
    audioMasterOfflineGetCurrentMetaPass,   // 29
    audioMasterSetOutputSampleRate,         // 30
    audioMasterGetOutputSpeakerArrangement, // 31
    audioMasterGetVendorString,             // 32
    audioMasterGetProductString,            // 33
    audioMasterGetVendorVersion,            // 34
    audioMasterVendorSpecific,              // 35
    audioMasterSetIcon,                     // 36
    audioMasterCanDo,                       // 37
    audioMasterGetLanguage,                 // 38
    audioMasterOpenWindow,                  // 39
    audioMasterCloseWindow,                 // 40
    audioMasterGetDirectory,                // 41
    audioMasterUpdateDisplay,               // 42
    audioMasterBeginEdit,                   // 43
    audioMasterEndEdit,                     // 44
    audioMasterOpenFileSelector,            // 45
    audioMasterCloseFileSelector,           // 46
    audioMasterEditFile,                    // 47
    audioMasterGetChunkFile,                // 48
    audioMasterGetInputSpeakerArrangement   // 49
};

//==============================================================================
enum VstPlugCategory
{
    // kPlugCategMaxCount is one past the last category (12 here), so it counts them and is not a
    // category itself.
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
    kPlugCategMaxCount
};

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64
};

enum VstProcessLevels
{
    // Unknown is 0, so an answer of zero carries no level.
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline
};

//==============================================================================
/** Editor rectangle, answered to effEditGetRect. */
struct ERect
{
    // The fields are edges, not origin and size: a 640 by 480 editor at the origin is top 0, left
    // 0, bottom 480, right 640, and its width is right minus left. Four 16-bit fields make the 8
    // bytes asserted below.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

//==============================================================================
// Events
enum VstEventTypes
{
    // Numbering starts at 1, so a zeroed event has no valid type. The type in each event's head
    // selects which struct its bytes are read as.
    kVstMidiType = 1,
    kVstAudioType,
    kVstVideoType,
    kVstParameterType,
    kVstTriggerType,
    kVstSysExType
};

/** The common head of every event; byteSize counts the bytes after it. */
struct VstEvent
{
    // These four leading fields match those of VstMidiEvent and VstMidiSysexEvent, so a pointer
    // taken from VstEvents can be read as this head first and then cast according to type.
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // Pads the head to 32 bytes, the same size as VstMidiEvent, as asserted below.
    char data[16];
};

/** A list of events; the host allocates it with as many pointers as it needs. */
struct VstEvents
{
    // Only the first numEvents entries of events are meaningful. On 64-bit builds, 4 bytes of
    // padding follow this field before the 8-byte reserved, which puts events at offset 16.
    VstInt32 numEvents;
    VstIntPtr reserved;
    // Declared with two entries but indexed up to numEvents - 1, reading into memory the host
    // allocated past the struct; sizeof does not give the real size.
    VstEvent* events[2];
};

enum VstMidiEventFlags
{
    // Only bit 0 is defined; test a VstMidiEvent's flags with & rather than comparing them.
    kVstMidiEventIsRealtime = 1 << 0
};

struct VstMidiEvent
{
    // Six 4-byte fields plus eight chars make 32 bytes, so this struct overlays VstEvent exactly
    // and its fields after the head fall within data.
    VstInt32 type;          // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // A short MIDI message fits here inline; system exclusive messages of any length use
    // VstMidiSysexEvent instead.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    // sysexDump points at dumpBytes bytes held outside the event, which keeps the struct at 48
    // bytes whatever the message length: 20 bytes of 32-bit fields, 4 of padding, then three
    // 8-byte members.
    VstInt32 type;          // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

//==============================================================================
// Time information, answered by the host to audioMasterGetTime
enum VstTimeInfoFlags
{
    // Bits 4 and 5 are unused. Each Valid bit says whether the matching VstTimeInfo field is
    // filled in; when it is clear, the field carries no meaning, for example tempo without
    // kVstTempoValid. samplePos and sampleRate have no bit here.
    kVstTransportChanged     = 1,
    kVstTransportPlaying     = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording   = 1 << 3,
    kVstAutomationWriting    = 1 << 6,
    kVstAutomationReading    = 1 << 7,
    kVstNanosValid           = 1 << 8,
    kVstPpqPosValid          = 1 << 9,
    kVstTempoValid           = 1 << 10,
    kVstBarsValid            = 1 << 11,
    kVstCyclePosValid        = 1 << 12,
    kVstTimeSigValid         = 1 << 13,
    kVstSmpteValid           = 1 << 14,
    kVstClockValid           = 1 << 15
};

enum VstSmpteFrameRate
{
    // 8 and 9 are unassigned, so kVstSmpte239fps resumes at 10; the values are not a dense index.
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

struct VstTimeInfo
{
    // Eight doubles then six 32-bit integers make 64 + 24 = 88 bytes with no padding, as asserted
    // below.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    // In 6/8 time the numerator is 6 and the denominator 8; both carry meaning only with
    // kVstTimeSigValid set in flags.
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;    // VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags;             // VstTimeInfoFlags
};

//==============================================================================
// Pins and speakers
enum VstPinPropertiesFlags
{
    // These bits combine in VstPinProperties::flags; an active stereo pin has kVstPinIsActive |
    // kVstPinIsStereo, which is 3.
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

struct VstPinProperties
{
    // 64 + 4 + 4 + 8 + 48 = 128 bytes; future reserves room so the size stays fixed.
    char label[kVstMaxLabelLen];
    VstInt32 flags;             // VstPinPropertiesFlags
    VstInt32 arrangementType;   // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstSpeakerType
{
    // Undefined is 0x7fffffff, the largest 32-bit int, kept apart from the counted values, which
    // start at 0 with kSpeakerM.
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0,
    kSpeakerL,
    kSpeakerR,
    kSpeakerC,
    kSpeakerLfe,
    kSpeakerLs,
    kSpeakerRs,
    kSpeakerLc,
    kSpeakerRc,
    kSpeakerS,
    // Cs is an alias for S (9), so Sl continues at 10 and Lfe2 ends at 19.
    kSpeakerCs = kSpeakerS,
    kSpeakerSl,
    kSpeakerSr,
    kSpeakerTm,
    kSpeakerTfl,
    kSpeakerTfc,
    kSpeakerTfr,
    kSpeakerTrl,
    kSpeakerTrc,
    kSpeakerTrr,
    kSpeakerLfe2
};

enum VstSpeakerArrangementType
{
    // The two negative values sit before the counted layouts. kNumSpeakerArr (29) counts only
    // those from Mono (0) upward, so it can size a table indexed by a non-negative type.
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo,          // 1
    kSpeakerArrStereoSurround,  // 2
    kSpeakerArrStereoCenter,    // 3
    kSpeakerArrStereoSide,      // 4
    kSpeakerArrStereoCLfe,      // 5
    kSpeakerArr30Cine,          // 6
    kSpeakerArr30Music,         // 7
    kSpeakerArr31Cine,          // 8
    kSpeakerArr31Music,         // 9
    kSpeakerArr40Cine,          // 10
    kSpeakerArr40Music,         // 11
    kSpeakerArr41Cine,          // 12
    kSpeakerArr41Music,         // 13
    kSpeakerArr50,              // 14
    kSpeakerArr51,              // 15
    kSpeakerArr60Cine,          // 16
    kSpeakerArr60Music,         // 17
    kSpeakerArr61Cine,          // 18
    kSpeakerArr61Music,         // 19
    kSpeakerArr70Cine,          // 20
    kSpeakerArr70Music,         // 21
    kSpeakerArr71Cine,          // 22
    kSpeakerArr71Music,         // 23
    kSpeakerArr80Cine,          // 24
    kSpeakerArr80Music,         // 25
    kSpeakerArr81Cine,          // 26
    kSpeakerArr81Music,         // 27
    kSpeakerArr102,             // 28
    kNumSpeakerArr              // 29
};

struct VstSpeakerProperties
{
    // 16 bytes of floats, 64 of name, 4 of type and 28 reserved make 112 bytes, as asserted below.
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type;              // VstSpeakerType
    char future[28];
};

/** Speaker layout of one side; hosts allocate more than eight speakers past the end. */
struct VstSpeakerArrangement
{
    // numChannels may exceed 8; speakers[i] for i of 8 or more then lies in the host's memory past
    // the declared array.
    VstInt32 type;              // VstSpeakerArrangementType
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

//==============================================================================
// The layout hosts were built against. A mistake here would not fail to
// compile; it would make real hosts read the wrong fields.
#if defined (__GNUC__) && defined (__x86_64__)
static_assert (sizeof (AEffect) == 192, "AEffect layout");
// These checks run only for GCC-compatible x86_64 builds; other targets compile without them. Each
// offset is where 64-bit hosts read that AEffect member, for example the dispatcher pointer at
// byte 8.
static_assert (__builtin_offsetof (AEffect, dispatcher) == 8, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, numPrograms) == 40, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, flags) == 56, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, resvd1) == 64, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, initialDelay) == 80, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, object) == 96, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, uniqueID) == 112, "AEffect layout");
// The two process function pointers are adjacent 8-byte members at 120 and 128.
static_assert (__builtin_offsetof (AEffect, processReplacing) == 120, "AEffect layout");
static_assert (__builtin_offsetof (AEffect, processDoubleReplacing) == 128, "AEffect layout");
static_assert (sizeof (ERect) == 8, "ERect layout");
// A size of 32 here and 32 for VstMidiEvent is what lets a MIDI event be read through a VstEvent
// pointer.
static_assert (sizeof (VstEvent) == 32, "VstEvent layout");
static_assert (sizeof (VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert (sizeof (VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout");
// Pinned at 16 by the 4-byte numEvents, 4 bytes of padding and the 8-byte reserved.
static_assert (__builtin_offsetof (VstEvents, events) == 16, "VstEvents layout");
static_assert (sizeof (VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert (sizeof (VstPinProperties) == 128, "VstPinProperties layout");
static_assert (sizeof (VstSpeakerProperties) == 112, "VstSpeakerProperties layout");
// 8 bytes for type and numChannels plus eight 112-byte speakers make 904, the declared size only;
// speakers a host adds past the end are not counted in it.
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement layout");
#endif

#endif // SARNITH_VST2_AEFFECTX_H
