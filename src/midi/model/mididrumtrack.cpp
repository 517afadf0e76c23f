// The automatic drum track's measures, filled from the score's drum track: each bar plays the
// pattern entry that covers its bar number.
#include "midi/model/miditrack.h"

#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "score/model/drumtrack.h"
#include "score/model/score.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

constexpr int kDrumVolumeController = 7;
constexpr int kDrumPanController = 10;

// The first measure's pan and volume controllers, taken out of it (created when missing).
std::array<CMidiControlEvent*, 2> TakeDrumMixControllers(CMidiMeasure* pMeasure, CMidiInstrument* pPercussion)
{
    std::array<CMidiControlEvent*, 2> controllers { nullptr, nullptr };
    const std::array<int, 2> numbers { kDrumPanController, kDrumVolumeController };
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
            if (pControl && pControl->GetController() == numbers[i]) {
                controllers[i] = pControl;
                break;
            }
        }
        if (controllers[i]) {
            pMeasure->RemoveEvent(controllers[i], false);
        } else {
            CMidi* pMidi = pMeasure->GetMidi();
            const int nValue
                = numbers[i] == kDrumPanController ? pPercussion->GetPan() : pPercussion->GetVolume();
            controllers[i] = new CMidiControlEvent(pMidi ? pMidi->NextObjectId() : 0, numbers[i], nValue);
            controllers[i]->SetInstrument(pPercussion);
        }
    }
    return controllers;
}

} // namespace

void CMidiTrack::RegenerateDrumTrack(CMidiSystem* pFrom)
{
    CMidi* pMidi = GetMidi();
    CScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    CMidiInstrumentList* pInstruments = pMidi ? pMidi->GetInstrumentList() : nullptr;
    if (!IsDrumTrack() || !pFrom || !pScore || !pInstruments || pFrom->GetPart() != m_pPart)
        return;
    CMidiInstrument* pPercussion = pInstruments->GetPercussionInstrument();
    // A copy: reading moves the entries' play cursors.
    CDrumTrack track(pScore->GetDrumTrack());
    DWORD bar = DWORD(m_pPart->GetFirstMeasureNumber(pFrom));
    track.Seek(bar);
    CDrumData* pEntry = track.Next();
    for (CMidiSystem* pSystem = pFrom; pSystem; pSystem = pSystem->GetNext()) {
        CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(this);
        if (!pMeasure)
            break;
        std::array<CMidiControlEvent*, 2> controllers { nullptr, nullptr };
        if (!pMeasure->GetPrev())
            controllers = TakeDrumMixControllers(pMeasure, pPercussion);
        pMeasure->RemoveAllNoteGroups();
        pMeasure->DetachAll(true);
        for (CMidiControlEvent* pControl : controllers) {
            if (pControl)
                pMeasure->AddEvent(pControl);
        }
        const long long length = pSystem->GetMeasureLength();
        const int nBeats = pSystem->GetNumerator();
        for (int b = 0; b < pSystem->GetBarCount(); ++b, ++bar) {
            while (pEntry && !pEntry->IsOpenEnd() && bar > DWORD(pEntry->GetLastMeasure()))
                pEntry = track.Next();
            if (!pEntry)
                continue;
            pEntry->SeekMeasure(bar);
            while (const TDrumEvent* pHit = pEntry->NextEvent()) {
                const int nStart = pHit->GetStartTicks(int(length), nBeats);
                if (nStart >= length)
                    break;
                const long long duration
                    = std::min<long long>(pHit->GetDurationTicks(int(length), nBeats), length - nStart);
                if (duration < 1)
                    continue;
                const long long tick = length * b + nStart;
                auto* pNote = new CMidiNote(
                    pMidi->NextObjectId(), pHit->key, pHit->velocity, int(tick), int(duration));
                pNote->SetInstrument(pPercussion);
                pMeasure->AddEvent(pNote);
            }
        }
    }
}

} // namespace qm
