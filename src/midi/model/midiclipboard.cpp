#include "midi/model/midiclipboard.h"

#include "editing/edittransaction.h"
#include "editing/midieventoperations.h"
#include "editing/midistructureoperations.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/staff.h"

#include <algorithm>

namespace qm {

namespace {

// The events a copy or a delete works on: the events of the measure less note-offs, tie
// continuations, rendered events and the end of the track.
std::vector<CMidiTrackEvent*> EditableEvents(const CMidiTrack& track, const CMidiMeasure& measure)
{
    std::vector<CMidiTrackEvent*> events;
    for (CMidiTrackEvent* pEvent : measure.GetEvents()) {
        if (dynamic_cast<CMidiDurationEndEvent*>(pEvent) || pEvent->GetGenerator()
            || pEvent == track.GetEndOfTrack())
            continue;
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && pNote->GetTiePrevious())
            continue;
        events.push_back(pEvent);
    }
    return events;
}

// Ticks at one division as ticks at another, to the nearest.
long long ClipboardRescale(long long ticks, int nFrom, int nTo)
{
    if (nFrom <= 0 || nTo <= 0 || nFrom == nTo)
        return ticks;
    const long long scaled = ticks * nTo;
    return scaled >= 0 ? (scaled + nFrom / 2) / nFrom : -((-scaled + nFrom / 2) / nFrom);
}

CEditTransaction* TransactionOf(const CMidiPart* pPart)
{
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    return pMidi ? pMidi->GetEditContext() : nullptr;
}

// Notes of a staff-linked track change on the MIDI side only (no transaction): their measures
// are written back into the score afterwards, and that score edit is what undo restores.
CEditTransaction* ClipboardTransactionFor(const CMidiTrackEvent* pEvent, CEditTransaction* pTransaction)
{
    const CMidiTrack* pTrack = pEvent ? pEvent->GetTrack() : nullptr;
    const CMidi* pMidi = pTrack ? pTrack->GetMidi() : nullptr;
    const bool bLinkedNote
        = dynamic_cast<const CMidiNote*>(pEvent) && pTrack->GetStaff() && pMidi && pMidi->GetScore();
    return bLinkedNote ? nullptr : pTransaction;
}

// A new, unnamed track after the part's last, with a measure in every system (without them
// nothing could be pasted into it); undoable when the transaction records.
CMidiTrack* ClipboardNewTrack(CMidiPart& part, CEditTransaction* pTransaction)
{
    CMidi* pMidi = part.GetMidi();
    if (pMidi && pTransaction && pTransaction->IsRecording()) {
        const int nId = pMidi->NextObjectId();
        if (!pTransaction->Execute(std::make_unique<COpMidiTrackIns>(
                pMidi, DWORD(part.GetObjectId()), DWORD(nId), part.GetTrackCount(), CString())))
            return nullptr;
        CMidiTrack* pTrack = part.FindTrack(nId);
        for (CMidiSystem* pSystem = part.GetFirstSystem(); pTrack && pSystem; pSystem = pSystem->GetNext())
            pTransaction->Execute(
                std::make_unique<COpMidiMeasureIns>(*pTrack, *pSystem, DWORD(pMidi->NextObjectId())));
        return pTrack;
    }
    auto* pTrack = new CMidiTrack(pMidi ? pMidi->NextObjectId() : 0, &part, false);
    part.AppendTrack(pTrack);
    for (CMidiSystem* pSystem = part.GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        pTrack->AppendMeasure(new CMidiMeasure(pMidi ? pMidi->NextObjectId() : 0), pSystem);
    return pTrack;
}

using TClipboardInstrumentMap = std::map<const CMidiInstrument*, CMidiInstrument*>;

// The copy of a source instrument in the content's list, made on first use; null for null.
CMidiInstrument* ClipboardCopyInstrument(
    CMidiInstrumentList& copies, TClipboardInstrumentMap& map, const CMidiInstrument* pSource)
{
    if (!pSource)
        return nullptr;
    CMidiInstrument*& pCopy = map[pSource];
    if (!pCopy) {
        pCopy = pSource->Clone();
        copies.Add(pCopy);
    }
    return pCopy;
}

// The copied event bound to the copy of its source's instrument.
void ClipboardBindCopy(CMidiTrackEvent& copy, CMidiInstrumentList& copies, TClipboardInstrumentMap& map)
{
    if (auto* pEvent = dynamic_cast<CMidiEvent*>(&copy))
        pEvent->SetInstrument(ClipboardCopyInstrument(copies, map, pEvent->GetInstrument()));
    else if (auto* pName = dynamic_cast<CMidiInstrumentNameText*>(&copy))
        pName->SetInstrument(ClipboardCopyInstrument(copies, map, pName->GetInstrument()));
}

// A new instrument of the document like the copied one, undoable when the transaction records.
CMidiInstrument* ClipboardNewInstrument(
    CMidi& midi, const CMidiInstrument& like, CEditTransaction* pTransaction)
{
    CMidiInstrumentList* pList = midi.GetInstrumentList();
    if (!pList)
        return nullptr;
    if (pTransaction && pTransaction->IsRecording()) {
        TMidiInstrumentRecord record;
        record.nProgram = like.GetProgram();
        record.nPort = like.GetPort();
        record.nChannel = like.GetChannel();
        record.bDrum = like.IsDrum();
        record.bFixedChannel = like.IsFixedChannel();
        record.strName = like.GetName();
        const int nId = midi.NextObjectId();
        if (!pTransaction->Execute(std::make_unique<COpMidiInstrumentIns>(&midi, DWORD(nId), record)))
            return nullptr;
        return pList->FindById(nId);
    }
    CMidiInstrument* pInstrument = pList->NewInstrument();
    pInstrument->SetProgram(like.GetProgram());
    pInstrument->SetPort(like.GetPort());
    pInstrument->SetChannel(like.GetChannel());
    pInstrument->SetDrum(like.IsDrum());
    pInstrument->SetFixedChannel(like.IsFixedChannel());
    pInstrument->SetName(like.GetName());
    return pInstrument;
}

} // namespace

CMidiClipboard::CMidiClipboard() = default;

CMidiClipboard::~CMidiClipboard() = default;

bool CMidiClipboard::IsEmpty() const
{
    return !m_pContent || m_pContent->GetPartCount() == 0 || m_pContent->GetPart(0)->GetTrackCount() == 0;
}

bool CMidiClipboard::CopyTracks(CMidiPart* pPart, int nFirst, int nLast, bool bWholePart)
{
    // The copied systems run from the first to the last one holding a saved event. A part's
    // selection is one of bars: any saved event marks its system (a rendered one too), and bars
    // selected with nothing to copy in them still copy as empty bars.
    int nFirstSystem = -1;
    int nLastSystem = -1;
    for (const CMidiSystem* pSystem = bWholePart ? pPart->GetFirstSystem() : nullptr; pSystem;
         pSystem = pSystem->GetNext()) {
        if (!pSystem->FindSavedRange(nullptr, nullptr))
            continue;
        nFirstSystem = nFirstSystem < 0 ? pSystem->GetIndex() : nFirstSystem;
        nLastSystem = pSystem->GetIndex();
    }
    for (int i = nFirst; !bWholePart && i <= nLast; ++i) {
        CMidiTrack* pTrack = pPart->GetTrack(i);
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            const std::vector<CMidiTrackEvent*> events = EditableEvents(*pTrack, *pMeasure);
            const CMidiSystem* pSystem = pMeasure->GetSystem();
            if (!pSystem || std::none_of(events.begin(), events.end(), [](const CMidiTrackEvent* p) {
                    return p->GetSaved();
                }))
                continue;
            nFirstSystem
                = nFirstSystem < 0 ? pSystem->GetIndex() : std::min(nFirstSystem, pSystem->GetIndex());
            nLastSystem = std::max(nLastSystem, pSystem->GetIndex());
        }
    }
    if (nFirstSystem < 0)
        return false;

    auto pContent = std::make_unique<CMidi>();
    CMidi* pSourceMidi = pPart->GetMidi();
    pContent->SetDivisionValue(pSourceMidi ? pSourceMidi->GetDivision() : CMidi::kDefaultDivision);
    // The instruments in use, copied into the content's own list.
    CMidiInstrumentList& instrumentCopies = *pContent->GetInstrumentList();
    TClipboardInstrumentMap instruments;
    if (const CMidiInstrumentList* pSourceList = pSourceMidi ? pSourceMidi->GetInstrumentList() : nullptr) {
        for (const CMidiInstrument* pInstrument : pSourceList->GetInstruments()) {
            if (pInstrument->GetUseCount() != 0)
                ClipboardCopyInstrument(instrumentCopies, instruments, pInstrument);
        }
    }
    // The content's part, tracks and bars carry the ids of what they were copied from, so that
    // they can be told apart and traced back; the first track's bars have none when it was not
    // copied.
    CMidiPart* pCopyPart = pContent->NewPart(0);
    pCopyPart->SetObjectId(pPart->GetObjectId());
    if (CMidiTrack* pCopyFirst = pCopyPart->GetFirstTrack(); pCopyFirst && pPart->GetFirstTrack())
        pCopyFirst->SetObjectId(pPart->GetFirstTrack()->GetObjectId());
    // The part's first track is the content's first; the other copied tracks follow it in order.
    std::vector<CMidiTrack*> copies;
    for (int i = nFirst; i <= nLast; ++i) {
        if (i == 0) {
            copies.push_back(pCopyPart->GetFirstTrack());
            continue;
        }
        auto* pCopy = new CMidiTrack(pPart->GetTrack(i)->GetObjectId(), pCopyPart, false);
        pCopyPart->AppendTrack(pCopy);
        copies.push_back(pCopy);
    }
    for (int nSystem = nFirstSystem; nSystem <= nLastSystem; ++nSystem) {
        const CMidiSystem* pSource = pPart->GetSystem(nSystem);
        CMidiSystem* pCopy = pCopyPart->AppendSystem(true);
        if (pSource && pCopy)
            pCopy->SetTimeSignatureRecord(pSource->GetTimeSignature());
        for (int nTrack = 0; nTrack < pCopyPart->GetTrackCount(); ++nTrack) {
            CMidiTrack* pCopyTrack = pCopyPart->GetTrack(nTrack);
            CMidiMeasure* pCopyMeasure = pCopyTrack->GetMeasure(nSystem - nFirstSystem);
            const auto it = std::find(copies.begin(), copies.end(), pCopyTrack);
            const CMidiMeasure* pSourceMeasure = it == copies.end()
                ? nullptr
                : pPart->GetTrack(nFirst + int(it - copies.begin()))->GetMeasure(nSystem);
            if (pCopyMeasure)
                pCopyMeasure->SetObjectId(pSourceMeasure ? pSourceMeasure->GetObjectId() : 0);
        }
    }
    const CMidiSystem* pOrigin = pPart->GetSystem(nFirstSystem);
    const long long origin = pOrigin ? pOrigin->GetStartTime() : 0;

    bool bCopied = false;
    long long start = 0;
    long long end = 0;
    for (int i = nFirst; i <= nLast; ++i) {
        CMidiTrack* pTrack = pPart->GetTrack(i);
        CMidiTrack* pCopyTrack = copies[size_t(i - nFirst)];
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            const CMidiSystem* pSystem = pMeasure->GetSystem();
            if (!pSystem || pSystem->GetIndex() < nFirstSystem || pSystem->GetIndex() > nLastSystem)
                continue;
            for (CMidiTrackEvent* pEvent : EditableEvents(*pTrack, *pMeasure)) {
                if (!pEvent->GetSaved())
                    continue;
                CMidiTrackEvent* pCopy = pEvent->Clone();
                if (!pCopy)
                    continue;
                ClipboardBindCopy(*pCopy, instrumentCopies, instruments);
                // Rendering is not copied: the copy plays at its written tick, a note for its
                // whole written tied length (split again at the content's bar lines).
                const long long tick = std::max(0LL, pEvent->GetAbsTime2() - origin);
                long long total = 0;
                if (auto* pNote = dynamic_cast<CMidiNote*>(pCopy)) {
                    total = static_cast<const CMidiNote*>(pEvent)->GetTiedDuration(1);
                    pCopyTrack->MoveNoteTo(pNote, tick, total);
                } else {
                    pCopyTrack->MoveEventTo(pCopy, tick, false);
                }
                if (!pCopy->GetMeasure()) {
                    delete pCopy;
                    continue;
                }
                start = bCopied ? std::min(start, tick) : tick;
                end = bCopied ? std::max(end, tick + total) : tick + total;
                bCopied = true;
            }
        }
    }
    if (!bCopied && !bWholePart)
        return false;
    m_pContent = std::move(pContent);
    m_instrumentMap = std::move(instruments);
    m_nFirstTrack = nFirst;
    m_start = start;
    m_length = std::max(0LL, end - start);
    return true;
}

const CMidiInstrumentList* CMidiClipboard::GetInstrumentList() const
{
    return m_pContent ? m_pContent->GetInstrumentList() : nullptr;
}

CMidiInstrument* CMidiClipboard::MappedInstrument(const CMidiInstrument* pCopy) const
{
    const auto it = pCopy ? m_instrumentMap.find(pCopy) : m_instrumentMap.end();
    return it == m_instrumentMap.end() ? nullptr : it->second;
}

bool CMidiClipboard::MapInstruments(CMidiPart& part, const std::vector<CMidiTrack*>& targets,
    int nFirstContentTrack, CEditTransaction* pTransaction)
{
    m_instrumentMap.clear();
    CMidi* pMidi = part.GetMidi();
    CMidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    const CMidiPart* pContentPart = m_pContent->GetPart(0);
    if (!pList)
        return false;
    // Each instrument of the content with the first track that receives events of it (an
    // instrument name counts too).
    std::map<const CMidiInstrument*, CMidiTrack*> users;
    for (size_t i = 0; i < targets.size(); ++i) {
        const CMidiTrack* pContentTrack
            = targets[i] ? pContentPart->GetTrack(nFirstContentTrack + int(i)) : nullptr;
        for (CMidiMeasure* pMeasure = pContentTrack ? pContentTrack->GetFirstMeasure() : nullptr; pMeasure;
             pMeasure = pMeasure->GetNext()) {
            for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                const auto* pChannelEvent = dynamic_cast<const CMidiEvent*>(pEvent);
                const auto* pName = dynamic_cast<const CMidiInstrumentNameText*>(pEvent);
                const CMidiInstrument* pUsed = pChannelEvent ? pChannelEvent->GetInstrument()
                    : pName                                  ? pName->GetInstrument()
                                                             : nullptr;
                if (pUsed)
                    users.emplace(pUsed, targets[i]);
            }
        }
    }
    for (CMidiInstrument* pCopy : m_pContent->GetInstrumentList()->GetInstruments()) {
        const auto it = users.find(pCopy);
        if (it == users.end())
            continue;
        CMidiTrack* pTarget = it->second;
        CMidiInstrument* pMapped = nullptr;
        // A staff plays a voice on the instrument it gives that voice.
        if (CStaff* pStaff = pMidi->GetScore() ? pTarget->GetStaff() : nullptr)
            pMapped = pStaff->GetMidiInstrument(std::clamp(pCopy->GetVoiceSlot(), 0, 3));
        for (size_t i = 0; !pMapped && i < pList->GetInstruments().size(); ++i) {
            if (pList->GetInstruments()[i]->GetChannel() == pCopy->GetChannel())
                pMapped = pList->GetInstruments()[i];
        }
        if (!pMapped)
            pMapped = ClipboardNewInstrument(*pMidi, *pCopy, pTransaction);
        if (!pMapped)
            return false;
        m_instrumentMap[pCopy] = pMapped;
    }
    return true;
}

bool CMidiClipboard::CopyPart(CMidiPart* pPart)
{
    if (!pPart || pPart->GetTrackCount() == 0)
        return false;
    return CopyTracks(pPart, 0, pPart->GetTrackCount() - 1, true);
}

bool CMidiClipboard::CopyTrack(CMidiTrack* pTrack)
{
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    const int nIndex = pPart ? pPart->GetTrackIndex(pTrack) : -1;
    return nIndex >= 0 && CopyTracks(pPart, nIndex, nIndex, false);
}

void CMidiClipboard::NoteTouched(CMidiMeasure* pMeasure)
{
    if (pMeasure && std::find(m_touched.begin(), m_touched.end(), pMeasure) == m_touched.end())
        m_touched.push_back(pMeasure);
}

bool CMidiClipboard::DeleteSaved(CMidiTrack* pTrack, CEditTransaction* pTransaction)
{
    bool bDeleted = false;
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : EditableEvents(*pTrack, *pMeasure)) {
            if (!pEvent->GetSaved())
                continue;
            // The pieces of a tie chain in later measures go with it.
            std::vector<CMidiMeasure*> chain;
            for (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote; pNote = pNote->GetTieNext())
                chain.push_back(pNote->GetMeasure());
            // An event that stays (the program change a staff's track keeps for its instrument)
            // changes no measure and deletes nothing.
            if (!pEvent->Delete(ClipboardTransactionFor(pEvent, pTransaction)))
                continue;
            for (CMidiMeasure* pTouched : chain)
                NoteTouched(pTouched);
            NoteTouched(pMeasure);
            bDeleted = true;
        }
    }
    return bDeleted;
}

bool CMidiClipboard::DeletePart(CMidiPart* pPart)
{
    m_touched.clear();
    bool bDeleted = false;
    for (int i = 0; pPart && i < pPart->GetTrackCount(); ++i)
        bDeleted = DeleteSaved(pPart->GetTrack(i), TransactionOf(pPart)) || bDeleted;
    // Bar by bar, the tracks of a bar in their order, as the score is written back.
    std::stable_sort(m_touched.begin(), m_touched.end(), [](const CMidiMeasure* a, const CMidiMeasure* b) {
        const CMidiSystem* pA = a->GetSystem();
        const CMidiSystem* pB = b->GetSystem();
        return (pA ? pA->GetIndex() : 0) < (pB ? pB->GetIndex() : 0);
    });
    return bDeleted;
}

bool CMidiClipboard::DeleteTrack(CMidiTrack* pTrack)
{
    m_touched.clear();
    return pTrack && DeleteSaved(pTrack, TransactionOf(pTrack->GetPart()));
}

bool CMidiClipboard::CutPart(CMidiPart* pPart)
{
    return CopyPart(pPart) && DeletePart(pPart);
}

bool CMidiClipboard::CutTrack(CMidiTrack* pTrack)
{
    return CopyTrack(pTrack) && DeleteTrack(pTrack);
}

bool CMidiClipboard::Paste(CMidiPart* pPart, int nRepetitions, int nTick, int nFirstTrack, int nKind,
    bool bAllToTrack, bool bNewTracks)
{
    m_touched.clear();
    m_bTooLong = false;
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (IsEmpty() || !pMidi || nRepetitions < 1 || nTick < 0)
        return false;
    CEditTransaction* pTransaction = pMidi->GetEditContext();
    const int nDivision = pMidi->GetDivision();
    const int nContentDivision = m_pContent->GetDivision();
    auto scaled = [&](long long ticks) { return ClipboardRescale(ticks, nContentDivision, nDivision); };
    const long long length = scaled(m_length);
    const long long total = length * nRepetitions;
    const long long end = nTick + total;
    // A paste that would take the part past its bar limit is refused before anything changes:
    // the bars would be made one by one. The limit holds for the last tick the span covers.
    const long long last = (nKind == kPasteMakeRoom ? pPart->GetEndTime() + total : end) - 1;
    m_bTooLong = !pPart->WithinBarLimit(std::max<long long>(nTick, last));
    if (m_bTooLong)
        return false;

    // The copied tracks in order onto the part's tracks; the content's first track takes part
    // only when the part's first track was copied.
    const CMidiPart* pContentPart = m_pContent->GetPart(0);
    const int nSkipped = m_nFirstTrack == 0 ? 0 : 1;
    const int nCopiedTracks = pContentPart->GetTrackCount() - nSkipped;
    std::vector<CMidiTrack*> targets(size_t(nCopiedTracks), nullptr);
    int nTarget = bNewTracks ? pPart->GetTrackCount() : std::max(0, nFirstTrack);
    for (int i = 0; i < nCopiedTracks; ++i) {
        if (nTarget >= pPart->GetTrackCount()) {
            if (!bNewTracks)
                break;
            if (!ClipboardNewTrack(*pPart, pTransaction))
                break;
            nTarget = pPart->GetTrackCount() - 1;
        }
        CMidiTrack* pTrack = pPart->GetTrack(nTarget);
        targets[size_t(i)] = pTrack && pTrack->IsEditable() ? pTrack : nullptr;
        if (!bAllToTrack)
            ++nTarget;
    }
    if (std::all_of(targets.begin(), targets.end(), [](CMidiTrack* pTrack) { return !pTrack; }))
        return false;

    // The part reaches the end of the pasted span, or its old end moved on by the span when making
    // room; once for all tracks, undoably (a score's part keeps its bars).
    pPart->InsertSystemAt(pTransaction, nKind == kPasteMakeRoom ? pPart->GetEndTime() + total : end, true);
    if (!pPart->PrepareRange(pTransaction, nTick, total))
        return false;
    // Adding moves nothing, but every bar of the receiving tracks from the one at the tick to the
    // one at the span's end counts as changed, written to or not.
    for (CMidiTrack* pTrack : nKind == kPasteAdd ? targets : std::vector<CMidiTrack*>()) {
        for (CMidiMeasure* pMeasure = pTrack ? pTrack->GetMeasureAt(nTick, false) : nullptr; pMeasure;
             pMeasure = pMeasure->GetNext()) {
            const CMidiSystem* pSystem = pMeasure->GetSystem();
            if (!pSystem || pSystem->GetStartTime() > end)
                break;
            NoteTouched(pMeasure);
        }
    }
    // Room for the span: what lies in it goes (replace) or moves behind it (make room). Rendered
    // events are left to their note groups: every bar changed here is queued for rendering again,
    // which remakes them from the written notes where these now lie, and deleting them here would
    // put them out of undo's reach.
    if (nKind == kPasteReplace || nKind == kPasteMakeRoom) {
        for (CMidiTrack* pTrack : targets) {
            if (!pTrack)
                continue;
            std::vector<CMidiTrackEvent*> events;
            std::vector<CMidiNote*> straddling;
            // Replacing: notes that start in the span and sound on past it.
            std::vector<CMidiNote*> overhanging;
            for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure;
                 pMeasure = pMeasure->GetNext()) {
                for (CMidiTrackEvent* pEvent : EditableEvents(*pTrack, *pMeasure)) {
                    const long long at = pEvent->GetAbsTime2();
                    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                    const long long noteEnd = pNote ? at + pNote->GetTiedDuration(1) : at;
                    // Replacing keeps the instrument changes in the span: what follows the paste
                    // still plays on the instruments it was written for.
                    const bool bKept = nKind == kPasteReplace && dynamic_cast<CMidiProgramChange*>(pEvent);
                    if (at >= nTick && (nKind == kPasteMakeRoom || at < end) && !bKept) {
                        if (nKind == kPasteReplace && pNote && noteEnd > end)
                            overhanging.push_back(pNote);
                        else
                            events.push_back(pEvent);
                    }
                    if (pNote && at < nTick && noteEnd > nTick)
                        straddling.push_back(pNote);
                }
            }
            if (nKind == kPasteMakeRoom) {
                // Latest first, so no event lands on one still to move.
                std::sort(
                    events.begin(), events.end(), [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
                        return a->GetAbsTime2() > b->GetAbsTime2();
                    });
            }
            for (CMidiTrackEvent* pEvent : events) {
                NoteTouched(pEvent->GetMeasure());
                CEditTransaction* pEdit = ClipboardTransactionFor(pEvent, pTransaction);
                if (nKind == kPasteReplace)
                    pEvent->Delete(pEdit);
                else
                    pEvent->ChangeTime(pEdit, int(pEvent->GetAbsTime2() + total));
            }
            // Replacing leaves what sounds after the span: such a note keeps its part from the end
            // of the span on.
            for (CMidiNote* pNote : overhanging) {
                const long long rest = pNote->GetAbsTime2() + pNote->GetTiedDuration(1) - end;
                NoteTouched(pNote->GetMeasure());
                CEditTransaction* pEdit = ClipboardTransactionFor(pNote, pTransaction);
                if (pNote->SetTimeAndTiedDuration(pEdit, end, rest))
                    NoteTouched(pNote->GetMeasure());
            }
            // A note sounding across the tick keeps its part before it. Making room, the rest sounds
            // after the span; replacing, only what sounded past the span's end is left of it.
            for (CMidiNote* pNote : straddling) {
                const long long at = pNote->GetAbsTime2();
                const long long noteEnd = at + pNote->GetTiedDuration(1);
                const long long rest = nKind == kPasteMakeRoom ? noteEnd - nTick : noteEnd - end;
                NoteTouched(pNote->GetMeasure());
                CEditTransaction* pEdit = ClipboardTransactionFor(pNote, pTransaction);
                pNote->SetTiedDuration(pEdit, nTick - at);
                if (rest <= 0)
                    continue;
                CMidiMeasure* pTarget = pTrack->GetMeasureAt(end, false);
                const CMidiSystem* pSystem = pTarget ? pTarget->GetSystem() : nullptr;
                if (!pSystem)
                    continue;
                if (CMidiNote* pRest
                    = pNote->InsertCopy(pEdit, pTarget, int(end - pSystem->GetStartTime()), rest))
                    NoteTouched(pRest->GetMeasure());
            }
        }
    }
    pPart->GetOrAppendSystemAt(std::max<long long>(end, nTick + 1) - 1, false);
    if (!MapInstruments(*pPart, targets, nSkipped, pTransaction))
        return false;

    for (int nRepetition = 0; nRepetition < nRepetitions; ++nRepetition) {
        const long long offset = nTick + length * nRepetition;
        for (int nCopy = nSkipped; nCopy < pContentPart->GetTrackCount(); ++nCopy) {
            CMidiTrack* pTrack = targets[size_t(nCopy - nSkipped)];
            const CMidiTrack* pContentTrack = pContentPart->GetTrack(nCopy);
            if (!pTrack)
                continue;
            for (CMidiMeasure* pContentMeasure = pContentTrack->GetFirstMeasure(); pContentMeasure;
                 pContentMeasure = pContentMeasure->GetNext()) {
                for (CMidiTrackEvent* pEvent : EditableEvents(*pContentTrack, *pContentMeasure)) {
                    if (dynamic_cast<CMidiTimeSignature*>(pEvent))
                        continue;
                    const long long at = scaled(pEvent->GetAbsTime2() - m_start) + offset;
                    CMidiMeasure* pMeasure = pTrack->GetMeasureAt(at, false);
                    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
                    if (!pSystem)
                        continue;
                    // A bar the score holds takes its instrument from the score, and plays what
                    // is pasted, not the bar before.
                    CMeasure* pScoreMeasure = pMeasure->GetScoreMeasure();
                    if (pScoreMeasure && dynamic_cast<CMidiProgramChange*>(pEvent))
                        continue;
                    pMeasure->MakeRepeatLast(pTransaction, false);
                    // Each event is inserted through the transaction, so that undo takes the paste back.
                    const int nAt = int(at - pSystem->GetStartTime());
                    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                    const bool bLinkedNote = pNote && pTrack->GetStaff() && pMidi->GetScore();
                    CEditTransaction* pEdit = bLinkedNote ? nullptr : pTransaction;
                    // The copy takes the destination's instrument mapped from the content's.
                    auto* pChannelEvent = dynamic_cast<CMidiEvent*>(pEvent);
                    CMidiInstrument* pMapped
                        = MappedInstrument(pChannelEvent ? pChannelEvent->GetInstrument() : nullptr);
                    CMidiTrackEvent* pPlaced = pNote ? pNote->InsertCopyFor(pEdit, pMeasure, nAt,
                                                   std::max(1LL, scaled(pNote->GetTiedDuration(1))), pMapped)
                        : pChannelEvent ? pChannelEvent->InsertCopyFor(pEdit, pMeasure, nAt, pMapped)
                                        : pEvent->InsertCopy(pEdit, pMeasure, nAt);
                    if (!pPlaced)
                        continue;
                    // An instrument name names the mapped instrument, never one of the content's.
                    if (auto* pName = dynamic_cast<CMidiInstrumentNameText*>(pPlaced)) {
                        CMidiInstrument* pNamed = MappedInstrument(
                            static_cast<const CMidiInstrumentNameText*>(pEvent)->GetInstrument());
                        if (pName->GetInstrument() != pNamed)
                            RunMidiEventEdit(
                                pEdit,
                                [&] {
                                    return std::make_unique<COpMidiTextInstrChg>(
                                        *pName, pNamed ? pNamed->GetObjectId() : 0);
                                },
                                [&] { pName->SetInstrument(pNamed); });
                    }
                    NoteTouched(pPlaced->GetMeasure());
                }
            }
        }
    }
    return true;
}

} // namespace qm
