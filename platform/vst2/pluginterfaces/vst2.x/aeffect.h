/*
    Sarnith's own definition of the VST 2.4 plug-in binary interface, core part:
    the basic integer types, the effect structure a host receives from
    VSTPluginMain, the callback signatures, the core dispatcher opcodes and the
    effect flags.

    Written by the Sarnith developers from the published facts of the binary
    interface (numbers, layouts, calling convention), so that JUCE's VST wrapper
    and our test host can be built on a machine without a vendor SDK. The layout
    is what 64-bit hosts on x86-64 Linux and 64-bit Windows expect; the size and
    offset checks at the end of aeffectx.h pin it.

    JUCE's wrapper includes this file inside `namespace Vst2 { ... }`, so it must
    not include any other header.
*/

#ifndef SARNITH_VST2_AEFFECT_H
#define SARNITH_VST2_AEFFECT_H

#if defined (_WIN32)
 #define VSTCALLBACK __cdecl
#else
 #define VSTCALLBACK
#endif

//==============================================================================
// Integer types. VstIntPtr is as wide as a pointer: opcodes pass pointers and
// pointer-sized results through it.
typedef short VstInt16;
typedef int   VstInt32;

#if defined (__INTPTR_TYPE__)
 typedef __INTPTR_TYPE__ VstIntPtr;
#elif defined (_WIN64)
 typedef __int64 VstIntPtr;
#else
 typedef long VstIntPtr;
#endif

//==============================================================================
struct AEffect;

/** Host callback: effect, opcode, index, value, pointer, float option. */
typedef VstIntPtr (VSTCALLBACK* audioMasterCallback) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);

typedef VstIntPtr (VSTCALLBACK* AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                        VstIntPtr value, void* ptr, float opt);
typedef void (VSTCALLBACK* AEffectProcessProc) (AEffect* effect, float** inputs, float** outputs,
                                                VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectProcessDoubleProc) (AEffect* effect, double** inputs, double** outputs,
                                                      VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectSetParameterProc) (AEffect* effect, VstInt32 index, float parameter);
typedef float (VSTCALLBACK* AEffectGetParameterProc) (AEffect* effect, VstInt32 index);

/** 'VstP', the first field of every effect. */
#define kEffectMagic 0x56737450

/** The interface version this definition describes (2.4). */
#define kVstVersion 2400

//==============================================================================
/** The effect as the host sees it. Field order and widths are the ABI. */
struct AEffect
{
    VstInt32 magic;                                 // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;                     // accumulating process, unused since 2.4
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;

    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                                 // VstAEffectFlags

    VstIntPtr resvd1;
    VstIntPtr resvd2;

    VstInt32 initialDelay;                          // latency in samples
    VstInt32 realQualities;                         // unused
    VstInt32 offQualities;                          // unused
    float ioRatio;                                  // unused

    void* object;                                   // the plug-in's own object
    void* user;                                     // free for the host

    VstInt32 uniqueID;
    VstInt32 version;

    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;

    char future[56];
};

//==============================================================================
enum VstAEffectFlags
{
    effFlagsHasEditor          = 1 << 0,
    effFlagsHasClip            = 1 << 1,
    effFlagsHasVu              = 1 << 2,
    effFlagsCanMono            = 1 << 3,
    effFlagsCanReplacing       = 1 << 4,
    effFlagsProgramChunks      = 1 << 5,
    effFlagsIsSynth            = 1 << 8,
    effFlagsNoSoundInStop      = 1 << 9,
    effFlagsExtIsAsync         = 1 << 10,
    effFlagsExtHasBuffer       = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12
};

/** Core host-to-effect opcodes; aeffectx.h continues the numbering. */
enum AEffectOpcodes
{
    effOpen = 0,
    effClose,               // 1
    effSetProgram,          // 2
    effGetProgram,          // 3
    effSetProgramName,      // 4
    effGetProgramName,      // 5
    effGetParamLabel,       // 6
    effGetParamDisplay,     // 7
    effGetParamName,        // 8
    effGetVu,               // 9
    effSetSampleRate,       // 10
    effSetBlockSize,        // 11
    effMainsChanged,        // 12
    effEditGetRect,         // 13
    effEditOpen,            // 14
    effEditClose,           // 15
    effEditDraw,            // 16
    effEditMouse,           // 17
    effEditKey,             // 18
    effEditIdle,            // 19
    effEditTop,             // 20
    effEditSleep,           // 21
    effIdentify,            // 22
    effGetChunk,            // 23
    effSetChunk,            // 24
    effNumOpcodes           // 25
};

/** Core effect-to-host opcodes; aeffectx.h continues the numbering. */
enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,
    audioMasterVersion,     // 1
    audioMasterCurrentId,   // 2
    audioMasterIdle,        // 3
    audioMasterPinConnected // 4
};

/** String lengths the interface promises, including the terminating zero. */
enum VstStringConstants
{
    kVstMaxProgNameLen   = 24,
    kVstMaxParamStrLen   = 8,
    kVstMaxVendorStrLen  = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

#endif // SARNITH_VST2_AEFFECT_H
