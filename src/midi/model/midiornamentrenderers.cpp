// The renderers of the accelerando (a ramp of tempo events) and the trill (alternating notes);
// their classes are declared with the other note groups.
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

long long OrnamentAbsTime(const CMidiTrackEvent* pEvent)
{
    const CMidiMeasure* pMeasure = pEvent->GetMeasure();
    const CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return (pSystem ? pSystem->GetStartTime() : 0) + pEvent->GetTime();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CMidiAccelerando

CMidiAccelerando::~CMidiAccelerando()
{
    m_bBusy = true;
    while (!m_added.empty()) {
        CMidiTrackEvent* pEvent = m_added.back();
        m_added.pop_back();
        DeleteEvent(pEvent);
    }
}

void CMidiAccelerando::SetSpan(
    CMidiPart* pPart, long long start, long long end, int nStartPercent, int nEndPercent)
{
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
    InvalidateMeasures();
    m_pPart = nullptr;
}

void CMidiAccelerando::CollectMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    // The first track's measure of every system that holds an added event or the span.
    auto add = [&](CMidiSystem* pSystem) {
        CMidiMeasure* pMeasure = pSystem && pSystem->GetSlotCount() > 0 ? pSystem->GetMeasure(0) : nullptr;
        if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
            measures.push_back(pMeasure);
    };
    for (const CMidiTrackEvent* pEvent : m_added) {
        if (const CMidiMeasure* pMeasure = pEvent->GetMeasure())
            add(pMeasure->GetSystem());
    }
    if (!m_pPart || m_start >= m_end)
        return;
    for (CMidiSystem* pSystem = m_pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        if (pSystem->GetEndTime() >= m_start && pSystem->GetStartTime() <= m_end)
            add(pSystem);
    }
}

void CMidiAccelerando::DeleteEvent(CMidiTrackEvent* pEvent)
{
    const bool bWasBusy = m_bBusy;
    m_bBusy = true;
    m_added.erase(std::remove(m_added.begin(), m_added.end(), pEvent), m_added.end());
    if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
        pMeasure->RemoveEvent(pEvent, true);
    else
        delete pEvent;
    m_bBusy = bWasBusy;
}

void CMidiAccelerando::ReleaseEvent(CMidiTrackEvent* pEvent)
{
    if (!m_bBusy)
        m_added.erase(std::remove(m_added.begin(), m_added.end(), pEvent), m_added.end());
}

void CMidiAccelerando::Render(CMidiMeasure* pMeasure)
{
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CMidiTrack* pFirstTrack = m_pPart ? m_pPart->GetFirstTrack() : nullptr;
    if (!m_pPart || !pFirstTrack) {
        while (!m_added.empty())
            DeleteEvent(m_added.back());
        return;
    }
    if (!pSystem)
        return;
    std::vector<CMidiTrackEvent*> range;
    for (CMidiTrackEvent* pEvent : m_added) {
        if (pEvent->GetMeasure() && pEvent->GetMeasure()->GetSystem() == pSystem)
            range.push_back(pEvent);
    }
    size_t nUsed = 0;
    if (m_start < m_end) {
        // The tempo in force at the start, leaving out what this ramp placed there.
        const CMidiTempo* pBase = nullptr;
        for (CMidiMeasure* p = pFirstTrack->GetFirstMeasure(); p; p = p->GetNext()) {
            for (CMidiTrackEvent* pEvent : p->GetEvents()) {
                auto* pTempo = dynamic_cast<const CMidiTempo*>(pEvent);
                if (!pTempo || pTempo->GetGenerator() == this)
                    continue;
                const long long at = OrnamentAbsTime(pTempo);
                if (at < m_start || (at == m_start && !pTempo->GetGenerator()))
                    pBase = pTempo;
            }
        }
        if (!pBase && m_pPart->GetMidi())
            pBase = dynamic_cast<const CMidiTempo*>(m_pPart->GetMidi()->GetTempoEvent());
        const int nBaseMicroseconds = pBase ? pBase->GetMicroseconds() : 500000;
        const long long bpm = nBaseMicroseconds > 0 ? 60000000 / nBaseMicroseconds : 120;
        const long long b0 = m_nStartPercent * bpm / 100;
        const long long b1 = m_nEndPercent * bpm / 100;
        const long long dT = b1 - b0;
        const long long step = (m_end - m_start) / 10;
        const long long systemStart = pSystem->GetStartTime();
        const long long systemEnd = systemStart + pSystem->GetLength();
        CMidiTempo* pLast = nullptr;
        if (step > 0 && dT != 0 && m_end - m_start - step != 0) {
            for (long long t = m_start + step; t <= m_end && t <= systemEnd; t += step) {
                if (t <= systemStart)
                    continue;
                CMidiTempo* pTempo = nUsed < range.size() ? dynamic_cast<CMidiTempo*>(range[nUsed]) : nullptr;
                if (pTempo) {
                    ++nUsed;
                } else {
                    pTempo = new CMidiTempo(m_pPart->GetMidi() ? m_pPart->GetMidi()->NextObjectId() : 0);
                    pTempo->SetGenerator(this);
                    m_added.push_back(pTempo);
                }
                pFirstTrack->MoveEventTo(pTempo, t, true);
                pTempo->SetBpm(int(b0 + (t - m_start) * dT / (m_end - m_start - step)));
                pLast = pTempo;
            }
        }
        // The tempo comes back at the end of the span.
        if (pLast && m_end <= systemEnd)
            pLast->SetMicroseconds(nBaseMicroseconds);
    }
    for (size_t i = nUsed; i < range.size(); ++i)
        DeleteEvent(range[i]);
    // Events of systems the span no longer covers.
    std::vector<CMidiMeasure*> wanted;
    CollectMeasures(wanted);
    const std::vector<CMidiTrackEvent*> added = m_added;
    for (CMidiTrackEvent* pEvent : added) {
        const CMidiSystem* pEventSystem = pEvent->GetMeasure() ? pEvent->GetMeasure()->GetSystem() : nullptr;
        const long long at = OrnamentAbsTime(pEvent);
        if (!pEventSystem || at <= m_start || at > m_end)
            DeleteEvent(pEvent);
    }
}

// ---------------------------------------------------------------------------------------------
// CMidiTrill

void CMidiTrill::SetTrill(int nSpeed, UpperPitchOf upperPitchOf)
{
    m_nSpeed = nSpeed & 0x3F;
    m_upperPitchOf = std::move(upperPitchOf);
    InvalidateMeasures();
}

void CMidiTrill::Render(CMidiMeasure* pMeasure)
{
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    if (!pTrack)
        return;
    const int nDivision = pMidi ? pMidi->GetDivision() : CMidi::kDefaultDivision;
    const std::vector<CMidiNote*> reusable = m_added.NotesOf(pMeasure);
    size_t nUsed = 0;
    const std::vector<CMidiNote*> notes = GetNotes();
    for (CMidiNote* pNote : notes) {
        if (!pNote->GetScoreObject() || pNote->GetMeasure() != pMeasure || !IsActiveOn(pNote))
            continue;
        CMidiNote* pContinuation = pNote->GetTieNext();
        const int nWritten = pNote->GetDuration2();
        const long long length = std::max(1, pNote->GetDuration());
        const long long pairs
            = static_cast<long long>(std::ceil(m_nSpeed * (double(length) / nDivision) * 0.5));
        const long long step = pairs > 0 ? length / (2 * pairs) : 0;
        if (step <= 0 || step >= length)
            continue;
        const int nUpper = m_upperPitchOf ? m_upperPitchOf(*pNote) : pNote->GetKey() + 2;
        const long long t0 = OrnamentAbsTime(pNote);
        pNote->SetTieNext(nullptr);
        pTrack->SetNoteDuration(pNote, step);
        pNote->SetDuration2(nWritten);
        CMidiNote* pPrevious = pNote;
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
        if (pPrevious != pNote && lastEnd != t0 + length)
            pTrack->SetNoteDuration(pPrevious, t0 + length - OrnamentAbsTime(pPrevious));
        if (pContinuation) {
            const long long end = OrnamentAbsTime(pPrevious) + pPrevious->GetDuration();
            if (pPrevious->GetKey() == pContinuation->GetKey() && end == OrnamentAbsTime(pContinuation))
                pPrevious->SetTieNext(pContinuation);
            else
                pPrevious->SetOrnamentNext(pContinuation);
        }
    }
    m_added.DeleteUnused(reusable, nUsed);
    m_added.Prune();
    m_added.Sort();
}

} // namespace qm
