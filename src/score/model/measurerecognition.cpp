// What the producers of unplaced content need of a measure: finishing a recognised measure
// (merging events that stand too close, tidying the lyric verses) and inserting notes and rests
// at a fraction of the bar with a duration given as a bit mask.
#include "score/model/measure.h"

#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace qm {

namespace {

// Measures with more lines than this are left alone by MergeCloseEvents.
constexpr int kRecognitionMaxLines = 5;
// The step a new note is created on; InsertNote sets the real pitch right afterwards.
constexpr int kRecognitionMiddleStep = 0x88000;
// Eighths and shorter can be beamed.
constexpr int kRecognitionFirstBeamedCode = 5;

// Returns a separate list, so callers can insert or detach events while walking it. It does not
// follow later changes: a caller that needs the current state must ask again.
std::vector<CVerticalEventChunk*> RecognitionEvents(const std::vector<CMeasureChunk*>& chunks)
{
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() == CVerticalEventChunk::TAG) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                events.push_back(pEvent);
        }
    }
    return events;
}

// The syllable as it stands on another verse line.
CLyric RecognitionLyricOnLine(const CLyric& lyric, int nLine)
{
    // A syllable is stored together with its verse line, so moving it means building a new one. An
    // empty syllable comes back as a default one without a line.
    CLyric moved;
    if (!lyric.IsEmpty())
        moved.Set(nLine, lyric.GetSeparator(), lyric.GetText());
    return moved;
}

// Rewrites an event's syllables as the list (trailing empty ones dropped).
void RecognitionSetLyrics(CVerticalEventChunk& event, const std::vector<CLyric>& lyrics)
{
    const int nOld = int(event.GetLyrics().size());
    for (int k = 0; k < std::max(nOld, int(lyrics.size())); ++k)
        event.SetLyric(
            k < int(lyrics.size()) ? RecognitionLyricOnLine(lyrics[std::size_t(k)], k) : CLyric(), k);
    event.TrimLyrics();
}

// The fraction's time in the bar and the position of a new event there.
int RecognitionTime(const CMeasure& measure, double dFraction)
{
    // Rounded up to a whole time unit: half of a bar of length 1001 is 501. The clamp is needed
    // because converting a double outside the range of int is undefined.
    const double dTime = std::ceil(measure.GetBarLength() * dFraction);
    return int(std::clamp(dTime, double(INT32_MIN), double(INT32_MAX)));
}

CVerticalEventChunk* RecognitionNewEvent(
    CEditTransaction* pTransaction, CMeasure* pMeasure, double dFraction, int nTime)
{
    // Positions run over 32768 units per bar, so a fraction of 0.5 becomes position 16384. The
    // start time is set separately, as Insert is given only the position.
    const double dPosition = std::trunc(dFraction * 32768.0);
    CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(
        pTransaction, pMeasure, int(std::clamp(dPosition, double(INT32_MIN), double(INT32_MAX))));
    if (pEvent)
        pEvent->SetStartTime(nTime);
    return pEvent;
}

// The stem (of the kind) a note at the fraction of the bar joins: the one of the same duration in
// the voice of the last event at that time, else a new one in that event or in a new event there.
// Null when the voice holds anything else.
template <class TStem>
TStem* RecognitionStemAt(
    CEditTransaction* pTransaction, CMeasure* pMeasure, double dFraction, DWORD mask, int nVoice)
{
    int nCode = 0;
    int nDots = 0;
    CMeasure::DecodeDurationMask(mask, nCode, nDots);
    const int nTime = RecognitionTime(*pMeasure, dFraction);
    // A voice outside the valid range means the caller has no preference: the check for an
    // occupied slot is skipped and -1 is passed on.
    const bool bOwnSlot = nVoice >= 0 && nVoice < CVerticalEventChunk::VOICE_COUNT;
    CVerticalEventChunk* pEvent = pMeasure->FindVerticalEventAtTime(nTime, true);
    if (pEvent && bOwnSlot) {
        if (CDurationChunk* pPresent = pEvent->GetVoice(nVoice)) {
            auto* pStem = dynamic_cast<TStem*>(pPresent);
            // Joining needs the same duration code and the same dots, since all notes on one stem
            // share them. Otherwise the slot is taken and nothing is inserted.
            if (!pStem || pStem->GetDurationCode() != nCode || pStem->GetDots() != nDots)
                return nullptr;
            return pStem;
        }
    }
    if (!pEvent && !(pEvent = RecognitionNewEvent(pTransaction, pMeasure, dFraction, nTime)))
        return nullptr;
    TStem* pStem = TStem::GetOrInsert(pTransaction, pEvent, bOwnSlot ? nVoice : -1, nCode);
    if (!pStem)
        return nullptr;
    if (nDots > 0)
        pStem->ChangeDots(pTransaction, nDots, false);
    // The voice made the bar re-time: the event stays at the time asked for.
    pEvent->SetStartTime(nTime);
    return pStem;
}

} // namespace

// The steps depend on each other: the children are refreshed before their widths are measured,
// merging can join syllables and so comes before the verses are compacted, and the times are
// worked out last, from the events that remain.
void CMeasure::FinishRecognition(CEditTransaction* pTransaction)
{
    // The loop runs over a copy, so it stays valid if a refresh changes the chunk list.
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks))
        pChunk->RefreshChildren();
    const IPropertiesOwner* pSettings = GetSettingsApp();
    // Without settings, level 1 applies. A negative level turns merging off.
    const int nLevel = pSettings ? pSettings->GetHiddenInt(SETTING_MERGE_CLOSE_EVENTS) : 1;
    if (nLevel >= 0) {
        int nSum = 0;
        int nCount = 0;
        for (const CVerticalEventChunk* pEvent : RecognitionEvents(m_chunks)) {
            if (!pEvent->IsGrace())
                pEvent->SumNoteRecogWidths(&nSum, &nCount);
        }
        // The threshold starts from the average width of the recognised heads outside grace
        // events, or from the line distance if there are none.
        double s = nCount > 0 ? double(nSum) / nCount : double(m_nLineDistance);
        static const double kScales[] = { 0.0, 0.125, 0.25, 0.5, 0.75 };
        // Levels 0 to 4 scale the width, and higher ones use it in full. With an average of 12,
        // level 1 gives 1.5, rounded below to 2. Level 0 gives 0, which still merges events that
        // touch or overlap.
        if (nLevel < int(std::size(kScales)))
            s *= kScales[nLevel];
        MergeCloseEvents(int(std::trunc(s + 0.5)), pTransaction);
    }
    CompactLyrics();
    RecalcTimes();
}

// Goes through the events with r as the current target. Each event close enough to r hands its
// voices and syllables over to it; one that is not becomes the next target. Emptied events stay in
// place during the walk and are removed at the end.
void CMeasure::MergeCloseEvents(int nThreshold, CEditTransaction* pTransaction)
{
    if (GetLineCount() > kRecognitionMaxLines)
        return;
    const std::vector<CVerticalEventChunk*> events = RecognitionEvents(m_chunks);
    auto it = std::find_if(events.begin(), events.end(),
        [](const CVerticalEventChunk* pEvent) { return !pEvent->IsGrace() && !pEvent->HasTablatureStem(); });
    if (it == events.end())
        return;
    CVerticalEventChunk* r = *it;
    for (++it; it != events.end(); ++it) {
        CVerticalEventChunk* p = *it;
        if (p->IsGrace() || !p->HasVoices())
            continue;
        // The gap runs from the target's right edge to this event's left edge and is negative when
        // they overlap. With a right edge of 100, a left edge of 103 gives 3 and merges at
        // threshold 3. It is computed in 64 bits to avoid overflow.
        const std::int64_t nGap = std::int64_t(p->GetRecogLeft()) - r->GetRecogRight();
        if (nGap > nThreshold || !r->CanMergeWith(p)) {
            r = p;
            continue;
        }
        // Spanners that start or end at p must be moved before p loses its voices, because p is
        // detached later. Starts are given a position just before r, ends one just after it.
        p->MoveSpannerStarts(pTransaction, r->GetPosition() - 1, false, false);
        p->MoveSpannerEnds(pTransaction, r->GetPosition() + 1, false, false);
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            if (CDurationChunk* pVoice = p->GetVoice(v)) {
                // A voice has to leave its old event before it is attached to the target.
                pVoice->DetachFromVerticalEvent(false);
                pVoice->AttachToVerticalEvent(r);
            }
        }
        r->AssignLayoutValues();
        const int nVerses = int(std::max(r->GetLyrics().size(), p->GetLyrics().size()));
        for (int k = 0; k < nVerses; ++k) {
            // Syllables are joined verse by verse, the target's text first. The result is written
            // back only if Append reports success.
            CLyric merged = r->GetLyric(k);
            if (merged.Append(p->GetLyric(k)))
                r->SetLyric(RecognitionLyricOnLine(merged, k), k);
        }
    }
    // The list is fetched afresh. Besides the events emptied above, this removes any that had no
    // voices to begin with.
    for (CVerticalEventChunk* pEvent : RecognitionEvents(m_chunks)) {
        if (!pEvent->HasVoices())
            pEvent->Detach(this, true, nullptr);
    }
    UpdateVerseCount();
}

void CMeasure::CompactLyrics()
{
    const std::vector<CVerticalEventChunk*> events = RecognitionEvents(m_chunks);
    std::size_t nVerses = 0;
    for (const CVerticalEventChunk* pEvent : events)
        nVerses = std::max(nVerses, pEvent->GetLyrics().size());
    std::vector<bool> blank(nVerses, true);
    for (const CVerticalEventChunk* pEvent : events) {
        // One event with text on a line is enough to keep that line for the whole measure.
        for (std::size_t k = 0; k < pEvent->GetLyrics().size(); ++k)
            blank[k] = blank[k] && pEvent->GetLyrics()[k].IsEmpty();
    }
    for (CVerticalEventChunk* pEvent : events) {
        std::vector<CLyric> lyrics = pEvent->GetLyrics();
        // Runs from the last line down so that an erase does not shift the lines still to be
        // checked. Events may hold fewer lines than nVerses, hence the size test.
        for (std::size_t k = nVerses; k-- > 0;) {
            if (blank[k] && k < lyrics.size())
                lyrics.erase(lyrics.begin() + std::ptrdiff_t(k));
        }
        RecognitionSetLyrics(*pEvent, lyrics);
    }
    for (CVerticalEventChunk* pEvent : events) {
        pEvent->TrimLyrics();
        // A single event with two syllables proves that there are real separate verses, so no
        // event's syllables are moved up.
        if (pEvent->CountNonEmptyLyrics() > 1) {
            UpdateVerseCount();
            return;
        }
    }
    // Every event holds one syllable at most: it goes to the first verse.
    for (CVerticalEventChunk* pEvent : events) {
        std::vector<CLyric> lyrics = pEvent->GetLyrics();
        const auto first
            = std::find_if(lyrics.begin(), lyrics.end(), [](const CLyric& l) { return !l.IsEmpty(); });
        // Nothing to do if the event has no syllables or its first line is already filled.
        if (lyrics.empty() || !lyrics.front().IsEmpty() || first == lyrics.end())
            continue;
        // The front is known to be empty here, so first points further back and clearing it cannot
        // wipe the copy just made.
        lyrics.front() = *first;
        *first = CLyric();
        RecognitionSetLyrics(*pEvent, lyrics);
    }
    UpdateVerseCount();
}

// The highest set bit from 10 down to 2 gives the code as 11 minus the bit, and each set bit
// directly below adds a dot. Mask 192 has bits 7 and 6: code 4, one dot. Mask 160 has bits 7 and
// 5: code 4 without a dot, as the gap ends the count. With none of these bits set, the result is
// code 4 without dots.
void CMeasure::DecodeDurationMask(DWORD mask, int& nCode, int& nDots)
{
    nCode = 4;
    nDots = 0;
    for (int nBit = 10; nBit >= 2; --nBit) {
        if (!(mask & (1u << nBit)))
            continue;
        nCode = 11 - nBit;
        for (int k = nBit - 1; k >= 0 && (mask & (1u << k)); --k)
            ++nDots;
        return;
    }
}

// Adds to the chord if the voice already has a stem of the same duration at that time. The result
// is null if the voice holds something else there.
CNoteChunk* CMeasure::InsertNote(
    CEditTransaction* pTransaction, int nPitch, double dFraction, DWORD mask, int nVoice)
{
    CStemChunk* pStem = RecognitionStemAt<CStemChunk>(pTransaction, this, dFraction, mask, nVoice);
    CNoteChunk* pNote = pStem ? CNoteChunk::Insert(pTransaction, pStem, kRecognitionMiddleStep) : nullptr;
    if (pNote)
        pNote->SetMidiPitch(pTransaction, nPitch);
    return pNote;
}

CTabulatureNoteChunk* CMeasure::InsertTablatureNote(
    CEditTransaction* pTransaction, int nPitch, double dFraction, DWORD mask, int nVoice)
{
    CTabulatureStemChunk* pStem
        = RecognitionStemAt<CTabulatureStemChunk>(pTransaction, this, dFraction, mask, nVoice);
    CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    // A chord holds no more notes than the staff has strings.
    if (!pEvent || pEvent->CountTablatureNotes() >= GetLineCount())
        return nullptr;
    CTabulatureNoteChunk* pNote = pStem->InsertTabNote(pTransaction, 0);
    if (!pNote)
        return nullptr;
    pNote->SetMidiPitchWithTies(nPitch, pTransaction);
    // Each note found its string alone, a chord's notes often the same one: the event's notes
    // take their strings together.
    pEvent->RefreshTablature(pTransaction);
    return pNote;
}

// Unlike a note, a rest cannot join what is there: an occupied voice slot means nothing is
// inserted.
CRestChunk* CMeasure::InsertRest(CEditTransaction* pTransaction, double dFraction, DWORD mask, int nVoice)
{
    int nCode = 0;
    int nDots = 0;
    DecodeDurationMask(mask, nCode, nDots);
    const int nTime = RecognitionTime(*this, dFraction);
    const bool bOwnSlot = nVoice >= 0 && nVoice < CVerticalEventChunk::VOICE_COUNT;
    CVerticalEventChunk* pEvent = FindVerticalEventAtTime(nTime, false);
    if (pEvent && bOwnSlot && pEvent->GetVoice(nVoice))
        return nullptr;
    if (!pEvent && !(pEvent = RecognitionNewEvent(pTransaction, this, dFraction, nTime)))
        return nullptr;
    CRestChunk* pRest = CRestChunk::Insert(pTransaction, pEvent, bOwnSlot ? nVoice : -1, nCode);
    if (pRest && nDots > 0)
        pRest->ChangeDots(pTransaction, nDots, false);
    return pRest;
}

// Mask 512 is bit 9, which decodes to code 2 without dots. The fraction 0.5 puts the rest in the
// middle of the bar, at position 16384 if a new event is made. Null if voice 0 is already taken at
// that time.
CRestChunk* CMeasure::InsertWholeRest(CEditTransaction* pTransaction)
{
    return InsertRest(pTransaction, 0.5, 512, 0);
}

// Finds the note nearest to the centre of a symbol, among the neighbours first if asked and then
// in this measure. When exactly one competing symbol wants the same head, the two are shared out
// over the chord. Without a note the result is null and the distance INT32_MAX.
CNoteChunk* CMeasure::FindNearestNote(const CRect& symbol, int nMode, bool bWithNeighbours,
    std::int64_t* pnDistance, const std::vector<CRect>* pCompetitors) const
{
    CNoteChunk* pBest = nullptr;
    std::int64_t nBest = INT32_MAX;
    if (bWithNeighbours) {
        // The next measure's answer first; the previous one's only when strictly nearer.
        for (const CMeasure* pNeighbour : { GetNext(), GetPrev() }) {
            std::int64_t nDistance = INT32_MAX;
            // The neighbours are asked without their own neighbours and without competitors, so
            // the recursion ends after one level.
            CNoteChunk* pNote = pNeighbour
                ? pNeighbour->FindNearestNote(symbol, nMode, false, &nDistance, nullptr)
                : nullptr;
            if (pNote && (!pBest || nDistance < nBest)) {
                pBest = pNote;
                nBest = nDistance;
            }
        }
    }
    const int x = int((std::int64_t(symbol.left) + symbol.right) / 2);
    const int y = int((std::int64_t(symbol.top) + symbol.bottom) / 2);
    for (const CVerticalEventChunk* pEvent : RecognitionEvents(m_chunks)) {
        std::int64_t nDistance = INT32_MAX;
        CNoteChunk* pNote = pEvent->FindNearestNote(x, y, &nDistance);
        // This measure's note must be strictly nearer than the neighbours' best to replace it.
        if (pNote && nDistance < nBest) {
            pBest = pNote;
            nBest = nDistance;
        }
    }
    if (pCompetitors && pBest && pBest->GetStem()) {
        const CRect* pRival = nullptr;
        int nRivals = 0;
        for (const CRect& competitor : *pCompetitors) {
            std::int64_t nIgnored = 0;
            // Each competitor searches without a list of rivals. Passing the list on would make
            // the searches call each other without end.
            if (FindNearestNote(competitor, nMode, true, &nIgnored, nullptr) == pBest) {
                pRival = &competitor;
                ++nRivals;
            }
        }
        // One rival for the head: the two symbols take the pair of heads of the chord that keeps
        // them nearest together.
        if (nRivals == 1) {
            const std::vector<CNoteChunk*> notes = pBest->GetStem()->GetNotes();
            CNoteChunk* pChosen = nullptr;
            std::int64_t nChosen = 0;
            std::int64_t nSmallestSum = 0;
            // Tries each ordered pair of different heads on the stem. If this symbol is 4 from
            // head A and 9 from B, and the rival 3 from A and 20 from B, then A for this symbol
            // costs 24 and B costs 12, so it takes B although A is nearer.
            for (CNoteChunk* pOwn : notes) {
                std::int64_t nOwn = 0;
                if (!pOwn->MatchSymbol(symbol, nMode, &nOwn))
                    continue;
                for (const CNoteChunk* pOther : notes) {
                    std::int64_t nOther = 0;
                    if (pOther == pOwn || !pOther->MatchSymbol(*pRival, nMode, &nOther))
                        continue;
                    if (!pChosen || nOwn + nOther < nSmallestSum) {
                        pChosen = pOwn;
                        nChosen = nOwn;
                        nSmallestSum = nOwn + nOther;
                    }
                }
            }
            // If no pair fits both symbols, the nearest head stays the answer.
            if (pChosen) {
                pBest = pChosen;
                nBest = nChosen;
            }
        }
    }
    if (pnDistance)
        *pnDistance = nBest;
    return pBest;
}

// Carries the beaming of the source measure over to this one by time, voice by voice: stems here
// that start within the span of a source beam are beamed together.
void CMeasure::CopyBeamsFrom(CEditTransaction* pTransaction, const CMeasure* pSource)
{
    if (!pSource || !m_pStaff)
        return;
    const std::vector<CVerticalEventChunk*> sourceEvents = RecognitionEvents(pSource->m_chunks);
    const std::vector<CVerticalEventChunk*> events = RecognitionEvents(m_chunks);
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        std::vector<const CBeamChunkData*> beams;
        for (const CVerticalEventChunk* pEvent : sourceEvents) {
            const CDurationChunk* pStem = pEvent->GetVoice(v);
            // Taking a beam at its first stem lists it once, and leaves out beams that began in an
            // earlier measure.
            if (pStem && pStem->HasNoteHeads() && pStem->IsBeamed() && pStem->IsFirstOfBeam()) {
                if (const CBeamChunkData* pBeam = pStem->GetBeamData())
                    beams.push_back(pBeam);
            }
        }
        for (const CBeamChunkData* pBeam : beams) {
            // The beam's span in time: its first and last stem in the source measure.
            int t1 = INT_MAX;
            int t2 = INT_MIN;
            for (const CDurationChunk* pStem : pBeam->GetStems()) {
                // Start times count from the start of their own bar, so stems of a beam that lie
                // in another measure would distort the span.
                if (pStem->GetMeasure() != pSource)
                    continue;
                t1 = std::min(t1, pStem->GetStartTime());
                t2 = std::max(t2, pStem->GetStartTime());
            }
            std::vector<CDurationChunk*> group;
            // Hands over the stems collected so far and empties the list for the next group. It
            // runs even when nothing was collected.
            const auto beamGroup = [&] {
                CBeamChunkData::CreateOver(pTransaction, m_pStaff, group);
                group.clear();
            };
            for (CVerticalEventChunk* pEvent : events) {
                CDurationChunk* pStem = pEvent->GetVoice(v);
                // Events without this voice and chunks without note heads, such as rests, are
                // passed over without ending the group.
                if (!pStem || !pStem->HasNoteHeads() || pStem->GetStartTime() < t1
                    || pStem->GetStartTime() > t2)
                    continue;
                // A note too long for a beam splits the span: two eighths, a quarter and two
                // eighths give two groups. A stem already beamed is left as it is and does not end
                // the group.
                if (pStem->GetDurationCode() < kRecognitionFirstBeamedCode)
                    beamGroup();
                else if (!pStem->IsBeamed())
                    group.push_back(pStem);
            }
            beamGroup();
        }
    }
}

// Works on a copy of the measure list, so changes to the column during the run do not disturb the
// loop. Empty slots are skipped.
void CSystem::FinishRecognition(CEditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->FinishRecognition(pTransaction);
    }
}

} // namespace qm
