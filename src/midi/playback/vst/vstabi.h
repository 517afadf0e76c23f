// The binary interface between the host and a VST 2 instrument plug-in (a shared library): the
// effect record the plug-in's entry point returns, the call signatures both sides use, the opcodes
// this host sends and answers, and the records passed with them. Written for this program from the
// published layout of VST 2 plug-ins; field orders and sizes are those plug-ins are compiled with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::vst {

struct AEffect;

// The host's callback and the effect's dispatcher: (effect, opcode, index, value, pointer, opt).
using HostCallback = std::intptr_t (*)(AEffect*, std::int32_t, std::int32_t, std::intptr_t, void*, float);
using DispatcherProc = std::intptr_t (*)(AEffect*, std::int32_t, std::int32_t, std::intptr_t, void*, float);
using ProcessProc = void (*)(AEffect*, float**, float**, std::int32_t);
using SetParameterProc = void (*)(AEffect*, std::int32_t, float);
using GetParameterProc = float (*)(AEffect*, std::int32_t);
// The exported entry point ("VSTPluginMain", or "main" in older plug-ins).
using PluginEntryProc = AEffect* (*)(HostCallback);

enum : std::int32_t { kEffectMagic = 0x56737450 }; // "VstP"

enum : std::int32_t {
    kEffFlagsHasEditor = 1 << 0,
    kEffFlagsCanReplacing = 1 << 4,
};

struct AEffect
{
    std::int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process; // accumulating, deprecated
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t resvd1;
    std::intptr_t resvd2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    void* processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(void*) != 8
        || (offsetof(AEffect, flags) == 56 && offsetof(AEffect, processReplacing) == 120
            && sizeof(AEffect) == 192),
    "the effect record has the layout plug-ins are built with");

// Opcodes the host sends to an effect.
enum : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effProcessEvents = 25,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effCanDo = 51,
};

// Opcodes an effect sends to the host.
enum : std::int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterGetTime = 7,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
};

enum : std::int32_t { kPlugCategEffect = 1, kPlugCategSynth = 2 };

// The room a plug-in gives for texts the host writes (vendor and product).
enum : std::size_t { kVstMaxVendorStrLen = 64, kVstMaxProductStrLen = 64 };

struct VstEvent
{
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    char data[16];
};

enum : std::int32_t { kVstMidiType = 1, kVstMidiEventIsRealtime = 1 };

// 32 bytes.
struct VstMidiEvent
{
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t noteLength;
    std::int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32, "a MIDI event record has 32 bytes");

// The event list of one block; events[] holds numEvents pointers (the list is allocated for them).
struct VstEvents
{
    std::int32_t numEvents;
    std::intptr_t reserved;
    VstEvent* events[2];
};

// The list's pointers, as many as it holds: the declared two are only the start of the array.
inline VstEvent** EventSlots(VstEvents* pEvents)
{
    return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(pEvents) + offsetof(VstEvents, events));
}
inline VstEvent* const* EventSlots(const VstEvents* pEvents)
{
    return reinterpret_cast<VstEvent* const*>(
        reinterpret_cast<const char*>(pEvents) + offsetof(VstEvents, events));
}

struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};

static_assert(sizeof(VstTimeInfo) == 88, "the time record has 88 bytes");

struct ERect
{
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

} // namespace qm::vst
