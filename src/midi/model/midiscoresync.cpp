/*
 * Builds the MIDI model from the score and brings single MIDI events up to date after score edits.
 * A full build runs from score to parts, then systems, then tracks and their measures, and last
 * the contents of each measure. Heads, voices and other chunks go through per-object sync
 * functions, which take an existing MIDI event to update or null to make a new one. Notes are tied
 * from whichever side is synced second, and spanners follow once their notes are there. The note,
 * resync and tie functions do nothing while the file's one switch is off, so it must be on before
 * a build that should produce notes.
 */
#include "midi/model/midiscoresync.h"

#include "framework/core/cachedcast.h"
#include "score/symbols/lyric.h"

#include "midi/model/midilyrictext.h"

#include "framework/io/zavformat.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/chunk.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tempochange.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>

namespace qm {

namespace {

// Starts off. The build functions do not test it themselves, so with it off they still create
// parts, tracks and measures, while SyncNoteToMidi adds no notes to them.
bool g_bScoreSync = false;

// Gives 0 when the measure is null or belongs to no MIDI model, so callers can create an event
// without testing for either.
int SyncNextId(const CMidiMeasure* pMeasure)
{
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    return pMidi ? pMidi->NextObjectId() : 0;
}

CMidiNote* SyncMidiNoteOf(const CNoteBaseChunk* pHead)
{
    return pHead ? pHead->GetMidiNote() : nullptr;
}

// The cast order picks the pitch source: a CNoteChunk computes its own pitch, a tablature head
// does so too, and any other head gives its cached one. Each path is clamped to the MIDI data
// range of 0 to 127.
int SyncHeadPitch(const CNoteBaseChunk& head)
{
    if (const auto* pNote = CachedCast<const CNoteChunk>(&head))
        return std::clamp(pNote->GetMidiPitch(), 0, 127);
    // A file older than the cached pitch holds none: the string and fret say what sounds.
    if (const auto* pTabNote = CachedCast<const CTabulatureNoteChunk>(&head))
        return std::clamp(pTabNote->GetMidiPitch(), 0, 127);
    return std::clamp(head.GetCachedMidiPitch(), 0, 127);
}

// A CNoteChunk supplies its playing velocity, other heads the plain one. Both are clamped to
// 0..127, as a MIDI data byte requires.
int SyncHeadVelocity(const CNoteBaseChunk& head)
{
    if (const auto* pNote = CachedCast<const CNoteChunk>(&head))
        return std::clamp(pNote->GetPlayingVelocity(), 0, 127);
    return std::clamp(head.GetVelocity(), 0, 127);
}

// Deletes the rendered continuation notes that hang off the note's tie chain. A rendered ornament
// hands the note's continuation on to the last note it plays, tied or (when they do not meet) as
// the next in its chain, so the ornament's own notes in the note's measure are looked along too.
void SyncDropRenderedContinuations(CMidiNote* pNote)
{
    // The following note is read before the delete, since the link goes with the deleted note. The
    // run ends at the first note without a generator, so notes that come from the score survive.
    auto dropTiedRun = [](CMidiNote* pNext) {
        while (pNext && pNext->GetGenerator()) {
            CMidiNote* pAfter = pNext->GetTieNext();
            DeleteTrackEvent(pNext);
            pNext = pAfter;
        }
    };
    // Each holder first loses its tied run, then the walk steps to the ornament note after it. The
    // ornament's own notes in this measure are only passed through, not deleted.
    for (CMidiNote* pHolder = pNote; pHolder;) {
        dropTiedRun(pHolder->GetTieNext());
        CMidiNote* pOrnament = pHolder->GetOrnamentNext();
        if (!pOrnament || !pOrnament->GetGenerator())
            break;
        // A generated note in another measure is the handed-on continuation itself, not one of the
        // ornament's own notes, so it is deleted with its run and the walk ends.
        if (pOrnament->GetMeasure() != pNote->GetMeasure()) {
            dropTiedRun(pOrnament);
            break;
        }
        pHolder = pOrnament;
    }
}

// A whole track built at once updates its staff's spanners after its last measure: updating
// every spanner after every measure made the build grow with the square of the bars.
bool SyncMeasureContentToMidi(CMeasure& measure, CMidiMeasure& midiMeasure, bool bUpdateSpanners);

} // namespace

void EnableScoreSync()
{
    g_bScoreSync = true;
}

void DisableScoreSync()
{
    g_bScoreSync = false;
}

bool IsScoreSyncEnabled()
{
    return g_bScoreSync;
}

// Replaces whatever the model held. A score without parts returns false with the model cleared but
// the default tempo already set; a part that fails to build clears the model again, so no
// half-built result is left.
bool BuildMidiFromScore(CScore& score, CMidi& midi)
{
    midi.Clear();
    if (auto* pTempo = CachedCast<CMidiTempo>(midi.GetTempoEvent()))
        pTempo->SetBpm(score.GetDefaultQuarterTempo());
    if (score.GetPartCount() == 0)
        return false;
    for (int i = 0; i < score.GetPartCount(); ++i) {
        CPart* pScorePart = score.GetPart(i);
        auto* pPart = new CMidiPart(int(pScorePart->GetObjectId()), &midi);
        midi.InsertPart(i, pPart);
        if (!BuildMidiPart(*pScorePart, *pPart)) {
            midi.Clear();
            return false;
        }
    }
    // Has to follow the loop: the drum part is found through each MIDI part's score part, which
    // BuildMidiPart links.
    UpdateMidiDrumPart(score, midi);
    midi.UpdateTempoEvent();
    return true;
}

// Finds the MIDI part by its link to the score's drum part. When there is none, or no pattern has
// hits, null is passed on, which replaces an earlier choice.
void UpdateMidiDrumPart(CScore& score, CMidi& midi)
{
    CMidiPart* pDrumPart = nullptr;
    // The drum part plays only when some pattern of the drum track has hits.
    if (score.GetDrumPart() && CDrumTrack(score.GetDrumTrack()).LoadPatterns()) {
        for (int i = 0; i < midi.GetPartCount() && !pDrumPart; ++i) {
            if (midi.GetPart(i)->GetScorePart() == score.GetDrumPart())
                pDrumPart = midi.GetPart(i);
        }
    }
    midi.SetAutoDrumPart(pDrumPart);
}

// Creates all systems before any track, because BuildMidiTrack places measures into systems that
// must already exist. A score part without a system manager leaves an empty MIDI part and counts
// as success.
bool BuildMidiPart(CPart& scorePart, CMidiPart& midiPart)
{
    midiPart.Reset();
    midiPart.SetScoreObject(&scorePart);
    CSystemManager* pManager = scorePart.GetSystemManager();
    if (!pManager)
        return true;
    // Every bar taken would otherwise move every track's End of Track, each move a search from
    // the first system: the build would grow with the square of the bars.
    midiPart.BeginBulkBuild();
    for (int i = 0; i < pManager->GetSystemCount(); ++i)
        AddMidiSystem(*pManager->GetSystem(i), midiPart);
    bool bBuilt = true;
    for (CStaff* pStaff : pManager->GetStaves()) {
        // An ossia staff gets no track, so track positions here count only the other staves.
        if (pStaff->IsOssia())
            continue;
        auto* pTrack = new CMidiTrack(int(pStaff->GetObjectId()), &midiPart, false);
        midiPart.AppendTrack(pTrack);
        bBuilt = BuildMidiTrack(*pStaff, *pTrack);
        if (!bBuilt)
            break;
    }
    // Reached after a failed track as well, because the loop breaks instead of returning; a return
    // in between would leave the part in bulk mode, where End of Track updates are skipped.
    midiPart.EndBulkBuild();
    return bBuilt;
}

// Works in two passes: first every measure is attached to its system, then contents are synced.
// IsTieContinuation asks for a measure's successor, so a note tied over a bar line needs both
// measures in place before its notes are made.
bool BuildMidiTrack(CStaff& staff, CMidiTrack& track)
{
    track.SetScoreObject(&staff);
    CMidiPart* pPart = track.GetPart();
    if (!pPart)
        return false;
    for (int i = 0; i < staff.GetMeasureCount(); ++i) {
        CMeasure* pMeasure = staff.GetMeasure(i);
        CSystem* pColumn = pMeasure->GetSystem();
        CMidiSystem* pSystem = pColumn ? CachedCast<CMidiSystem>(pColumn->GetMidiObject()) : nullptr;
        // Without a system linked to the column, the position decides: the track's current measure
        // count is the index the new measure is about to take.
        if (!pSystem)
            pSystem = pPart->GetSystem(track.GetMeasureCount());
        auto* pMidiMeasure = new CMidiMeasure(int(pMeasure->GetObjectId()));
        if (!track.AppendMeasure(pMidiMeasure, pSystem)) {
            // A refused measure was not taken by the track, so it is still owned here and must be
            // deleted.
            delete pMidiMeasure;
            return false;
        }
        pMidiMeasure->SetScoreObject(pMeasure);
        if (pColumn && pMidiMeasure->GetSystem()) {
            pMidiMeasure->GetSystem()->SetScoreObject(pColumn);
            ApplyBarToMidiSystem(pColumn, pMidiMeasure->GetSystem());
        }
    }
    // Systems the staff has no measure for still get one, so every slot of the grid is filled.
    while (track.GetMeasureCount() < pPart->GetSystemCount()) {
        auto* pEmpty = new CMidiMeasure(SyncNextId(track.GetLastMeasure()));
        if (!track.AppendMeasure(pEmpty, pPart->GetSystem(track.GetMeasureCount()))) {
            delete pEmpty;
            return false;
        }
    }
    // Score and MIDI measures are walked side by side, the i-th with the i-th. The empty measures
    // appended above come after the staff's last one and receive no content.
    CMidiMeasure* pMidiMeasure = track.GetFirstMeasure();
    for (int i = 0; i < staff.GetMeasureCount() && pMidiMeasure; ++i, pMidiMeasure = pMidiMeasure->GetNext())
        SyncMeasureContentToMidi(*staff.GetMeasure(i), *pMidiMeasure, false);
    // Makes up for the spanner updates that the false argument above leaves out.
    staff.UpdateSpannerMidi();
    // A bulk build of the part moves every End of Track once, at its end.
    if (!pPart->IsBulkBuilding())
        track.UpdateEndOfTrackEvent();
    return true;
}

// The new part takes the position its score part has in the score, so both lists keep the same
// order. If the score part is not found there, it goes to the end.
CMidiPart* AddMidiPart(CPart& scorePart, CMidi& midi)
{
    CScore* pScore = scorePart.GetScore();
    int nIndex = midi.GetPartCount();
    for (int i = 0; pScore && i < pScore->GetPartCount(); ++i) {
        if (pScore->GetPart(i) == &scorePart)
            nIndex = i;
    }
    CMidiPart* pPart = midi.NewPart(nIndex);
    if (!pPart)
        return nullptr;
    pPart->SetScoreObject(&scorePart);
    BuildMidiPart(scorePart, *pPart);
    return pPart;
}

CMidiTrack* AddMidiTrack(CStaff& staff, CMidiPart& midiPart)
{
    CPart* pScorePart = staff.GetPart();
    CSystemManager* pManager = pScorePart ? pScorePart->GetSystemManager() : nullptr;
    // A staff that is not a main staff gives -1 and its track goes to the end. Otherwise the track
    // index is one higher than the staff index: main staff 0 is inserted at track 1.
    const int nMainIndex = pManager ? pManager->GetMainStaffIndex(&staff) : -1;
    auto* pTrack = new CMidiTrack(int(staff.GetObjectId()), &midiPart, false);
    // Track 0 is the part's first track.
    midiPart.InsertTrack(nMainIndex < 0 ? midiPart.GetTrackCount() : nMainIndex + 1, pTrack);
    // A staff just inserted has no measures yet: each gets its MIDI measure as it is attached.
    if (staff.GetMeasureCount() > 0 && staff.GetMeasure(0))
        BuildMidiTrack(staff, *pTrack);
    else
        pTrack->SetScoreObject(&staff);
    return pTrack;
}

// Inserts the MIDI system at the index its column has in the system manager, which keeps columns
// and systems parallel. A column the manager does not hold gives -1, and nothing is created.
CMidiSystem* AddMidiSystem(CSystem& column, CMidiPart& midiPart)
{
    CPart* pScorePart = column.GetPart();
    CSystemManager* pManager = pScorePart ? pScorePart->GetSystemManager() : nullptr;
    const int nIndex = pManager ? pManager->GetSystemIndex(&column) : -1;
    if (nIndex < 0)
        return nullptr;
    CMidiSystem* pSystem = midiPart.InsertSystem(int(column.GetObjectId()), nIndex, false);
    pSystem->SetScoreObject(&column);
    ApplyBarToMidiSystem(&column, pSystem);
    return pSystem;
}

// Needs the staff to have a track already and the system to belong to that track's part; otherwise
// it returns null before anything is allocated. The system's index is also the measure's index in
// the track.
CMidiMeasure* AddMidiMeasure(CMeasure& measure, CMidiSystem& system)
{
    CStaff* pStaff = measure.GetStaff();
    CMidiTrack* pTrack = pStaff ? pStaff->GetMidiTrack() : nullptr;
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    const int nIndex = pPart ? pPart->GetSystemIndex(&system) : -1;
    if (nIndex < 0)
        return nullptr;
    auto* pMeasure = new CMidiMeasure(int(measure.GetObjectId()));
    if (!pTrack->InsertMeasure(nIndex, pMeasure, &system)) {
        delete pMeasure;
        return nullptr;
    }
    pMeasure->SetScoreObject(&measure);
    SyncMeasureToMidi(measure, *pMeasure);
    // Only a measure at the end can move the end of the track here by its own insertion, so an
    // insertion further forward skips this call.
    if (pMeasure == pTrack->GetLastMeasure())
        pTrack->UpdateEndOfTrackEvent();
    return pMeasure;
}

// Copies meter, bar count and length mode from the score column. With no column or no time
// signature the meter is 4/4, and with no column the bar count and length mode stay as they were.
void ApplyBarToMidiSystem(const CSystem* pColumn, CMidiSystem* pSystem)
{
    if (!pSystem)
        return;
    int nNumerator = 4;
    int nDenominator = 4;
    if (const CTimeSignatureChunk* pMeter = pColumn ? pColumn->GetTimeSignature() : nullptr)
        pMeter->GetFraction(nNumerator, nDenominator);
    if (nDenominator < 1)
        nDenominator = nNumerator;
    pSystem->SetTimeSignature(nNumerator, nDenominator, 120, 8);
    if (pColumn) {
        // A column that is not a multi-bar rest may report 0; the system still stands for at least
        // one bar.
        pSystem->SetBarCount(std::max(1, pColumn->GetMultiRestCount()));
        pSystem->SetLengthFromSignature(pColumn->IsFullLength());
    }
    CMidiPart* pPart = pSystem->GetPart();
    // A changed meter or bar count can move the end of every track in the part, not just one.
    // During a bulk build this is left to EndBulkBuild.
    if (pPart && pPart->GetScorePart() && !pPart->IsBulkBuilding()) {
        for (int i = 0; i < pPart->GetTrackCount(); ++i)
            pPart->GetTrack(i)->UpdateEndOfTrackEvent();
    }
}

// Makes time signature events match the systems: one is wanted in the first system and wherever
// the meter differs from the system before. For 4/4, 4/4, 3/4 that means systems 0 and 2; an event
// in system 1 is removed, and a missing one is added to the system's first measure.
void RepairMeterEvents(CMidiPart& midiPart)
{
    for (CMidiSystem* pSystem = midiPart.GetSystem(0); pSystem; pSystem = pSystem->GetNext()) {
        CMidiSystem* pPrevious = pSystem->GetPrev();
        const bool bWanted = !pPrevious || pPrevious->GetTimeSignature() != pSystem->GetTimeSignature();
        CMidiMetaEvent* pEvent = pSystem->GetTimeSignatureEvent();
        CMidiMeasure* pFirst = pSystem->GetFirstMeasure();
        if (!bWanted && pEvent) {
            if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
                pMeasure->RemoveEvent(pEvent, true);
        } else if (bWanted && !pEvent && pFirst) {
            CMidi* pMidi = midiPart.GetMidi();
            pFirst->AddEvent(new CMidiTimeSignature(pMidi ? pMidi->NextObjectId() : 0));
        }
    }
    for (int i = 0; i < midiPart.GetTrackCount(); ++i)
        midiPart.GetTrack(i)->UpdateEndOfTrackEvent();
}

void ApplyKeySignatureToMidi(const CKeySignatureChunk* pKey, CMidiMeasure* pMeasure)
{
    if (!pKey || !pMeasure)
        return;
    pMeasure->SetKey(pKey->GetMidiKey());
}

// An empty syllable removes the existing lyric and returns null, so callers must not use pExisting
// afterwards. Otherwise the existing lyric is updated in place, or a new one is made when
// pExisting is null.
CMidiLyricText* SyncLyric(
    CVerticalEventChunk& event, int nVerse, CMidiMeasure& measure, CMidiLyricText* pExisting)
{
    const CLyric syllable = event.GetLyric(nVerse);
    if (syllable.IsEmpty()) {
        if (pExisting) {
            // A lyric that sits in a measure has to leave through that measure; only one without a
            // measure is deleted directly.
            if (CMidiMeasure* pOwner = pExisting->GetMeasure())
                pOwner->RemoveEvent(pExisting, true);
            else
                delete pExisting;
        }
        return nullptr;
    }
    CString text = syllable.GetText();
    const int nSeparator = syllable.GetSeparator();
    // A lone underscore becomes empty text. A separator is appended only if it fits one char and
    // is neither hyphen nor underscore: "la" with separator 32 gives "la ", while "la" with a
    // hyphen stays "la".
    if (text == "_")
        text = "";
    else if (nSeparator > 0 && nSeparator < 256 && nSeparator != '-' && nSeparator != '_')
        text += char(nSeparator);
    const int nTick = int(measure.ScoreToTicks(std::max(0, event.GetStartTime())));
    CMidiLyricText* pLyric = pExisting;
    if (!pLyric) {
        CMidi* pMidi = measure.GetMidi();
        pLyric = new CMidiLyricText(pMidi ? pMidi->NextObjectId() : 0);
        // The tick is set before adding, so the measure receives the lyric with its real position.
        // The second SetTimes below serves lyrics that already existed.
        pLyric->SetTimes(nTick, nTick);
        measure.AddEvent(pLyric);
    }
    pLyric->SetScoreObject(&event);
    pLyric->SetTimes(nTick, nTick);
    pLyric->SetText(text);
    // An existing lyric may have been given another tick while in the measure's list, so the order
    // is restored here.
    measure.SortEvents(0);
    return pLyric;
}

// Works on verse 0 only, with the event's own MIDI object as the existing lyric. If that object is
// not a lyric, the cast gives null and a new one is made.
CMidiLyricText* SyncFirstVerseToMidi(CVerticalEventChunk& event)
{
    CMeasure* pMeasure = event.GetMeasure();
    CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
    if (!pMidiMeasure)
        return nullptr;
    return SyncLyric(event, 0, *pMidiMeasure, CachedCast<CMidiLyricText>(event.GetMidiObject()));
}

bool SyncMeasureToMidi(CMeasure& measure, CMidiMeasure& midiMeasure)
{
    return SyncMeasureContentToMidi(measure, midiMeasure, true);
}

namespace {

// Meter and key are applied first, then heads, then their voices and the measure's chunks, then
// spanners. Null is passed as the existing event throughout, so with sync on each head gets a new
// note: run on a measure that already holds its synced notes, it would add a second set.
bool SyncMeasureContentToMidi(CMeasure& measure, CMidiMeasure& midiMeasure, bool bUpdateSpanners)
{
    CSystem* pColumn = measure.GetSystem();
    CMidiSystem* pSystem = midiMeasure.GetSystem();
    ApplyBarToMidiSystem(pColumn, pSystem);
    if (const CKeySignatureChunk* pKey = measure.GetKeySignature())
        ApplyKeySignatureToMidi(pKey, &midiMeasure);
    midiMeasure.SetRepeatLast(measure.IsRepeatLast());
    const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
    std::vector<CNoteBaseChunk*> tablatureHeads;
    for (CMeasureChunk* pChunk : chunks) {
        if (auto* pEvent = CachedCast<CVerticalEventChunk>(pChunk)) {
            for (int nSlot = 0; nSlot < CVerticalEventChunk::VOICE_COUNT; ++nSlot) {
                CDurationChunk* pVoice = pEvent->GetVoice(nSlot);
                if (!pVoice)
                    continue;
                if (auto* pStem = CachedCast<CStemChunk>(pVoice)) {
                    for (CNoteChunk* pHead : pStem->GetNotes())
                        SyncNoteToMidi(pHead, &midiMeasure, nullptr);
                }
                // The vector is reused for all voices, so it must be emptied or heads of the
                // previous voice would be synced again.
                tablatureHeads.clear();
                pVoice->CollectTablatureNotes(tablatureHeads);
                for (CNoteBaseChunk* pHead : tablatureHeads)
                    SyncNoteToMidi(pHead, &midiMeasure, nullptr);
                SyncChunkToMidi(pVoice, &midiMeasure, nullptr);
            }
        }
        SyncChunkToMidi(pChunk, &midiMeasure, nullptr);
    }
    if (bUpdateSpanners) {
        std::vector<CLongChunkData*> spanners;
        for (CMeasureChunk* pChunk : chunks) {
            const auto* pSegment
                = pChunk->IsSpannerSegment() ? static_cast<const CLongChunk*>(pChunk) : nullptr;
            CLongChunkData* pData = pSegment ? pSegment->GetData() : nullptr;
            // A spanner can have several segments in one measure that share the same data; the
            // list makes sure it is updated once.
            if (pData && std::find(spanners.begin(), spanners.end(), pData) == spanners.end()) {
                spanners.push_back(pData);
                EnsureSpannerGroup(pData);
            }
        }
    }
    // Rendering is requested last, when the notes and chunks it works from are in the measure.
    midiMeasure.Invalidate(false);
    midiMeasure.FlushRendering(true);
    return true;
}

} // namespace

// Asks a spanner to update its MIDI only if its tag is in the list; null and other spanners are
// passed over without effect.
void EnsureSpannerGroup(CLongChunkData* pData)
{
    static const DWORD kSoundingTags[] = { MakeZAVTag("acc-"), MakeZAVTag("cre-"), MakeZAVTag("dyn-"),
        MakeZAVTag("gli-"), MakeZAVTag("slu-"), MakeZAVTag("tri-"), CLongTremoloChunkData::TAG };
    if (pData
        && std::find(std::begin(kSoundingTags), std::end(kSoundingTags), pData->GetTag())
            != std::end(kSoundingTags))
        pData->UpdateMidi();
}

// Creates or updates the MIDI note of one head. With sync off it hands pNote back untouched; with
// a missing head, measure or vertical event it returns null. The note gets two pairs of times:
// start and duration cut to the measure, and a second pair that also takes in the grace shares at
// both ends.
CMidiNote* SyncNoteToMidi(CNoteBaseChunk* pHead, CMidiMeasure* pMeasure, CMidiNote* pNote)
{
    if (!g_bScoreSync)
        return pNote;
    if (!pHead || !pMeasure)
        return nullptr;
    CDurationChunk* pHolder = pHead->GetHolder();
    CVerticalEventChunk* pEvent = pHolder ? pHolder->GetVerticalEvent() : nullptr;
    if (!pEvent)
        return nullptr;
    const int nPitch = SyncHeadPitch(*pHead);
    const long long length = pMeasure->GetLength();
    long long start = pMeasure->ScoreToTicks(std::max(0, pEvent->GetStartTime()));
    long long duration = pMeasure->ScoreToTicks(pHolder->GetDuration(false));
    // Keeps the note inside the measure. With length 1920, a note at 1440 lasting 960 is cut to
    // 480; one starting at 2000 would get -80, so it becomes a note of zero duration at 1920.
    if (start + duration > length) {
        duration = length - start;
        if (duration <= 0) {
            start = length;
            duration = 0;
        }
    }
    const long long startShare = pMeasure->ScoreToTicks(pEvent->GetGraceShift());
    const long long endShare = pMeasure->ScoreToTicks(pHolder->GetGraceShare());
    // The second pair reaches back over the start share and on over the end share. With start 480,
    // duration 480 and shares of 60 and 30 it starts at 420 and lasts 570.
    long long writtenStart = start - startShare;
    long long writtenDuration = startShare + duration + endShare;
    // The second pair is cut separately, since the end share can cross the bar line when the note
    // itself does not: with length 1920, start 1440, duration 480, no start share and an end share
    // of 60, it lasts 480 rather than 540.
    if (start + duration + endShare > length) {
        writtenDuration = length - writtenStart;
        if (writtenDuration <= 0) {
            writtenStart = length;
            writtenDuration = 0;
        }
    }
    const int nVelocity = SyncHeadVelocity(*pHead);
    if (pNote) {
        pNote->SetKey(nPitch);
        pNote->SetVelocities(nVelocity, nVelocity);
        pNote->SetReleaseVelocities(nVelocity, nVelocity);
        pNote->SetTimeAndDuration(int(start), int(duration));
        pNote->SetTime2(int(writtenStart));
        pNote->SetDuration2(int(writtenDuration));
        // The start may have changed, so the note is sorted into its own measure again. A note
        // without a measure is added to the one given.
        if (CMidiMeasure* pOwn = pNote->GetMeasure())
            pOwn->InsertSorted(pNote);
        else
            pMeasure->AddEvent(pNote);
    } else {
        pNote = new CMidiNote(SyncNextId(pMeasure), nPitch, nVelocity, int(start), int(duration));
        pNote->SetTime2(int(writtenStart));
        pNote->SetDuration2(int(writtenDuration));
        pMeasure->AddEvent(pNote);
    }
    pNote->LinkToScoreNote(pHead);
    // The note plays on its voice's instrument: its channel and program in a MIDI file.
    TakeStaffVoiceInstrument(pNote, pMeasure, pHolder->GetVoice());

    // Ties follow the score's ties between heads of one pitch that meet in time.
    auto* pNoteHead = CachedCast<CNoteChunk>(pHead);
    // The partner may have no MIDI note yet, for example in a bar synced later in a build. The tie
    // is then made when the partner is synced and finds this note through its tie start.
    CMidiNote* pNext = pNoteHead ? SyncMidiNoteOf(pNoteHead->GetTieEndNote()) : nullptr;
    if (pNext && (pNext->GetKey() != pNote->GetKey() || !IsTieContinuation(pNote, pNext)))
        pNext = nullptr;
    // Must run before the links are overwritten below: the rendered notes are reached only through
    // the old tie and ornament links.
    SyncDropRenderedContinuations(pNote);
    pNote->SetTieNext(pNext);
    pNote->SetOrnamentNext(nullptr);
    CMidiNote* pPrev = pNoteHead ? SyncMidiNoteOf(pNoteHead->GetTieStartNote()) : nullptr;
    if (pPrev && (pPrev->GetKey() != pNote->GetKey() || !IsTieContinuation(pPrev, pNote)))
        pPrev = nullptr;
    // A score note that no longer continues into this one (another pitch, another time) lets go;
    // a rendered note handing an ornament's continuation on is its group's to re-make.
    CMidiNote* pLinked = pNote->GetTiePrevious();
    // Three cases: a valid predecessor is linked; an old link to a score note that no longer fits
    // is cleared with null; an old link to a rendered note is kept.
    if (pPrev || (pLinked && !pLinked->GetGenerator()))
        pNote->SetTiePrev(pPrev);
    pNote->SetOrnamentPrev(nullptr);
    return pNote;
}

// Leaves the event's instrument as it is when the event is not a CMidiEvent, the measure leads to
// no staff, the voice is out of range, or the staff has no instrument for that voice.
void TakeStaffVoiceInstrument(CMidiTrackEvent* pEvent, const CMidiMeasure* pMeasure, int nVoice)
{
    auto* pChannelEvent = CachedCast<CMidiEvent>(pEvent);
    const CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    const CStaff* pStaff = pTrack ? pTrack->GetStaff() : nullptr;
    if (!pChannelEvent || !pStaff || nVoice < 0 || nVoice >= CStaff::VOICE_COUNT)
        return;
    if (CMidiInstrument* pInstrument = pStaff->GetMidiInstrument(nVoice))
        pChannelEvent->SetInstrument(pInstrument);
}

// Reads the event's score object again and updates the event in place, notes through their head
// and other events through their chunk. Null means that nothing was resynced, not that the event
// is gone.
CMidiTrackEvent* ResyncEventFromScore(CMidiTrackEvent* pEvent)
{
    if (!g_bScoreSync || !pEvent)
        return nullptr;
    CMidiMeasure* pMeasure = pEvent->GetMeasure();
    CScoreSyncObject* pSource = pEvent->GetScoreObject();
    if (!pMeasure || !pSource)
        return nullptr;
    if (auto* pNote = CachedCast<CMidiNote>(pEvent)) {
        auto* pHead = CachedCast<CNoteBaseChunk>(pSource);
        return pHead ? SyncNoteToMidi(pHead, pMeasure, pNote) : nullptr;
    }
    // A program change that follows its instrument plays the instrument's program: its chunk's
    // value would overwrite the instrument.
    if (auto* pProgram = CachedCast<CMidiProgramChange>(pEvent); pProgram && pProgram->FollowsInstrument())
        return nullptr;
    auto* pChunk = CachedCast<CChunk>(pSource);
    return pChunk ? SyncChunkToMidi(pChunk, pMeasure, pEvent) : nullptr;
}

void ResyncTempoEvent(CMidiTempo* pTempo)
{
    CMidiMeasure* pMeasure = pTempo ? pTempo->GetMeasure() : nullptr;
    auto* pChunk = pTempo ? CachedCast<CChunk>(pTempo->GetScoreObject()) : nullptr;
    if (!pMeasure || !CachedCast<ITempoChange>(pChunk))
        return;
    // A mark that moved into another bar takes its event along (tempo events live in the bar's
    // first track, whichever staff holds the mark).
    auto* pMeasureChunk = CachedCast<CMeasureChunk>(pChunk);
    CMeasure* pScoreMeasure = pMeasureChunk ? pMeasureChunk->GetMeasure() : nullptr;
    CMidiMeasure* pOwn = pScoreMeasure ? pScoreMeasure->GetMidiMeasure() : nullptr;
    // Systems are compared, not measures: a mark on a lower staff has its own measure in another
    // track than the event, yet both are in the same bar and nothing needs to move.
    if (pOwn && pOwn->GetSystem() != pMeasure->GetSystem()) {
        pTempo->DetachFromMeasure(pMeasure, false);
        pMeasure = pOwn;
    }
    SyncChunkToMidi(pChunk, pMeasure, pTempo);
}

// Makes any missing MIDI note on the spot, then ties the two only under the conditions
// SyncNoteToMidi uses, equal key and meeting times, so both routes give the same ties.
void LinkTiedNotes(CNoteBaseChunk* pHead, CNoteBaseChunk* pTiedTo)
{
    if (!g_bScoreSync || !pHead || !pTiedTo)
        return;
    auto ensure = [](CNoteBaseChunk* pNoteHead) {
        CMidiNote* pNote = pNoteHead->GetMidiNote();
        if (pNote)
            return pNote;
        CDurationChunk* pHolder = pNoteHead->GetHolder();
        CMeasure* pMeasure = pHolder ? pHolder->GetMeasure() : nullptr;
        CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
        return pMidiMeasure ? SyncNoteToMidi(pNoteHead, pMidiMeasure, nullptr) : nullptr;
    };
    CMidiNote* pFirst = ensure(pHead);
    CMidiNote* pSecond = ensure(pTiedTo);
    if (pFirst && pSecond && pFirst->GetKey() == pSecond->GetKey() && IsTieContinuation(pFirst, pSecond))
        pFirst->SetTieNext(pSecond);
}

// Breaks only the tie leading into this note; a tie from it to a later note stays.
void UnlinkTieFrom(CNoteBaseChunk* pHead)
{
    if (!g_bScoreSync)
        return;
    if (CMidiNote* pNote = SyncMidiNoteOf(pHead))
        pNote->SetTiePrev(nullptr);
}

// Tests time and place only, so callers compare the keys themselves. In one measure the second
// note must start exactly where the first ends: 0 plus 480 meets 480, not 481.
bool IsTieContinuation(const CMidiNote* pFirst, const CMidiNote* pSecond)
{
    if (!pFirst || !pSecond)
        return false;
    const CMidiMeasure* pFirstMeasure = pFirst->GetMeasure();
    const CMidiMeasure* pSecondMeasure = pSecond->GetMeasure();
    if (!pFirstMeasure || !pSecondMeasure)
        return false;
    const long long end = static_cast<long long>(pFirst->GetTime()) + pFirst->GetDuration();
    if (pFirstMeasure == pSecondMeasure)
        return pSecond->GetTime() == end;
    // Across a bar line the second note must open the very next measure. The first may end at or
    // beyond its measure's length, so a note running past the bar line still counts.
    return pFirstMeasure->GetNext() == pSecondMeasure && pSecond->GetTime() == 0
        && end >= pFirstMeasure->GetLength();
}

// Returns the duration and writes the start to the reference parameter, both in ticks and cut to
// the measure the same way as in SyncNoteToMidi. A chunk without a vertical event starts at 0.
long long GetMidiTimes(const CDurationChunk& chunk, const CMidiMeasure& measure, long long& start)
{
    const CVerticalEventChunk* pEvent = chunk.GetVerticalEvent();
    start = measure.ScoreToTicks(pEvent ? std::max(0, pEvent->GetStartTime()) : 0);
    long long duration = measure.ScoreToTicks(chunk.GetDuration(false));
    const long long length = measure.GetLength();
    if (start + duration > length) {
        duration = length - start;
        if (duration <= 0) {
            start = length;
            duration = 0;
        }
    }
    return duration;
}

// Here count is the number of ticks in one value of 4 without dots, for which the result is count
// itself. Multiplying before dividing keeps precision; what remains is truncated.
long long NoteValueToTicks(int nValue, int nDots, long long count)
{
    return count * NoteValueLength(nValue, nDots) / NoteValueLength(4, 0);
}

// Tells how many whole note values fit into count quarters. A value one and a half times a quarter
// fits 2 times into 4 quarters, the rest being dropped. A value without positive length gives 0
// instead of a division by zero.
long long NoteValuesFromQuarters(long long count, int nValue, int nDots)
{
    const long long length = NoteValueLength(nValue, nDots);
    return length > 0 ? count * NoteValueLength(4, 0) / length : 0;
}

} // namespace qm
