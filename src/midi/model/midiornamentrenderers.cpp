// The renderers of the accelerando (a ramp of tempo events) and of the ornaments that cut a note
// short and play generated notes after it (trill, mordent, turn, tremolos, glissando); their
// classes are declared with the other note groups.
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/symbols/glisschunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/trillchunk.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Adds the start of the event's system to its time within the measure, so that events of different
// measures can be compared. Without a system the start counts as 0.
long long OrnamentAbsTime(const CMidiTrackEvent* pEvent)
{
    const CMidiMeasure* pMeasure = pEvent->GetMeasure();
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return (pSystem ? pSystem->GetStartTime() : 0) + pEvent->GetTime();
}

// x + 0.5 truncated toward zero.
long long OrnamentRound(double x)
{
    return static_cast<long long>(x + 0.5);
}

int OrnamentDivision(const CMidiMeasure* pMeasure)
{
    const CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    return pMidi ? pMidi->GetDivision() : CMidi::kDefaultDivision;
}

// The next re-usable generated note, or a new copy of the source owned by the added list; either
// way with the source's values and no chain links.
CMidiNote* OrnamentCopy(const std::vector<CMidiNote*>& reusable, size_t& nUsed, const CMidiNote& source,
    CMidiMeasure* pMeasure, CMidiAddedNotes& added)
{
    // nUsed runs on through a whole render: the notes before it have been taken again, and the
    // callers pass those from it on to DeleteUnused.
    CMidiNote* pCopy = nUsed < reusable.size() ? reusable[nUsed++] : nullptr;
    if (!pCopy) {
        CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
        pCopy = new CMidiNote(pMidi ? pMidi->NextObjectId() : 0, source);
        added.Add(pCopy);
    }
    pCopy->SetInstrument(source.GetInstrument());
    // A note taken from an earlier render may still be linked to its old neighbours, and a copied
    // one may carry links of its source. Both links are cleared so that the caller can build the
    // new chain from nothing.
    pCopy->SetTieNext(nullptr);
    pCopy->SetOrnamentNext(nullptr);
    pCopy->SetKey(source.GetKey());
    pCopy->SetVelocities(source.GetVelocity(), source.GetWrittenVelocity());
    return pCopy;
}

// Gives a saved tie continuation to the last note played: tied again when it starts where that
// note ends (and, with bSamePitch, has its pitch) or when bAlwaysTie, else chained after it.
void OrnamentHandOver(CMidiNote* pLast, CMidiNote* pContinuation, bool bAlwaysTie, bool bSamePitch)
{
    if (!pContinuation)
        return;
    // A last note at 480 with 120 ticks ends at 600 and is adjacent to a continuation at 600. With
    // one at 610 there is a gap, and the two are chained instead.
    const bool bAdjacent = OrnamentAbsTime(pLast) + pLast->GetDuration() == OrnamentAbsTime(pContinuation)
        && (!bSamePitch || pLast->GetKey() == pContinuation->GetKey());
    if (bAlwaysTie || bAdjacent)
        pLast->SetTieNext(pContinuation);
    else
        pLast->SetOrnamentNext(pContinuation);
}

// The stem's last note head when its MIDI note lies in the measure; null otherwise.
CNoteChunk* OrnamentLastHead(const CDurationChunk* pChunk, const CMidiMeasure* pMeasure)
{
    // A non-null result also proves that the chunk is a CStemChunk with a MIDI note, so callers
    // use their own cast of the same chunk and the head's note without testing them again.
    const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk);
    if (!pStem || pStem->GetNotes().empty() || !pMeasure)
        return nullptr;
    CNoteChunk* pHead = pStem->GetNotes().back();
    const CMidiNote* pNote = pHead->GetMidiNote();
    return pNote && pNote->GetMeasure() == pMeasure ? pHead : nullptr;
}

// Plays the note as the pitches given, each for its length from the note's start on: the note
// itself the first, generated copies the rest; the tie continuation goes to the last one.
void OrnamentPlayPattern(CMidiNote* pNote, const std::vector<std::pair<int, long long>>& pattern,
    const std::vector<CMidiNote*>& reusable, size_t& nUsed, CMidiAddedNotes& added)
{
    CMidiMeasure* pMeasure = pNote->GetMeasure();
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    if (!pTrack || pattern.empty())
        return;
    // The continuation is held here while the note's tie is cut. It is linked again only after the
    // last generated note is known.
    CMidiNote* pContinuation = pNote->GetTieNext();
    const long long t0 = OrnamentAbsTime(pNote);
    // Shortening the note concerns what is played. The second duration is saved and put back so
    // that it is the same after the change.
    const int nWritten = pNote->GetDuration2();
    pNote->SetTieNext(nullptr);
    pTrack->SetNoteDuration(pNote, pattern.front().second);
    pNote->SetDuration2(nWritten);
    CMidiNote* pPrevious = pNote;
    // Each length moves the next start on: from t0 = 0, lengths 60, 60 and 360 put the copies at
    // 60 and 120.
    long long at = t0 + pattern.front().second;
    for (size_t i = 1; i < pattern.size(); ++i) {
        CMidiNote* pCopy = OrnamentCopy(reusable, nUsed, *pNote, pMeasure, added);
        pTrack->MoveNoteTo(pCopy, at, pattern[i].second);
        // Must follow OrnamentCopy, which gives the copy the key of the source.
        pCopy->SetKey(pattern[i].first);
        pPrevious->SetOrnamentNext(pCopy);
        pPrevious = pCopy;
        at += pattern[i].second;
    }
    // The continuation is tied here whatever the pitch or position of the last note.
    OrnamentHandOver(pPrevious, pContinuation, true, false);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CMidiAccelerando

void CMidiAccelerando::SetSpan(
    CMidiPart* pPart, long long start, long long end, int nStartPercent, int nEndPercent)
{
    // Called twice on purpose: here the fields still describe the old span, and at the end they
    // describe the new one, so measures of both are marked.
    InvalidateMeasures();
    m_pPart = pPart;
    m_start = start;
    m_end = end;
    m_nStartPercent = nStartPercent;
    m_nEndPercent = nEndPercent;
    UpdateMeasureLinks();
    InvalidateMeasures();
}

void CMidiAccelerando::ClearSpan()
{
    // Has to come before the part is dropped, because CollectMeasures finds the systems of the
    // span through m_pPart. With no part left, the next Render deletes the added events.
    InvalidateMeasures();
    m_pPart = nullptr;
}

// Systems that hold an added event are included even when they lie outside the span, so events
// left over from a former span can still be found. Each measure is listed once.
void CMidiAccelerando::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    // The first track's measure of every system that holds an added event or the span.
    auto add = [&](CMidiSystem* pSystem) {
        CMidiMeasure* pMeasure = pSystem && pSystem->GetSlotCount() > 0 ? pSystem->GetMeasure(0) : nullptr;
        if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
            measures.push_back(pMeasure);
    };
    for (const CMidiTrackEvent* pEvent : GetAddedEvents()) {
        if (const CMidiMeasure* pMeasure = pEvent->GetMeasure())
            add(pMeasure->GetSystem());
    }
    if (!m_pPart || m_start >= m_end)
        return;
    for (CMidiSystem* pSystem = m_pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        // Touching is enough: a system that ends exactly at m_start or starts exactly at m_end is
        // included.
        if (pSystem->GetEndTime() >= m_start && pSystem->GetStartTime() <= m_end)
            add(pSystem);
    }
}

// Places the tempo steps that fall in the system of the given measure, taking that system's
// earlier events again before making new ones. Without a part or first track all added events go;
// without a system nothing changes.
void CMidiAccelerando::Render(CMidiMeasure* pMeasure)
{
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CMidiTrack* pFirstTrack = m_pPart ? m_pPart->GetFirstTrack() : nullptr;
    if (!m_pPart || !pFirstTrack) {
        // The list shrinks with each deletion, so the loop takes the last event until none is left
        // rather than iterating.
        while (!GetAddedEvents().empty())
            DeleteAddedEvent(GetAddedEvents().back());
        return;
    }
    if (!pSystem)
        return;
    std::vector<CMidiTrackEvent*> range;
    for (CMidiTrackEvent* pEvent : GetAddedEvents()) {
        if (pEvent->GetMeasure() && pEvent->GetMeasure()->GetSystem() == pSystem)
            range.push_back(pEvent);
    }
    size_t nUsed = 0;
    if (m_start < m_end) {
        // The tempo in force at the start, leaving out what this ramp placed there. Tempos at the
        // start itself count, also those another group made: a ramp starting where another one
        // ends begins from that one's restored tempo, not from its fastest step.
        const CMidiTempo* pBase = nullptr;
        for (CMidiMeasure* p = pFirstTrack->GetFirstMeasure(); p; p = p->GetNext()) {
            for (CMidiTrackEvent* pEvent : p->GetEvents()) {
                auto* pTempo = dynamic_cast<const CMidiTempo*>(pEvent);
                if (!pTempo || pTempo->GetGenerator() == this)
                    continue;
                const long long at = OrnamentAbsTime(pTempo);
                // No early exit: a later match replaces an earlier one, so the last tempo in track
                // order at or before the start is kept.
                if (at <= m_start)
                    pBase = pTempo;
            }
        }
        if (!pBase && m_pPart->GetMidi())
            pBase = dynamic_cast<const CMidiTempo*>(m_pPart->GetMidi()->GetTempoEvent());
        // 500000 microseconds per quarter note are 120 beats per minute, the same tempo as the
        // fallback in the next line.
        const int nBaseMicroseconds = pBase ? pBase->GetMicroseconds() : 500000;
        const long long bpm = nBaseMicroseconds > 0 ? 60000000 / nBaseMicroseconds : 120;
        // At 120 beats per minute, 100 and 150 percent give b0 = 120, b1 = 180 and dT = 60.
        const long long b0 = m_nStartPercent * bpm / 100;
        const long long b1 = m_nEndPercent * bpm / 100;
        const long long dT = b1 - b0;
        // A tenth of the span, in whole ticks. A span under ten ticks gives 0 and gets no steps;
        // equal start and end tempos get none either.
        const long long step = (m_end - m_start) / 10;
        const long long systemStart = pSystem->GetStartTime();
        const long long systemEnd = systemStart + pSystem->GetLength();
        CMidiTempo* pLast = nullptr;
        if (step > 0 && dT != 0 && m_end - m_start - step != 0) {
            for (long long t = m_start + step; t <= m_end && t <= systemEnd; t += step) {
                // A step exactly on the system's start is left out, while one on its end is taken.
                // A step on the boundary of two adjoining systems is therefore placed once, by the
                // earlier one.
                if (t <= systemStart)
                    continue;
                CMidiTempo* pTempo = nUsed < range.size() ? dynamic_cast<CMidiTempo*>(range[nUsed]) : nullptr;
                if (pTempo) {
                    ++nUsed;
                } else {
                    pTempo = new CMidiTempo(m_pPart->GetMidi() ? m_pPart->GetMidi()->NextObjectId() : 0);
                    pTempo->SetGenerator(this);
                    AddEvent(pTempo);
                }
                pFirstTrack->MoveEventTo(pTempo, t, true);
                // With a span of 1920 and a step of 192, the divisor is 1728. The first step gives
                // 120 + 192 * 60 / 1728 = 126, and the one at 1728 reaches the full 180. The step
                // at 1920 would go beyond that, but its tempo is replaced after the loop.
                pTempo->SetBpm(int(b0 + (t - m_start) * dT / (m_end - m_start - step)));
                pLast = pTempo;
            }
        }
        // The tempo comes back at the end of the span.
        if (pLast && m_end <= systemEnd)
            pLast->SetMicroseconds(nBaseMicroseconds);
    }
    // Events this render did not need, for instance after the span became shorter. With an empty
    // span nUsed is still 0 and all of the system's events go.
    for (size_t i = nUsed; i < range.size(); ++i)
        DeleteAddedEvent(range[i]);
    // Events of systems the span no longer covers.
    const std::vector<CMidiTrackEvent*> added = GetAddedEvents();
    for (CMidiTrackEvent* pEvent : added) {
        const CMidiSystem* pEventSystem = pEvent->GetMeasure() ? pEvent->GetMeasure()->GetSystem() : nullptr;
        const long long at = OrnamentAbsTime(pEvent);
        // The same limits as in the placing loop: after the start, up to and including the end.
        // When the start is not before the end, every event fails one of the two tests.
        if (!pEventSystem || at <= m_start || at > m_end)
            DeleteAddedEvent(pEvent);
    }
}

// ---------------------------------------------------------------------------------------------
// CMidiTrill

void CMidiTrill::SetTrill(int nSpeed, UpperPitchOf upperPitchOf)
{
    // Only the low six bits are kept, so the speed lies in 0..63; 70 would become 6.
    m_nSpeed = nSpeed & 0x3F;
    m_upperPitchOf = std::move(upperPitchOf);
    InvalidateMeasures();
}

void CMidiTrill::SetData(const CTrillChunkData* pData)
{
    // While data is set, Render takes the speed and the accidental from it; m_nSpeed and the pitch
    // callback are used only without it.
    m_pData = pData;
    InvalidateMeasures();
}

void CMidiTrill::Render(CMidiMeasure* pMeasure)
{
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    if (!pTrack)
        return;
    const int nDivision = pMidi ? pMidi->GetDivision() : CMidi::kDefaultDivision;
    const int nSpeed = m_pData ? m_pData->GetValue() : m_nSpeed;
    const std::vector<CMidiNote*> reusable = m_added.NotesOf(pMeasure);
    size_t nUsed = 0;
    const std::vector<CMidiNote*> notes = GetNotes();
    for (CMidiNote* pNote : notes) {
        // Only notes with a score object, lying in this measure and active, are trilled. Other
        // measures of the group have their own render call.
        if (!pNote->GetScoreObject() || pNote->GetMeasure() != pMeasure || !IsActiveOn(pNote))
            continue;
        CMidiNote* pContinuation = pNote->GetTieNext();
        const int nWritten = pNote->GetDuration2();
        const long long length = std::max(1, pNote->GetDuration());
        // The speed counts notes per quarter. Speed 8 on a note of 480 ticks at division 480 gives
        // ceil(8 * 1 * 0.5) = 4 pairs, hence eight notes of 60 ticks. Rounding up gives even a
        // short note one pair.
        const long long pairs
            = static_cast<long long>(std::ceil(nSpeed * (double(length) / nDivision) * 0.5));
        const long long step = pairs > 0 ? length / (2 * pairs) : 0;
        // Speed 0 gives no pairs, and a note with fewer ticks than trill notes gives step 0. Both
        // stay plain.
        if (step <= 0 || step >= length)
            continue;
        // Two semitones above is only the starting value. It remains when there is neither data
        // nor callback, or when the data is set but the score object is not a note head.
        int nUpper = pNote->GetKey() + 2;
        if (m_pData) {
            if (const auto* pHead = dynamic_cast<const CNoteChunk*>(pNote->GetScoreObject()))
                nUpper = pHead->PitchOfPosition(1, m_pData->GetAccidental());
        } else if (m_upperPitchOf) {
            nUpper = m_upperPitchOf(*pNote);
        }
        const long long t0 = OrnamentAbsTime(pNote);
        pNote->SetTieNext(nullptr);
        pTrack->SetNoteDuration(pNote, step);
        pNote->SetDuration2(nWritten);
        CMidiNote* pPrevious = pNote;
        // Note k fills the ticks from k * step to (k + 1) * step and is made only if it ends
        // within the original length. Odd k take the upper pitch and even k the main one.
        for (long long k = 1; t0 + (k + 1) * step <= t0 + length; ++k) {
            CMidiNote* pCopy = nUsed < reusable.size() ? reusable[nUsed++] : nullptr;
            if (!pCopy) {
                pCopy = new CMidiNote(pMidi ? pMidi->NextObjectId() : 0, *pNote);
                pCopy->SetInstrument(pNote->GetInstrument());
                m_added.Add(pCopy);
            }
            pCopy->SetTieNext(nullptr);
            pCopy->SetOrnamentNext(nullptr);
            pCopy->SetVelocities(pNote->GetVelocity(), pNote->GetWrittenVelocity());
            pTrack->MoveNoteTo(pCopy, t0 + k * step, step);
            pCopy->SetKey(k % 2 == 1 ? nUpper : pNote->GetKey());
            pPrevious->SetOrnamentNext(pCopy);
            pPrevious = pCopy;
        }
        // The last note reaches the end of the trilled note.
        const long long lastEnd = OrnamentAbsTime(pPrevious) + pPrevious->GetDuration();
        // The division leaves a remainder: 490 ticks in eight notes give a step of 61, so the last
        // note starts at 427 and is stretched from 61 to 63 ticks.
        if (pPrevious != pNote && lastEnd != t0 + length)
            pTrack->SetNoteDuration(pPrevious, t0 + length - OrnamentAbsTime(pPrevious));
        if (pContinuation) {
            const long long end = OrnamentAbsTime(pPrevious) + pPrevious->GetDuration();
            // An even number of notes ends on the upper pitch, which normally differs from the
            // continuation's. The two are then chained, since a tie needs equal pitch.
            if (pPrevious->GetKey() == pContinuation->GetKey() && end == OrnamentAbsTime(pContinuation))
                pPrevious->SetTieNext(pContinuation);
            else
                pPrevious->SetOrnamentNext(pContinuation);
        }
    }
    // Outside the note loop, because all trilled notes of the measure draw from the same reusable
    // list.
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Prune();
    m_added.Sort();
}

// ---------------------------------------------------------------------------------------------
// Mordent, turn and one-note tremolo

void CMidiMordent::Render(CMidiMeasure* pMeasure)
{
    const std::vector<CMidiNote*> reusable = m_added.NotesOf(pMeasure);
    size_t nUsed = 0;
    const auto* pStem = dynamic_cast<const CStemChunk*>(GetChunk());
    const CNoteChunk* pHead = OrnamentLastHead(GetChunk(), pMeasure);
    CMidiNote* pNote = pHead ? pHead->GetMidiNote() : nullptr;
    if (pNote && IsActiveOn(pNote)) {
        const long long length = pNote->GetDuration();
        // A note of 480 ticks is played as 60, 60 and 360: main, neighbour, main. The last part
        // takes what the division leaves over. Under eight ticks s is 0 and the note stays plain.
        const long long s = length / 8;
        if (s > 0) {
            const bool bInverted = GetKind() == KIND_INVERTED_MORDENT;
            const int nAccidental
                = pStem->GetArticulations().Get(
                      bInverted ? TArticulations::LOWER_ALTERATION : TArticulations::UPPER_ALTERATION)
                & 0xFF;
            // The neighbour is one staff position away, below for the inverted mordent and above
            // otherwise, with the alteration stored in the low byte of the matching articulation.
            const int nNeighbour = pHead->PitchOfPosition(bInverted ? -1 : 1, nAccidental);
            OrnamentPlayPattern(pNote,
                { { pNote->GetKey(), s }, { nNeighbour, s }, { pNote->GetKey(), length - 2 * s } }, reusable,
                nUsed, m_added);
        }
    }
    // Also reached when nothing was played, so the notes of an ornament that no longer applies are
    // removed.
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Sort();
}

void CMidiTurn::Render(CMidiMeasure* pMeasure)
{
    const std::vector<CMidiNote*> reusable = m_added.NotesOf(pMeasure);
    size_t nUsed = 0;
    const auto* pStem = dynamic_cast<const CStemChunk*>(GetChunk());
    const CNoteChunk* pHead = OrnamentLastHead(GetChunk(), pMeasure);
    CMidiNote* pNote = pHead ? pHead->GetMidiNote() : nullptr;
    if (pNote && IsActiveOn(pNote)) {
        // Five equal parts: 480 ticks give 96 each. A note under five ticks is not ornamented.
        const long long s = pNote->GetDuration() / 5;
        if (s > 0) {
            const TArticulations& a = pStem->GetArticulations();
            const int nMain = pNote->GetKey();
            const int nLower = pHead->PitchOfPosition(-1, a.Get(TArticulations::LOWER_ALTERATION) & 0xFF);
            const int nUpper = pHead->PitchOfPosition(1, a.Get(TArticulations::UPPER_ALTERATION) & 0xFF);
            // The turn passes through the lower neighbour first and the upper one second, coming
            // back to the main note after each.
            OrnamentPlayPattern(pNote,
                { { nMain, s }, { nLower, s }, { nMain, s }, { nUpper, s }, { nMain, s } }, reusable, nUsed,
                m_added);
        }
    }
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Sort();
}

void CMidiTremolo::Render(CMidiMeasure* pMeasure)
{
    const std::vector<CMidiNote*> reusable = m_added.NotesOf(pMeasure);
    size_t nUsed = 0;
    const auto* pStem = dynamic_cast<const CStemChunk*>(GetChunk());
    const CNoteChunk* pHead = OrnamentLastHead(GetChunk(), pMeasure);
    CMidiNote* pNote = pHead ? pHead->GetMidiNote() : nullptr;
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    if (pNote && pTrack && IsActiveOn(pNote)) {
        const int nStrokes = std::clamp(pStem->GetArticulations().Get(TArticulations::TREMOLO), -16, 16);
        // The distance between strokes is the division halved once per stroke: 480 with 3 strokes
        // gives 60 ticks. A negative count doubles it instead.
        const double d = std::ldexp(double(OrnamentDivision(pMeasure)), -nStrokes);
        const long long length = pNote->GetDuration();
        // The distance must be shorter than the note, otherwise there is no room for a second
        // stroke and the note is left as it is.
        if (d > 0 && d < double(length)) {
            // Each stroke sounds for two thirds of its distance, so 60 ticks become 40 of sound
            // and 20 of silence.
            const long long each = OrnamentRound(d - d / 3);
            CMidiNote* pContinuation = pNote->GetTieNext();
            const long long t0 = OrnamentAbsTime(pNote);
            const int nWritten = pNote->GetDuration2();
            pNote->SetTieNext(nullptr);
            pTrack->SetNoteDuration(pNote, each);
            pNote->SetDuration2(nWritten);
            CMidiNote* pPrevious = pNote;
            // The last stroke must start at least one distance before the end. For 480 ticks and d
            // = 60, k runs to 7 (start 420), eight strokes with the note itself.
            for (long long k = 1; t0 + k * d <= double(t0 + length) - d; ++k) {
                CMidiNote* pCopy = OrnamentCopy(reusable, nUsed, *pNote, pMeasure, m_added);
                // Every start is rounded from t0 and not from the stroke before, so fractions do
                // not add up: d = 7.5 gives 8, 15, 23.
                pTrack->MoveNoteTo(pCopy, OrnamentRound(double(t0) + k * d), each);
                pPrevious->SetOrnamentNext(pCopy);
                pPrevious = pCopy;
            }
            // The silence after the last stroke usually keeps it from reaching the continuation,
            // which is then chained instead of tied.
            OrnamentHandOver(pPrevious, pContinuation, false, false);
        }
    }
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Sort();
}

// ---------------------------------------------------------------------------------------------
// CMidiAltTremolo

void CMidiAltTremolo::RemoveNote(CMidiNote* pNote)
{
    // The alternation needs both notes, so the generated ones go as soon as either is taken out.
    CMidiNoteGroup::RemoveNote(pNote);
    m_added.DeleteAll();
}

void CMidiAltTremolo::Render(CMidiMeasure* pMeasure)
{
    const std::vector<CMidiNote*>& notes = GetNotes();
    const bool bData = m_pData || m_nStrokes > 0;
    CMidiNote* pFirst = notes.size() == 2 ? notes[0] : nullptr;
    CMidiNote* pSecond = notes.size() == 2 ? notes[1] : nullptr;
    // The pair must be exactly two notes, the second starting where the first ends, with no tie
    // between or across that point. The first note needs its full length here; one still shortened
    // to a stroke would not reach the second.
    if (!bData || !pFirst || pFirst->GetTieNext() || pSecond->GetTiePrevious()
        || OrnamentAbsTime(pFirst) + pFirst->GetDuration() != OrnamentAbsTime(pSecond)) {
        m_added.DeleteAll();
        return;
    }
    // The whole pattern is made once, by the render of the first note's measure, even if it runs
    // into later ones.
    if (pMeasure != pFirst->GetMeasure())
        return;
    CMidiTrack* pTrack = pMeasure->GetTrack();
    if (!pTrack)
        return;
    const int nStrokes = std::clamp(m_pData ? m_pData->GetStrokes() : m_nStrokes, -16, 16);
    const double d = std::ldexp(double(OrnamentDivision(pMeasure)), -nStrokes);
    const long long each = OrnamentRound(d - d / 3);
    // All generated notes, not just those of this measure, because the pattern may extend beyond
    // it.
    const std::vector<CMidiNote*> reusable = m_added.GetNotes();
    size_t nUsed = 0;
    const long long t0 = OrnamentAbsTime(pFirst);
    // The end of both notes together, read before the lengths are overwritten below.
    const double total = double(t0 + pFirst->GetDuration() + pSecond->GetDuration());
    const int nWritten = pFirst->GetDuration2();
    pTrack->SetNoteDuration(pFirst, each);
    pFirst->SetDuration2(nWritten);
    CMidiNote* pPrevious = pFirst;
    double t = double(t0);
    for (long long k = 1; d > 0; ++k) {
        t += d;
        // The second note itself plays the last stroke. Two notes of 480 ticks from 0 with d = 60
        // end at 960: copies stand at 60 to 840, and at 900 the second note is moved into place.
        if (t >= total - d) {
            CMidiNote* pContinuation = pSecond->GetTieNext();
            // The note is moved for playing only. Its second time and duration are kept and put
            // back, as is done for the first note.
            const int nSecondTick = pSecond->GetTime2();
            const int nSecondWritten = pSecond->GetDuration2();
            CMidiTrack* pSecondTrack = pSecond->GetMeasure() ? pSecond->GetMeasure()->GetTrack() : pTrack;
            pSecondTrack->MoveNoteTo(pSecond, OrnamentRound(t), each);
            pSecond->SetTime2(nSecondTick);
            pSecond->SetDuration2(nSecondWritten);
            pPrevious->SetOrnamentNext(pSecond);
            // Needed only if the move changed the tie; the saved continuation is then linked
            // again.
            if (pContinuation && pSecond->GetTieNext() != pContinuation) {
                pSecond->SetTieNext(nullptr);
                OrnamentHandOver(pSecond, pContinuation, false, false);
            }
            break;
        }
        // Odd strokes copy the second note and even ones the first, as the first note itself is
        // stroke 0.
        const CMidiNote& source = k % 2 == 1 ? *pSecond : *pFirst;
        CMidiNote* pCopy = OrnamentCopy(reusable, nUsed, source, pMeasure, m_added);
        pTrack->MoveNoteTo(pCopy, OrnamentRound(t), each);
        pPrevious->SetOrnamentNext(pCopy);
        pPrevious = pCopy;
    }
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Sort();
}

// ---------------------------------------------------------------------------------------------
// CMidiGlissando

void CMidiGlissando::RemoveNote(CMidiNote* pNote)
{
    // Without one of its ends there is no line to fill, so the generated notes go too.
    CMidiNoteGroup::RemoveNote(pNote);
    m_added.DeleteAll();
}

// Fills the time between two note heads with one note per semitone in between. The first note is
// shortened; the end note is only read, for its time, pitch and velocity.
void CMidiGlissando::Render(CMidiMeasure* pMeasure)
{
    CNoteChunk* pStartHead = m_pData ? m_pData->GetStartNote() : nullptr;
    CNoteChunk* pEndHead = m_pData ? m_pData->GetEndNote() : nullptr;
    CMidiNote* pFirst = pStartHead ? pStartHead->GetMidiNote() : nullptr;
    CMidiNote* pSecond = pEndHead ? pEndHead->GetMidiNote() : nullptr;
    if (!pFirst || !pSecond || !pFirst->GetMeasure() || !pSecond->GetMeasure()) {
        m_added.DeleteAll();
        return;
    }
    if (pMeasure != pFirst->GetMeasure())
        return;
    CMidiTrack* pTrack = pMeasure->GetTrack();
    const long long t1 = OrnamentAbsTime(pFirst);
    const long long t2 = OrnamentAbsTime(pSecond);
    const int p1 = pFirst->GetKey();
    const int p2 = pSecond->GetKey();
    const int n = std::abs(p2 - p1);
    const std::vector<CMidiNote*> reusable = m_added.GetNotes();
    size_t nUsed = 0;
    // Neighbouring or equal pitches have nothing in between, and the end note must start later
    // than the first.
    if (pTrack && n > 1 && t2 > t1) {
        const int nDirection = p2 > p1 ? 1 : -1;
        const long long span = t2 - t1;
        // Rounded up: 480 ticks over 7 semitones give 486 / 7 = 69 for the first note.
        const long long firstLength = (span + n - 1) / n;
        const int nWrittenTick = pFirst->GetTime2();
        const int nWritten = pFirst->GetDuration2();
        pTrack->SetNoteDuration(pFirst, firstLength);
        pFirst->SetTime2(nWrittenTick);
        pFirst->SetDuration2(nWritten);
        const int a = pFirst->GetVelocity();
        const int b = pSecond->GetVelocity();
        CMidiNote* pPrevious = pFirst;
        long long start = t1 + firstLength;
        for (int k = 1; k < n; ++k) {
            // The ends are computed from the whole span, so rounding does not add up. With 480
            // ticks and n = 7, the first copy ends at 138 and the sixth at 480, where the end note
            // starts.
            const long long end = OrnamentRound(double(t1 + firstLength) + double(k) * double(span) / n);
            // With fewer ticks than semitones some pitches get no time and are left out. Over 3
            // ticks and 12 semitones, k = 1 ends at 1, where it would start, and k = 2 is the
            // first one heard.
            if (end <= start)
                continue;
            CMidiNote* pCopy = OrnamentCopy(reusable, nUsed, *pFirst, pMeasure, m_added);
            pTrack->MoveNoteTo(pCopy, start, end - start);
            pCopy->SetKey(p1 + k * nDirection);
            // A straight line between the two velocities: from 60 to 100 with n = 4 the copies get
            // 60, 70 and 80. The first copy repeats the starting velocity, and 100 is left to the
            // end note.
            const int nVelocity = std::clamp(int(std::lround(a + double(k - 1) * (b - a) / n)), 0, 127);
            pCopy->SetVelocities(nVelocity, nVelocity, true);
            pPrevious->SetOrnamentNext(pCopy);
            pPrevious = pCopy;
            start = end;
        }
    }
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Sort();
}

} // namespace qm
