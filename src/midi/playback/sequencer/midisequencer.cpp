/*
 * Plays one MIDI document against the driver's clock, converting between document ticks and play
 * time, in which repeats are unfolded. Prepare works out the range and rewinds; PrepareForPlay
 * sends the set-up, rebuilds the play orders and restarts the feeder. While playing, period and
 * taken-event notifications move the position, and an empty buffer makes the feeder supply more
 * data or ends playback. SetPosition derives the part positions from one play time, and the
 * conversions depend on the play orders being built first.
 */
#include "midi/playback/sequencer/midisequencer.h"

#include "midi/driver/driverwords.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/sequencer/midifeeder.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/playback/sequencer/playbacksink.h"
#include "score/model/measure.h"
#include "score/model/playorder.h"

#include <algorithm>

namespace qm {

// Prepare runs here before there is a feeder, so its feeder reset is skipped; EnsureFeeder makes
// the feeder later.
CMidiSequencer::CMidiSequencer(CMidi* pMidi)
    : m_pMidi(pMidi)
    , m_pTempo(std::make_unique<CMidiTempo>())
{
    Prepare();
    if (m_pMidi)
        m_pMidi->UpdateInstrumentAssignment();
}

// Defaulted here because the header only declares the types held by unique_ptr, which needs them
// complete to delete them.
CMidiSequencer::~CMidiSequencer() = default;

CMidiFeeder& CMidiSequencer::EnsureFeeder()
{
    if (!m_pFeeder)
        m_pFeeder = std::make_unique<CMidiFeeder>(*this);
    return *m_pFeeder;
}

HCIRCBUF16 CMidiSequencer::GetPlayBuffer() const
{
    return m_pFeeder ? m_pFeeder->GetPlayBuffer() : 0;
}

bool CMidiSequencer::IsActive() const
{
    const CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
    return pPlayback && pPlayback->GetSequencer() == this;
}

bool CMidiSequencer::IsPlaying() const
{
    // IsActive has already ruled out a null controller, so the second GetInstance needs no check.
    return IsActive() && CMidiPlayback::GetInstance()->IsPlaying();
}

int CMidiSequencer::GetTempo() const
{
    return m_pTempo->GetMicroseconds();
}

// The index in the list is the part number, so a part gets an entry even when its order turns out
// null or empty.
void CMidiSequencer::BuildPlayOrders()
{
    m_playOrders.clear();
    if (!m_pMidi)
        return;
    for (int i = 0; i < m_pMidi->GetPartCount(); ++i)
        m_playOrders.push_back(m_pMidi->GetPart(i)->BuildPlayOrder());
}

// Null means the part is played straight through: in scrub mode, for a part out of range, or when
// its order is null or empty. A non-null result therefore has at least one entry.
const CPlayOrder* CMidiSequencer::PlayOrderOf(int nPart) const
{
    if (m_bScrub || nPart < 0 || nPart >= int(m_playOrders.size()))
        return nullptr;
    const CPlayOrder* pOrder = m_playOrders[std::size_t(nPart)].get();
    return pOrder && !pOrder->IsEmpty() ? pOrder : nullptr;
}

// Takes the first occurrence of the tick's system in the play order, so a repeated passage maps to
// its first pass. With systems of 1920 ticks played A A B, the play starts are 0, 1920 and 3840;
// tick 2000 lies in B, which starts at tick 1920, and gives 3840 + 2000 - 1920 = 3920.
int CMidiSequencer::MapTime(int nPart, int nTick) const
{
    if (nTick < 0)
        return 0;
    const CPlayOrder* pOrder = PlayOrderOf(nPart);
    if (!pOrder || !m_pMidi || nPart >= m_pMidi->GetPartCount())
        return nTick;
    const CMidiSystem* pSystem = m_pMidi->GetPart(nPart)->FindSystemAt(nTick, false);
    for (int i = 0; pSystem && i < pOrder->GetCount(); ++i) {
        if (pOrder->GetMidiSystem(i) == pSystem)
            return int(pOrder->GetStartTime(i) + nTick - pSystem->GetStartTime());
    }
    // Reached when no system is found for the tick or the play order leaves that system out.
    return 0;
}

// Several play times can give the same tick. In the order A A B above, play time 2000 falls in the
// second A and gives 2000 + 0 - 1920 = 80, as play time 80 does.
int CMidiSequencer::UnmapTime(int nPart, int nPlayTime) const
{
    const CPlayOrder* pOrder = PlayOrderOf(nPart);
    if (!pOrder)
        return nPlayTime;
    const int nIndex = pOrder->IndexAtTime(nPlayTime);
    const CMidiSystem* pSystem = nIndex >= 0 ? pOrder->GetMidiSystem(nIndex) : nullptr;
    if (!pSystem)
        return 0;
    return int(nPlayTime + pSystem->GetStartTime() - pOrder->GetStartTime(nIndex));
}

// The play orders must be rebuilt first, since MapTime reads them for the range end and the start
// position. The position always goes back to the range start, so a caller that wants another
// position sets it afterwards, as SetPlayPosition does.
void CMidiSequencer::Prepare()
{
    BuildPlayOrders();
    if (m_pMidi) {
        const long long start = m_pMidi->GetPlayStartTime();
        // -1 stands for no start limit; MapTime turns it into play time 0.
        m_nRangeStart = start < 1 ? -1 : int(start);
        m_nRangeEnd = int(m_pMidi->GetPlayEndTime());
        // Without an end tick UpdatePosition has no limit to check, and playback lasts until the
        // feeder runs out of data.
        if (m_pMidi->IsWholePiece()) {
            m_nRangeEnd = -1;
            m_nRangeEndPlay = -1;
        } else {
            m_nRangeEndPlay = MapTime(0, m_nRangeEnd);
        }
        const long long selected = FirstSelectedScoreMeasureTime();
        // A selection can only move the start later: a range start of 960 becomes 3840 for a
        // selection at 3840, but stays 960 for one at 0.
        if (selected >= 0 && m_nRangeStart < selected)
            m_nRangeStart = int(selected);
    }
    SetPosition(MapTime(0, m_nRangeStart), true);
    if (m_pFeeder)
        m_pFeeder->Reset();
    m_pCurrentSystem = nullptr;
    for (int i = 0; m_pMidi && i < m_pMidi->GetPartCount() && !m_pCurrentSystem; ++i)
        m_pCurrentSystem = m_pMidi->GetPart(i)->GetFirstSystem();
    m_nSystemsPastEnd = 0;
    m_bStopped = true;
    SendPlayStateHints();
    if (m_pMidi)
        GetPlaybackSink().UpdateAllViews(*m_pMidi, PLAYBACK_HINT_PLAY_STATE, nullptr);
}

// Takes the first flagged measure of each track and keeps the smallest start, so hits at 3840 and
// 1920 give 1920. A measure without a system counts as starting at 0.
long long CMidiSequencer::FirstSelectedScoreMeasureTime() const
{
    long long first = -1;
    for (int i = 0; m_pMidi && i < m_pMidi->GetPartCount(); ++i) {
        const CMidiPart* pPart = m_pMidi->GetPart(i);
        if (!pPart->GetScorePart())
            continue;
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            const CMidiTrack* pTrack = pPart->GetTrack(t);
            if (!pTrack->GetStaff())
                continue;
            for (const CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure;
                 pMeasure = pMeasure->GetNext()) {
                const CMeasure* pScoreMeasure = pMeasure->GetScoreMeasure();
                if (!pScoreMeasure || !pScoreMeasure->GetFlagD())
                    continue;
                const long long start = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0;
                if (first < 0 || start < first)
                    first = start;
                break;
            }
        }
    }
    return first;
}

void CMidiSequencer::SendPlayStateHints()
{
    IPlaybackSink& sink = GetPlaybackSink();
    sink.OnMiniConsolePlayState(m_pMidi);
    sink.UpdateMidiConsole(m_pMidi, PLAYBACK_HINT_PLAY_STATE);
}

// The part ends are recomputed only on request, as they depend on the play orders and not on the
// position. Without a document the part lists become empty and the part position is the play time
// itself.
void CMidiSequencer::SetPosition(int nPlayTime, bool bWithPartEnds)
{
    const int nParts = m_pMidi ? m_pMidi->GetPartCount() : 0;
    if (bWithPartEnds) {
        m_partEnds.resize(std::size_t(nParts), -1);
        for (int i = 0; i < nParts; ++i) {
            const CPlayOrder* pOrder = PlayOrderOf(i);
            const long long length = pOrder ? pOrder->GetTotalTime() : m_pMidi->GetPart(i)->GetEndTime();
            // UpdatePosition compares strictly, so a part of length 1920 is stored as 1921 and
            // counts as ended from play position 1922.
            m_partEnds[std::size_t(i)] = int(length) + 1;
        }
    }
    m_partPositions.resize(std::size_t(nParts), -1);
    for (int i = 0; i < nParts; ++i)
        m_partPositions[std::size_t(i)] = UnmapTime(i, nPlayTime);
    m_nPartPosition = nParts > 0 ? m_partPositions[0] : nPlayTime;
    m_nPlayPosition = nPlayTime;
}

// The tick is raised to the range start, so a jump cannot land before the range.
void CMidiSequencer::GoToTime(int nTick)
{
    SetPlayPosition(MapTime(0, std::max(nTick, m_nRangeStart)));
}

// Expects the play position and part positions to be up to date already; it finds the current
// system from part 0 and passes the result on to the views.
void CMidiSequencer::UpdatePosition(int nTick)
{
    m_nPartPosition = nTick;
    CMidiPart* pPart = m_pMidi && m_pMidi->GetPartCount() > 0 ? m_pMidi->GetPart(0) : nullptr;
    m_nSystemsPastEnd = 0;
    if (pPart) {
        m_pCurrentSystem = pPart->FindSystemNear(m_pCurrentSystem, nTick, false);
        const CMidiSystem* pSystem = m_pCurrentSystem;
        const long long length = pSystem ? pSystem->GetLength() : 0;
        if (pSystem && pSystem == pPart->GetLastSystem() && length > 0
            && nTick > pSystem->GetStartTime() + length)
            m_nSystemsPastEnd = int((nTick - pSystem->GetStartTime() - length) % length + 1);
    }
    if (!m_bScrub) {
        for (std::size_t i = 0; i < m_partEnds.size() && i < m_partPositions.size(); ++i) {
            // -2 marks an ended part; OnPeriod advances only positions from -1 upwards, so the
            // mark stays until SetPosition fills the list again.
            if (m_partEnds[i] >= 0 && m_partEnds[i] < m_nPlayPosition)
                m_partPositions[i] = -2;
        }
    }
    if (m_pMidi) {
        IPlaybackSink& sink = GetPlaybackSink();
        sink.OnMiniConsolePosition(*m_pMidi, nTick);
        sink.UpdateMidiConsolePosition(*m_pMidi, nTick);
        CPlayTimeHint hint(m_pMidi, m_partPositions, m_nPlayPosition, true, m_bScrub,
            m_pFeeder ? m_pFeeder->IsForward() : true);
        sink.UpdateMidiViews(*m_pMidi, PLAYBACK_HINT_TIME, &hint);
    }
    // The range end itself is still played: with an end of 3840, tick 3840 goes on and 3841 stops.
    // This comes last because the rewind replaces the position just reported.
    if (m_nRangeEnd >= 0 && m_nRangeEnd < nTick)
        StopAndRewind();
}

// The controller stops before Prepare resets the feeder and the position, so the rewind does not
// happen under a running clock.
void CMidiSequencer::StopAndRewind()
{
    m_bStopped = true;
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->StopPlaying();
    Prepare();
}

void CMidiSequencer::SendSetupWords()
{
    CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
    if (!m_pMidi || !pPlayback)
        return;
    pPlayback->SendMidiWord(MakeValueCommand16(CMD16_CLEAR_FILTERS, 0));
    // A division beyond what the ticks-per-whole field carries never reaches the driver: it would
    // spill into the command byte.
    const DWORD division = DWORD(std::clamp(m_pMidi->GetDivision(), 1, CMidi::kMaxDivision));
    // A division of 480 sends 4 * 480 = 1920 ticks per whole, shifted up by one byte.
    pPlayback->SendMidiWord(MakeValueCommand16(CMD16_TICKS_PER_WHOLE, (4 * division) << 8));
    // A tempo set by the user is kept; otherwise the document's tempo at the current position is
    // loaded.
    if (!m_bUserTempo)
        LoadTempo();
    SendTempo();
    // The mask keeps the low byte of a negative transposition, so -2 is sent as 0xFE.
    pPlayback->SendMidiWord(MakeKeyCommand16(CMD16_TRANSPOSE, 0xFFF, DWORD(m_pMidi->GetTranspose()) & 0xFF));
}

void CMidiSequencer::SendDocumentSetup()
{
    SendSetupWords();
    CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
    if (!m_pMidi || !pPlayback)
        return;
    pPlayback->GetDeviceManager().ReleaseInstruments(*m_pMidi);
    pPlayback->GetDeviceManager().ActivateInstruments(*m_pMidi);
}

// Looks for the tempo in force at the position, then the document's own tempo event, and finally
// has the document update that event and asks again. If the result is not a CMidiTempo, the former
// value stays. The user tempo flag is cleared in either case.
void CMidiSequencer::LoadTempo()
{
    if (!m_pMidi)
        return;
    const CMidiMetaEvent* pEvent = m_pMidi->FindTempoAt(std::max(m_nPartPosition, 0));
    if (!pEvent)
        pEvent = m_pMidi->GetTempoEvent();
    if (!pEvent) {
        m_pMidi->UpdateTempoEvent();
        pEvent = m_pMidi->GetTempoEvent();
    }
    if (const auto* pTempo = dynamic_cast<const CMidiTempo*>(pEvent))
        m_pTempo->SetMicroseconds(pTempo->GetMicroseconds());
    m_bUserTempo = false;
    if (IsPlaying())
        SendTempo();
}

void CMidiSequencer::SendTempo()
{
    // A user tempo takes effect at once, while a document tempo is stamped with the play position,
    // with 0 in place of a negative one.
    MidiMessage16(m_pTempo->GetMessage(1), m_bUserTempo ? MIDI16_NOW : DWORD(std::max(m_nPlayPosition, 0)));
    GetPlaybackSink().UpdateMidiConsole(m_pMidi, PLAYBACK_HINT_TEMPO);
}

void CMidiSequencer::SetTempo(int nMicroseconds)
{
    m_pTempo->SetMicroseconds(nMicroseconds);
    m_bUserTempo = true;
    if (IsPlaying())
        MidiMessage16(m_pTempo->GetMessage(1), MIDI16_NOW);
    GetPlaybackSink().UpdateMidiConsole(m_pMidi, PLAYBACK_HINT_TEMPO);
}

// Drops a user tempo, since LoadTempo clears the flag, and brings the instruments to the state
// that the events give at the current position before sending them. Does nothing without a
// document.
void CMidiSequencer::ResetDeviceState()
{
    LoadTempo();
    if (!m_pMidi)
        return;
    if (CMidiInstrumentList* pList = m_pMidi->GetInstrumentList())
        pList->UpdateFromEvents(std::max(m_nPartPosition, 0));
    SendSetupWords();
    if (CMidiInstrumentList* pList = m_pMidi->GetInstrumentList())
        pList->SendSetupAll();
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->GetDeviceManager().SendDeviceVolumes();
}

void CMidiSequencer::PrepareForPlay()
{
    if (m_pMidi && CMidiPlayback::GetInstance())
        SendDocumentSetup();
    m_bStopped = false;
    m_bLoop = m_pMidi && m_pMidi->IsLoop();
    BuildPlayOrders();
    // Keeps the play position but recomputes the part positions and ends, which is why the play
    // orders are rebuilt just before. The feeder restarts only after this.
    SetPosition(m_nPlayPosition, true);
    EnsureFeeder().Restart();
    if (m_pMidi)
        GetPlaybackSink().UpdateAllViews(*m_pMidi, PLAYBACK_HINT_REFRESH, nullptr);
    SendPlayStateHints();
}

// The position is left as it stands and goes to the views in a hint marked as not running;
// rewinding is left to Prepare.
void CMidiSequencer::OnStopped()
{
    if (m_pFeeder)
        m_pFeeder->Reset();
    IPlaybackSink& sink = GetPlaybackSink();
    if (m_pMidi) {
        if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
            pPlayback->GetDeviceManager().ReleaseInstruments(*m_pMidi);
        CPlayTimeHint hint(m_pMidi, m_partPositions, m_nPlayPosition, false, m_bScrub,
            m_pFeeder ? m_pFeeder->IsForward() : true);
        sink.UpdateAllViews(*m_pMidi, PLAYBACK_HINT_TIME, &hint);
    }
    sink.OnMiniConsolePlayState(m_pMidi);
    sink.UpdateActions();
    sink.UpdateMidiConsole(m_pMidi, PLAYBACK_HINT_PLAY_STATE);
}

// Parts advance by the same step as the play time: from 2000 to 2010, a part at tick 80 moves to
// 90. When scrubbing, play time and ticks are the same, so the tick is taken directly.
void CMidiSequencer::OnPeriod(int nTick)
{
    if (IsPlaying()) {
        const int nDelta = nTick - m_nPlayPosition;
        for (int& position : m_partPositions) {
            if (position >= -1)
                position = m_bScrub ? nTick : position + nDelta;
        }
        m_nPartPosition = m_bScrub ? nTick : m_nPartPosition + nDelta;
        m_nPlayPosition = nTick;
        UpdatePosition(m_nPartPosition);
    }
    // The pending mark is cleared even when nothing is playing, so a late notification does not
    // leave it set.
    SetPending_WM_PERIOD16(GetPlayBuffer(), 0);
}

void CMidiSequencer::OnTakenEvent(int nTick, std::uint64_t tag)
{
    if (!IsPlaying() || !m_pFeeder)
        return;
    // A zero tag or a negative tick leaves the position alone, but the feeder is still given the
    // tag.
    if (tag != 0 && nTick >= 0)
        m_nPlayPosition = nTick;
    m_pFeeder->OnTakenEvent(tag);
}

void CMidiSequencer::OnBufferEmpty()
{
    CMidiFeeder& feeder = EnsureFeeder();
    const HCIRCBUF16 hBuffer = feeder.GetPlayBuffer();
    // A request posted before the user paused: feeding the reset feeder would find nothing and
    // rewind the paused position.
    if (!IsPlaying()) {
        SetPending_WM_BUFFEREMPTY16(hBuffer, 0);
        return;
    }
    const bool bMore = feeder.Feed();
    // In normal play, no more data means the end, so playback rewinds. When scrubbing, an empty
    // feed leaves the clock running, and a successful one moves it to the feeder's target.
    if (!m_bScrub) {
        if (!bMore)
            StopAndRewind();
    } else if (bMore) {
        if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
            pPlayback->GoTo(feeder.GetScrubTarget());
    }
    SetPending_WM_BUFFEREMPTY16(hBuffer, 0);
}

void CMidiSequencer::MoveBySystems(int nCount)
{
    if (!m_pMidi || m_pMidi->GetPartCount() == 0 || nCount == 0)
        return;
    CMidiPart* pPart = m_pMidi->GetPart(0);
    if (const CPlayOrder* pOrder = PlayOrderOf(0)) {
        const int nFrom = std::max(pOrder->IndexAtTime(std::max(m_nPlayPosition, 0)), 0);
        // With a play order the move counts passes and stays within the order: from entry 2 of 4,
        // a move of 5 ends at entry 3. PlayOrderOf refuses empty orders, so the upper bound is
        // never negative.
        const int nTo = std::clamp(nFrom + nCount, 0, pOrder->GetCount() - 1);
        if (nTo != nFrom)
            SetPlayPosition(int(pOrder->GetStartTime(nTo)));
        return;
    }
    CMidiSystem* pSystem = m_pCurrentSystem ? m_pCurrentSystem : pPart->GetFirstSystem();
    if (!pSystem)
        return;
    int nPast = m_nSystemsPastEnd;
    int nSteps = 0;
    // Steps beyond the last system are counted in nPast, and backward steps use that count up
    // before moving to earlier systems. From a last system at 3840 with length 1920 and nPast 0,
    // two steps forward lead to 3840 + 2 * 1920 = 7680.
    for (int n = nCount; n > 0; --n, ++nSteps) {
        if (pSystem->GetNext())
            pSystem = pSystem->GetNext();
        else
            ++nPast;
    }
    for (int n = nCount; n < 0; ++n) {
        if (nPast > 0)
            --nPast;
        else if (pSystem->GetPrev())
            pSystem = pSystem->GetPrev();
        else
            break;
        ++nSteps;
    }
    if (nSteps == 0)
        return;
    SetPlayPosition(MapTime(0, int(pSystem->GetStartTime() + nPast * pSystem->GetLength())));
}

// Playback is stopped and restarted around the move. Prepare rewinds, so the new position must be
// set after it, and UpdatePosition may itself rewind when the target lies beyond the range end.
void CMidiSequencer::SetPlayPosition(int nPlayTime)
{
    const bool bPlaying = IsPlaying();
    const int nTempo = m_pTempo->GetMicroseconds();
    const bool bUserTempo = m_bUserTempo;
    if (bPlaying) {
        CMidiPlayback::GetInstance()->StopPlaying();
        Prepare();
    }
    SetPosition(std::max(nPlayTime, 0), false);
    UpdatePosition(m_nPartPosition);
    if (bPlaying) {
        // The tempo was saved before the stop; raising the flag again makes SendSetupWords skip
        // LoadTempo and keep the user's value.
        if (bUserTempo) {
            m_pTempo->SetMicroseconds(nTempo);
            m_bUserTempo = true;
        }
        if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
            pPlayback->Play();
    }
}

void CMidiSequencer::ScrubTo(int nTick)
{
    if (!IsPlaying() || !m_bScrub || !m_pFeeder)
        return;
    const int t = std::max(nTick, 0);
    // The feeder learns the new target before the controller moves the clock there.
    m_pFeeder->ScrubTo(t);
    CMidiPlayback::GetInstance()->GoTo(t);
}

void CMidiSequencer::OnEventRemoved(CMidiTrackEvent* pEvent)
{
    if (m_pFeeder)
        m_pFeeder->OnEventRemoved(pEvent);
}

// Only the feeder is told here; the play orders stay as they are until Prepare or PrepareForPlay
// rebuilds them.
void CMidiSequencer::OnTrackInserted(CMidiTrack* pTrack)
{
    if (m_pFeeder)
        m_pFeeder->OnTrackInserted(pTrack);
}

void CMidiSequencer::OnTrackRemoved(CMidiTrack* pTrack)
{
    if (m_pFeeder)
        m_pFeeder->OnTrackRemoved(pTrack);
}

// Ends this object's life, so neither the caller nor code after the last branch may use it again.
// A call for another document is ignored.
void CMidiSequencer::OnDocumentRemoved(CMidi* pMidi)
{
    if (!pMidi || pMidi != m_pMidi)
        return;
    if (m_pFeeder)
        m_pFeeder->OnDocumentRemoved(pMidi);
    // Cleared before the controller is involved, so that OnStopped skips the document and Release
    // no longer refuses to delete.
    m_pMidi = nullptr;
    m_playOrders.clear();
    pMidi->ReleaseSequencer();
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
        pPlayback && pPlayback->GetSequencer() == this) {
        pPlayback->StopPlaying();
        pPlayback->SetSequencer(nullptr);
    } else {
        delete this;
    }
}

// Requires an object made with new, and after true the pointer is dead. While a document is set,
// nothing is deleted.
bool CMidiSequencer::Release()
{
    if (m_pMidi)
        return false;
    delete this;
    return true;
}

} // namespace qm
