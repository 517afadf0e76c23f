/*
 * Changes the played timing and velocity of notes found through the linked score measure, and
 * keeps the shared styles that do so. A group passes each measure to its styles in list order; a
 * style walks the score's vertical events voice by voice and reaches the MIDI notes through the
 * note heads of the stems. Both styles read the written values of the notes they pick before
 * altering the played ones and put them back afterwards, so the notation is not changed by the
 * performance. When a measure changes, they also invalidate a neighbour that the change can affect
 * across the bar line.
 */
#include "midi/model/midistyle.h"

#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace qm {

CMidiStylesGroup::~CMidiStylesGroup()
{
    RemoveAllStyles();
}

// A new style has a count of 0, so the first group to take it starts its shared ownership; null is
// ignored. Adding the same style twice lists and counts it twice, and each entry is released on
// its own.
void CMidiStylesGroup::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    ++pStyle->m_nRefCount;
    if (pStyle->GetKind() == CMidiStyle::KIND_RANDOM)
        m_styles.push_back(pStyle);
    else
        m_styles.insert(m_styles.begin(), pStyle);
}

CMidiStyle* CMidiStylesGroup::FindStyle(int nKind) const
{
    const auto it = std::find_if(
        m_styles.begin(), m_styles.end(), [nKind](const CMidiStyle* p) { return p->GetKind() == nKind; });
    return it == m_styles.end() ? nullptr : *it;
}

bool CMidiStylesGroup::RemoveStyle(int nKind)
{
    const auto it = std::find_if(
        m_styles.begin(), m_styles.end(), [nKind](const CMidiStyle* p) { return p->GetKind() == nKind; });
    if (it == m_styles.end())
        return false;
    CMidiStyle* pStyle = *it;
    // The entry leaves the list before the release, so the list does not hold a pointer to a
    // deleted style.
    m_styles.erase(it);
    Release(pStyle);
    return true;
}

void CMidiStylesGroup::RemoveAllStyles()
{
    std::vector<CMidiStyle*> styles;
    // The list is emptied first, so the group already has no styles while they are being
    // destroyed.
    styles.swap(m_styles);
    for (CMidiStyle* pStyle : styles)
        Release(pStyle);
}

void CMidiStylesGroup::CopyStyles(const CMidiStylesGroup& other)
{
    // Copying a group onto itself would release its styles before they could be shared again.
    if (&other == this)
        return;
    // A style held by both groups survives this, because the other group's share still counts.
    RemoveAllStyles();
    for (CMidiStyle* pStyle : other.m_styles) {
        ++pStyle->m_nRefCount;
        m_styles.push_back(pStyle);
    }
}

void CMidiStylesGroup::Render(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->Render(pMeasure);
}

// List order matters here: swing stands in front, so the randomizer shifts notes that already have
// their swung positions and lengths.
void CMidiStylesGroup::ApplyStyle(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->ApplyStyle(pMeasure);
}

void CMidiStylesGroup::FinishStyle(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->FinishStyle(pMeasure);
}

namespace {

// Fails for null, for anything but a stem, and for a stem without a beam or inside a tuplet.
// Callers rely on this to read the beam data of a passing chunk without a null check.
bool SwingQualifies(const CDurationChunk* pChunk)
{
    return pChunk && dynamic_cast<const CStemChunk*>(pChunk) && pChunk->GetDurationCode() == 5
        && pChunk->GetBeamData() && pChunk->GetTuplets().empty();
}

// The stem's position in its beam; -1 outside one.
int SwingBeamIndex(const CDurationChunk* pChunk)
{
    const CBeamChunkData* pBeam = pChunk ? pChunk->GetBeamData() : nullptr;
    if (!pBeam)
        return -1;
    const auto& stems = pBeam->GetStems();
    const auto it = std::find(stems.begin(), stems.end(), pChunk);
    return it == stems.end() ? -1 : int(it - stems.begin());
}

// Empty for null and for chunks that are not stems; heads without a MIDI note are left out, so the
// result can be shorter than the chord.
std::vector<CMidiNote*> StyleNotesOf(const CDurationChunk* pChunk)
{
    std::vector<CMidiNote*> notes;
    if (const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk)) {
        for (const CNoteChunk* pHead : pStem->GetNotes()) {
            if (CMidiNote* pNote = pHead->GetMidiNote())
                notes.push_back(pNote);
        }
    }
    return notes;
}

// Note times count from the start of their own system, so this must be added to get the absolute
// tick the track calls take. It is looked up for each note because a pair or a tie chain can span
// two bars.
long long StyleSystemStart(const CMidiNote* pNote)
{
    const CMidiMeasure* pMeasure = pNote->GetMeasure();
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return pSystem ? pSystem->GetStartTime() : 0;
}

std::vector<CVerticalEventChunk*> StyleEventsOf(const CMeasure* pMeasure)
{
    std::vector<CVerticalEventChunk*> events;
    if (pMeasure)
        pMeasure->CollectVerticalEvents(events);
    return events;
}

} // namespace

// In each voice pPending holds the eighth that may open a pair, and the next chunk either
// completes the pair or becomes the pending one itself. A completed pair clears it, so four beamed
// eighths swing as first with second and third with fourth.
void CStyleSwing::ApplyStyle(CMidiMeasure* pMeasure)
{
    const CMeasure* pScoreMeasure = pMeasure ? pMeasure->GetScoreMeasure() : nullptr;
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    if (!pScoreMeasure || !pTrack)
        return;
    const CMidiSystem* pSystem = pMeasure->GetSystem();
    const long long systemStart = pSystem ? pSystem->GetStartTime() : 0;
    const std::vector<CVerticalEventChunk*> events = StyleEventsOf(pScoreMeasure);
    const CMidiMeasure* pPrevMidi = pMeasure->GetPrev();
    const std::vector<CVerticalEventChunk*> previous
        = StyleEventsOf(pPrevMidi ? pPrevMidi->GetScoreMeasure() : nullptr);
    for (int nVoice = 0; nVoice < CVerticalEventChunk::VOICE_COUNT; ++nVoice) {
        const CDurationChunk* pPending = nullptr;
        // A pair may begin with the last eighth of the bar before.
        if (!previous.empty()) {
            const CDurationChunk* pLast = previous.back()->GetVoice(nVoice);
            const std::vector<CMidiNote*> notes = StyleNotesOf(pLast);
            // The written length must still equal the played one, which rules out a last eighth
            // already swung as either half of a pair: 240 would by then be 320 or 160. The note
            // must also end exactly where this system starts.
            if (SwingQualifies(pLast) && !notes.empty() && notes[0]->GetDuration2() == notes[0]->GetDuration()
                && StyleSystemStart(notes[0]) + notes[0]->GetTime() + notes[0]->GetDuration() == systemStart)
                pPending = pLast;
        }
        for (const CVerticalEventChunk* pEvent : events) {
            const CDurationChunk* pCurrent = pEvent->GetVoice(nVoice);
            if (!pCurrent)
                continue;
            const int nIndex = SwingBeamIndex(pCurrent);
            // The chunk must directly follow the pending one in the same beam. If it does not, it
            // may still open a pair of its own.
            if (!pPending || !SwingQualifies(pCurrent) || nIndex < 1
                || pCurrent->GetBeamData()->GetStems()[size_t(nIndex - 1)] != pPending) {
                pPending = SwingQualifies(pCurrent) ? pCurrent : nullptr;
                continue;
            }
            const std::vector<CMidiNote*> firsts = StyleNotesOf(pPending);
            const std::vector<CMidiNote*> seconds = StyleNotesOf(pCurrent);
            // Cleared before the tie test, so a pair skipped for its ties is used up and its
            // second eighth does not open another pair.
            pPending = nullptr;
            auto tied = [](const CMidiNote* p) { return p->GetTieNext() || p->GetTiePrevious(); };
            if (std::any_of(firsts.begin(), firsts.end(), tied)
                || std::any_of(seconds.begin(), seconds.end(), tied))
                continue;
            // For two eighths of 240 ticks the first becomes 320 and the delay 80; the second
            // starts 80 later and lasts 160, so the pair still ends at tick 480 of its span.
            long long delay = 0;
            for (CMidiNote* pNote : firsts) {
                const long long length = pNote->GetDuration();
                const int nWritten = pNote->GetDuration2();
                if (CMidiTrack* pOwn = pNote->GetMeasure() ? pNote->GetMeasure()->GetTrack() : nullptr)
                    pOwn->SetNoteDuration(pNote, 4 * length / 3);
                pNote->SetDuration2(nWritten);
                delay = 4 * length / 3 - length;
                // These notes had no ties when tested above, so a piece tied on now comes from the
                // lengthening. The walk stops at the first piece that already has a generator.
                for (CMidiNote* pNext = pNote->GetTieNext(); pNext && !pNext->GetGenerator();
                     pNext = pNext->GetTieNext())
                    m_added.Add(pNext);
            }
            for (CMidiNote* pNote : seconds) {
                const int nWrittenTick = pNote->GetTime2();
                const int nWritten = pNote->GetDuration2();
                pTrack->MoveNoteTo(
                    pNote, StyleSystemStart(pNote) + pNote->GetTime() + delay, 2 * pNote->GetDuration() / 3);
                // Only the playing moves: the written tick and length, read before the move, are
                // put back.
                pNote->SetTime2(nWrittenTick);
                pNote->SetDuration2(nWritten);
            }
        }
    }
    m_added.Sort();
}

void CStyleSwing::OnMeasureChanged(CMidiMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    // Done before the score is looked at, so a measure without score events is invalidated too.
    pMeasure->Invalidate(false);
    const std::vector<CVerticalEventChunk*> events = StyleEventsOf(pMeasure->GetScoreMeasure());
    if (events.empty())
        return;
    for (int nVoice = 0; nVoice < CVerticalEventChunk::VOICE_COUNT; ++nVoice) {
        const CDurationChunk* pFirst = events.front()->GetVoice(nVoice);
        // A first stem that is not at the start of its beam means the beam began in the bar
        // before, whose last eighth may pair with it.
        if (SwingQualifies(pFirst) && SwingBeamIndex(pFirst) > 0 && pMeasure->GetPrev())
            pMeasure->GetPrev()->Invalidate(false);
        const CDurationChunk* pLast = events.back()->GetVoice(nVoice);
        // A last stem with another one after it in the beam reaches into the next bar, for example
        // position 1 in a beam of 4.
        if (SwingQualifies(pLast) && SwingBeamIndex(pLast) + 1 < int(pLast->GetBeamData()->GetStems().size())
            && pMeasure->GetNext())
            pMeasure->GetNext()->Invalidate(false);
    }
}

CMidiRandomStyle::CMidiRandomStyle(int nTimeRange, int nVelocityRange, unsigned nSeed)
    : CMidiStyle(KIND_RANDOM)
    , m_nTimeRange(nTimeRange)
    , m_nVelocityRange(nVelocityRange)
{
    // The engine sits behind a shared pointer, so copies of the function draw on from one sequence
    // instead of each repeating it.
    auto engine = std::make_shared<std::minstd_rand>(nSeed);
    m_generator = [engine]() { return int((*engine)() % 32768u); };
}

CMidiRandomStyle::CMidiRandomStyle(int nTimeRange, int nVelocityRange)
    : CMidiRandomStyle(
        nTimeRange, nVelocityRange, unsigned(std::chrono::steady_clock::now().time_since_epoch().count()))
{
}

void CMidiRandomStyle::SetRanges(int nTimeRange, int nVelocityRange)
{
    m_nTimeRange = nTimeRange;
    m_nVelocityRange = nVelocityRange;
}

// Two numbers are drawn for each note that starts a chain, even if the note is then left alone,
// and none for later pieces. With a fixed source the result therefore depends on the order of
// voices, events and heads.
void CMidiRandomStyle::ApplyStyle(CMidiMeasure* pMeasure)
{
    const CMeasure* pScoreMeasure = pMeasure ? pMeasure->GetScoreMeasure() : nullptr;
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pScoreMeasure || !pTrack || !pSystem || !m_generator)
        return;
    const long long systemStart = pSystem->GetStartTime();
    const long long systemLength = pSystem->GetLength();
    const std::vector<CVerticalEventChunk*> events = StyleEventsOf(pScoreMeasure);
    for (int nVoice = 0; nVoice < CVerticalEventChunk::VOICE_COUNT; ++nVoice) {
        for (const CVerticalEventChunk* pEvent : events) {
            for (CMidiNote* pNote : StyleNotesOf(pEvent->GetVoice(nVoice))) {
                if (pNote->GetTiePrevious())
                    continue;
                // Maps 0 to -1, 16384 to 0 and 32767 to just under 1.
                const double u = 2.0 * m_generator() / 32768 - 1;
                const double w = 2.0 * m_generator() / 32768 - 1;
                // Squaring while keeping the sign makes small shifts more frequent than large
                // ones: with a range of 40, u at 0.5 moves the note by 10 ticks, not 20.
                long long tick = pNote->GetTime() + (long long)((u >= 0 ? 1 : -1) * u * u * m_nTimeRange);
                // A start before the system is mirrored back into it: tick 4 moved by -10 gives -6
                // and becomes 6.
                tick = tick < 0 ? -tick : tick;
                // With a velocity range of 20, w at 0.5 adds 6.35, cut to 6, so 100 becomes 106;
                // the clamp keeps the sum within 0 to 127.
                const int nVelocity = std::clamp(
                    pNote->GetVelocity() + int(1.27 * (w > 0 ? 1 : -1) * w * w * m_nVelocityRange), 0, 127);
                // A note that would start at or beyond the end of the system keeps both its time
                // and its velocity, and so does the rest of its chain.
                if (tick >= systemLength)
                    continue;
                const int nWrittenTick = pNote->GetTime2();
                const int nWrittenVelocity = pNote->GetWrittenVelocity();
                pTrack->PlaceEvent(pNote, systemStart + tick);
                pNote->SetVelocity(nVelocity);
                pNote->SetTime2(nWrittenTick);
                pNote->SetWrittenVelocity(nWrittenVelocity);
                // Each tied piece is placed where the one before it ends, so the chain has no
                // gaps: a first piece moved to tick 110 and lasting 370 puts the next at 480. The
                // pieces keep their lengths and share the new velocity.
                long long at = StyleSystemStart(pNote) + pNote->GetTime() + pNote->GetDuration();
                for (CMidiNote* pNext = pNote->GetTieNext(); pNext; pNext = pNext->GetTieNext()) {
                    const int nNextWritten = pNext->GetTime2();
                    pTrack->PlaceEvent(pNext, at);
                    pNext->SetVelocity(nVelocity);
                    pNext->SetTime2(nNextWritten);
                    at += pNext->GetDuration();
                }
            }
        }
    }
}

void CMidiRandomStyle::OnMeasureChanged(CMidiMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    pMeasure->Invalidate(false);
    const std::vector<CVerticalEventChunk*> events = StyleEventsOf(pMeasure->GetScoreMeasure());
    if (events.empty() || !pMeasure->GetPrev())
        return;
    for (int nVoice = 0; nVoice < CVerticalEventChunk::VOICE_COUNT; ++nVoice) {
        // A stem at either end of the bar in one voice is enough, so the search stops at the first
        // hit and the previous bar is invalidated once.
        if (dynamic_cast<const CStemChunk*>(events.front()->GetVoice(nVoice))
            || dynamic_cast<const CStemChunk*>(events.back()->GetVoice(nVoice))) {
            pMeasure->GetPrev()->Invalidate(false);
            return;
        }
    }
}

// The last share deletes the style, so styles must be created with new, and a caller's own pointer
// may dangle after this.
void CMidiStylesGroup::Release(CMidiStyle* pStyle)
{
    if (--pStyle->m_nRefCount <= 0)
        delete pStyle;
}

} // namespace qm
