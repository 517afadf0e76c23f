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

void CMidiMeasure::RenderDrumPattern(
    CDrumTrack& sequence, CDrumData*& pEntry, DWORD& nBar, CMidiInstrument* pPercussion)
{
    std::array<CMidiControlEvent*, 2> controllers { nullptr, nullptr };
    if (!m_pPrev && pPercussion)
        controllers = TakeDrumMixControllers(this, pPercussion);
    RemoveAllNoteGroups();
    DetachAll(true);
    // Put back even when no pattern covers the measure: they hold the track's pan and volume as
    // the user set them, which a pattern entered later plays at.
    for (CMidiControlEvent* pControl : controllers) {
        if (pControl)
            AddEvent(pControl);
    }
    if (!m_pSystem)
        return;
    for (int b = 0; b < m_pSystem->GetBarCount(); ++b, ++nBar) {
        while (pEntry && !pEntry->IsOpenEnd() && nBar > DWORD(pEntry->GetLastMeasure()))
            pEntry = sequence.Next();
        if (!pEntry)
            continue;
        pEntry->SeekMeasure(nBar);
        AddDrumBarHits(*pEntry, b, pPercussion);
    }
}

void CMidiMeasure::AddDrumBarHits(CDrumData& pattern, int nBarInSystem, CMidiInstrument* pPercussion)
{
    if (!m_pSystem)
        return;
    CMidi* pMidi = GetMidi();
    const long long length = m_pSystem->GetMeasureLength();
    const int nBeats = m_pSystem->GetNumerator();
    while (const TDrumEvent* pHit = pattern.NextEvent()) {
        const int nStart = pHit->GetStartTicks(int(length), nBeats);
        if (nStart >= length)
            break;
        const long long duration
            = std::min<long long>(pHit->GetDurationTicks(int(length), nBeats), length - nStart);
        if (duration < 1)
            continue;
        const long long tick = length * nBarInSystem + nStart;
        auto* pNote = new CMidiNote(
            pMidi ? pMidi->NextObjectId() : 0, pHit->key, pHit->velocity, int(tick), int(duration));
        pNote->SetInstrument(pPercussion);
        AddEvent(pNote);
    }
}

void CMidiTrack::RegenerateDrumTrack(CMidiSystem* pFrom)
{
    CMidi* pMidi = GetMidi();
    CScore* pScore = pMidi ? pMidi->GetScore() : nullptr;
    CMidiInstrumentList* pInstruments = pMidi ? pMidi->GetInstrumentList() : nullptr;
    if (!IsDrumTrack() || !pFrom || !pScore || !pInstruments || pFrom->GetPart() != m_pPart)
        return;
    CMidiInstrument* pPercussion = pInstruments->GetPercussionInstrument();
    // A copy: reading moves the entries' play cursors.
    CDrumTrack sequence(pScore->GetDrumTrack());
    DWORD nBar = DWORD(m_pPart->GetFirstMeasureNumber(pFrom));
    sequence.Seek(nBar);
    CDrumData* pEntry = sequence.Next();
    // Measures past the last entry are rendered too, empty: they play silence as a silent range
    // does, and keep no hits of an entry since removed or shortened.
    for (CMidiSystem* pSystem = pFrom; pSystem; pSystem = pSystem->GetNext()) {
        CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(this);
        if (!pMeasure)
            break;
        pMeasure->RenderDrumPattern(sequence, pEntry, nBar, pPercussion);
    }
}

} // namespace qm
