// The VST instrument the tests load. Its sound is exact: each note-on sounds velocity / 127 on both
// outputs from its delta frame until its note-off, the sounding notes adding up; silence elsewhere.
// It logs every opcode it receives (and every MIDI event it is given as opcode 25 with the event's
// bytes as index and its delta frame as value) for the tests to read through the exported
// functions. QMVST_MODE, read when the entry runs, holds comma-separated switches:
//   callhost     - effOpen asks the host's version, vendor and product texts and keeps the answers
//   effect       - reports category 1 (an effect) instead of 2
//   editor0      - has an editor whose rectangle is 0 x 0; editor300: 300 x 400; editornull: none
//   candobypass  - answers the "bypass" capability with 1
// qmvst_set_hold makes every processing call wait until the hold is released, so that a test can
// keep the host's renderer busy.
// Built four times: the instrument; one exporting only "main"; one with no entry; one with a wrong
// magic number.
#include "midi/playback/vst/vstabi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define QMVST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace qm::vst;

namespace {

struct LogEntry
{
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    float opt;
};

std::mutex logMutex;
std::vector<LogEntry> opcodeLog;
std::vector<std::string> openAnswers;
AEffect effect;
HostCallback host = nullptr;
std::mutex holdMutex;
std::condition_variable holdChanged;
bool hold = false;
int heldCalls = 0;
std::string mode;
std::atomic<bool> bypassed { false }; // the plug-in's own bypass (opcode 44)
double sounding = 0.0; // the sum of the sounding notes' levels
float levels[16][128];
ERect editorRect;

bool HasMode(const char* pszSwitch)
{
    const std::string token = std::string(",") + pszSwitch + ",";
    return (std::string(",") + mode + ",").find(token) != std::string::npos;
}

void Log(std::int32_t opcode, std::int32_t index, std::intptr_t value, float opt)
{
    std::lock_guard<std::mutex> lock(logMutex);
    opcodeLog.push_back({ opcode, index, value, opt });
}

void CopyText(void* ptr, const char* text, std::size_t room)
{
    std::strncpy(static_cast<char*>(ptr), text, room - 1);
    static_cast<char*>(ptr)[room - 1] = '\0';
}

struct PendingEvent
{
    std::int32_t frame;
    unsigned char bytes[3];
};
std::vector<PendingEvent> pending;

void ApplyEvent(const PendingEvent& event)
{
    const int status = event.bytes[0] & 0xF0;
    const int channel = event.bytes[0] & 0x0F;
    const int note = event.bytes[1] & 0x7F;
    float& level = levels[channel][note];
    if (status == 0x90 && event.bytes[2] > 0) {
        sounding += double(event.bytes[2]) / 127.0 - level;
        level = float(event.bytes[2]) / 127.0f;
    } else if (status == 0x80 || status == 0x90) {
        sounding -= level;
        level = 0.0f;
    }
    if (sounding < 1e-9)
        sounding = 0.0;
}

std::atomic<int> idleCalls { 0 };

std::intptr_t Dispatcher(
    AEffect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    // Idle calls come every 20 ms while an editor shows: counted, not logged.
    if (opcode == effEditIdle)
        ++idleCalls;
    else if (opcode != effProcessEvents)
        Log(opcode, index, value, opt);
    switch (opcode) {
    case effOpen:
        if (HasMode("callhost") && host) {
            char text[64] = {};
            std::lock_guard<std::mutex> lock(logMutex);
            openAnswers.push_back(std::to_string(host(&effect, audioMasterVersion, 0, 0, nullptr, 0.0f)));
            host(&effect, audioMasterGetVendorString, 0, 0, text, 0.0f);
            openAnswers.push_back(text);
            host(&effect, audioMasterGetProductString, 0, 0, text, 0.0f);
            openAnswers.push_back(text);
        }
        return 0;
    case effGetParamName:
        CopyText(ptr, index == 0 ? "ByPass" : "Gain", 8);
        return 0;
    case effEditGetRect:
        if (!HasMode("editornull"))
            *static_cast<ERect**>(ptr) = &editorRect;
        return 1;
    case effProcessEvents: {
        const auto* events = static_cast<const VstEvents*>(ptr);
        if (!events || events->numEvents == 0)
            Log(opcode, -1, 0, 0.0f);
        for (int i = 0; events && i < events->numEvents; ++i) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(EventSlots(events)[i]);
            PendingEvent event { midi->deltaFrames,
                { std::uint8_t(midi->midiData[0]), std::uint8_t(midi->midiData[1]),
                    std::uint8_t(midi->midiData[2]) } };
            pending.push_back(event);
            Log(opcode, event.bytes[0] | event.bytes[1] << 8 | event.bytes[2] << 16, midi->deltaFrames, 0.0f);
        }
        return 1;
    }
    case effGetPlugCategory:
        return HasMode("effect") ? kPlugCategEffect : kPlugCategSynth;
    case effSetBypass:
        bypassed = value != 0;
        return 1;
    case effGetEffectName:
#ifdef QMVST_VARIANT_MAINONLY
        CopyText(ptr, "QM Old Synth", 32);
#else
        CopyText(ptr, "QM Test Synth", 32);
#endif
        return 1;
    case effCanDo:
        return HasMode("candobypass") && ptr && std::strcmp(static_cast<const char*>(ptr), "bypass") == 0 ? 1
                                                                                                          : 0;
    default:
        return 0;
    }
}

void ProcessReplacing(AEffect*, float**, float** outputs, std::int32_t frames)
{
    {
        std::unique_lock<std::mutex> lock(holdMutex);
        if (hold) {
            ++heldCalls;
            holdChanged.notify_all();
            // A minute at most: a hang guard for a test that never releases.
            holdChanged.wait_for(lock, std::chrono::minutes(1), [] { return !hold; });
        }
    }
    std::size_t next = 0;
    for (std::int32_t i = 0; i < frames; ++i) {
        while (next < pending.size() && pending[next].frame <= i)
            ApplyEvent(pending[next++]);
        const float value = bypassed ? 0.0f : float(sounding);
        outputs[0][i] = value;
        outputs[1][i] = value;
    }
    while (next < pending.size())
        ApplyEvent(pending[next++]);
    pending.clear();
}

AEffect* CreateEffect(HostCallback callback)
{
    const char* pszMode = std::getenv("QMVST_MODE");
    mode = pszMode ? pszMode : "";
    host = callback;
    effect = AEffect {};
    effect.magic = kEffectMagic;
#ifdef QMVST_VARIANT_BADMAGIC
    effect.magic = 0x56737451;
#endif
    effect.dispatcher = &Dispatcher;
    effect.processReplacing = &ProcessReplacing;
    effect.numParams = 2;
    effect.numInputs = 0;
    effect.numOutputs = 2;
    effect.flags = kEffFlagsCanReplacing;
    if (HasMode("editor0") || HasMode("editor300") || HasMode("editornull"))
        effect.flags |= kEffFlagsHasEditor;
    editorRect = HasMode("editor300") ? ERect { 0, 0, 400, 300 } : ERect { 0, 0, 0, 0 };
    std::memset(levels, 0, sizeof(levels));
    sounding = 0.0;
    bypassed = false;
    pending.clear();
    return &effect;
}

} // namespace

#if defined(QMVST_VARIANT_SYNTH) || defined(QMVST_VARIANT_BADMAGIC)
QMVST_EXPORT AEffect* VSTPluginMain(HostCallback callback)
{
    return CreateEffect(callback);
}
#elif defined(QMVST_VARIANT_MAINONLY)
// Older plug-ins export their entry as "main"; the C++ name would be taken for the program's.
QMVST_EXPORT AEffect* OldStyleEntry(HostCallback callback) __asm__("main");
AEffect* OldStyleEntry(HostCallback callback)
{
    return CreateEffect(callback);
}
#else
QMVST_EXPORT AEffect* NotAnEntry(HostCallback callback)
{
    return CreateEffect(callback);
}
#endif

QMVST_EXPORT int qmvst_log_count()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return int(opcodeLog.size());
}

QMVST_EXPORT int qmvst_log_entry(
    int i, std::int32_t* opcode, std::int32_t* index, std::intptr_t* value, float* opt)
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (i < 0 || std::size_t(i) >= opcodeLog.size())
        return 0;
    *opcode = opcodeLog[std::size_t(i)].opcode;
    *index = opcodeLog[std::size_t(i)].index;
    *value = opcodeLog[std::size_t(i)].value;
    *opt = opcodeLog[std::size_t(i)].opt;
    return 1;
}

QMVST_EXPORT void qmvst_set_hold(int nHold)
{
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        hold = nHold != 0;
        heldCalls = 0;
    }
    holdChanged.notify_all();
}

// 1 once a processing call waits in the hold (a minute at most), else 0.
QMVST_EXPORT int qmvst_wait_held()
{
    std::unique_lock<std::mutex> lock(holdMutex);
    return holdChanged.wait_for(lock, std::chrono::minutes(1), [] { return heldCalls > 0; }) ? 1 : 0;
}

QMVST_EXPORT int qmvst_idle_count()
{
    return idleCalls.load();
}

QMVST_EXPORT void qmvst_log_clear()
{
    idleCalls = 0;
    std::lock_guard<std::mutex> lock(logMutex);
    opcodeLog.clear();
    openAnswers.clear();
}

// The answers to the host calls effOpen made (callhost), joined with "|".
QMVST_EXPORT int qmvst_open_answers(char* buffer, int room)
{
    std::lock_guard<std::mutex> lock(logMutex);
    std::string joined;
    for (const std::string& answer : openAnswers)
        joined += (joined.empty() ? "" : "|") + answer;
    CopyText(buffer, joined.c_str(), std::size_t(room));
    return int(joined.size());
}

// Calls the host with this effect, as the plug-in would (automation, queries).
QMVST_EXPORT std::intptr_t qmvst_call_host(
    std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    return host ? host(&effect, opcode, index, value, ptr, opt) : 0;
}
