/*
 * Parses a Standard MIDI File, bare or wrapped in RIFF, into a CMidi document. Parse reads the
 * header, creates the document tracks, notes where each track chunk starts and ends, and then
 * merges the tracks, reading one event at a time from the track that is earliest. Time order
 * matters because the tracks share the channel state (instrument, sounding notes, waiting
 * controllers), so a note-off can end a note of another track. PlaceEvent puts each event into the
 * bar that holds its tick, and bars are appended as needed.
 */
#include "midi/model/midifilereader.h"

#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"

#include <QLoggingCategory>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcMidiFile, "qm.midi.file")

namespace qm {

namespace {

// The first character lands in the top byte, matching what ReadInt32BE returns for a tag. The BYTE
// casts stop a negative char from spreading its sign over the other bytes.
constexpr DWORD FourCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) << 24 | DWORD(BYTE(b)) << 16 | DWORD(BYTE(c)) << 8 | DWORD(BYTE(d));
}

// String-table ids for SetError. Parse also uses this one for data shorter than 8 bytes.
constexpr UINT kFileMissing = 24668;
constexpr UINT kNotMidiFile = 24674;
constexpr UINT kWrongTrackHeader = 310;
constexpr UINT kWrongStatusByte = 311;
constexpr UINT kUnexpectedEnd = 312;
constexpr UINT kDeltaTimeTooBig = 316;

} // namespace

CMidiFileReader::CMidiFileReader(const CString& strPath)
    : CMidiFileBuffer(strPath)
{
}

CMidiFileReader::~CMidiFileReader() = default;

bool CMidiFileReader::Read(CMidi& midi)
{
    m_pMidi = &midi;
    ClearError();
    if (!LoadFromFile()) {
        if (GetLoadResult() == EWholeFileRead::tooLarge) {
            CString text;
            text.Format("The MIDI file is larger than %lld MB and was not read.", kMaxMidiFileBytes >> 20);
            SetErrorText(text);
        } else if (GetLoadResult() == EWholeFileRead::notFile) {
            SetErrorText(PathKindProblemText(GetFileName()));
        } else {
            SetError(kFileMissing);
        }
        return false;
    }
    return Parse();
}

bool CMidiFileReader::ReadFromMemory(std::vector<BYTE> bytes, CMidi& midi)
{
    m_pMidi = &midi;
    ClearError();
    SetBytes(std::move(bytes));
    return Parse();
}

// The null text makes FailWithText keep the message set here.
bool CMidiFileReader::Fail(UINT nStringId)
{
    SetError(nStringId);
    return FailWithText(nullptr);
}

bool CMidiFileReader::FailWithText(const char* pszText)
{
    if (pszText)
        SetErrorText(pszText);
    // The position is taken before anything is reset, so callers step back to the offending bytes
    // before they fail.
    m_nErrorPosition = GetPosition();
    SetReadEnd(npos);
    m_pMidi->Clear();
    // The instrument list is emptied only when this reader put instruments into it; a file
    // rejected at its header leaves the list alone.
    bool bMadeInstruments = false;
    for (TChannelReadState& channel : m_channels)
        bMadeInstruments = bMadeInstruments || channel.pInstrument;
    if (bMadeInstruments)
        m_pMidi->GetInstrumentList()->Clear();
    // The channel and track states point to notes, instruments and tracks of the document just
    // cleared, so they must go with it.
    m_channels = {};
    m_tracks.clear();
    return false;
}

bool CMidiFileReader::Parse()
{
    m_nErrorPosition = 0;
    m_bDroppedTrack = false;
    SetPosition(0);
    SetReadEnd(npos);
    // This return comes before the document is cleared, so data too short for a chunk header
    // leaves the document as it was. It also guarantees that the first tag read in SkipRiffHeader
    // succeeds.
    if (GetLength() < 8) {
        SetError(kFileMissing);
        return false;
    }
    if (!SkipRiffHeader())
        return FailWithText(nullptr);
    m_pMidi->Clear();
    m_tracks.clear();

    const std::size_t nHeaderStart = GetPosition();
    DWORD nHeaderLength = 0;
    if (!ReadChunkHeader(FourCC('M', 'T', 'h', 'd'), nHeaderLength) || nHeaderLength < 6)
        return Fail(kNotMidiFile);
    int nFormat = 0;
    int nTracks = 0;
    int nDivision = 0;
    if (!ReadInt16BE(nFormat) || !ReadInt16BE(nTracks) || !ReadInt16BE(nDivision))
        return Fail(kUnexpectedEnd);
    // The SMPTE form (top bit set) and divisions the driver's ticks-per-whole word cannot carry
    // (4 x division in 16 bits) would give bars the document cannot time.
    if (nDivision == 0 || nDivision > CMidi::kMaxDivision) {
        // Two bytes back is the division word, which makes it the recorded error position.
        SetPosition(GetPosition() - 2);
        return FailWithText(kUnsupportedDivisionText);
    }
    m_pMidi->SetDivisionValue(nDivision);
    if (nTracks == 0)
        return true;
    // The declared header length is used instead of a fixed 6, so extra header bytes are skipped.
    // A plain header at offset 0 puts the first track at 0 + 8 + 6 = 14.
    const std::size_t nTracksStart = nHeaderStart + 8 + nHeaderLength;
    // Every announced track needs at least its chunk header.
    if (nTracksStart > GetLength() || (GetLength() - nTracksStart) / 8 < std::size_t(nTracks))
        return Fail(kUnexpectedEnd);
    if (!CreateTracks(nFormat >= 2 ? 2 : nFormat, nTracks))
        return FailWithText(nullptr);
    // The headers must all be read before the merge, which needs the first event time of each
    // track to choose where to start.
    SetPosition(nTracksStart);
    return ReadTrackHeaders() && MergeTracks();
}

bool CMidiFileReader::SkipRiffHeader()
{
    DWORD tag = 0;
    ReadInt32BE(tag);
    if (tag != FourCC('R', 'I', 'F', 'F')) {
        // Without a RIFF tag the four bytes belong to the MIDI header itself, so they are given
        // back.
        SetPosition(0);
        return true;
    }
    // The RIFF size is read only to move past it.
    ReadInt32LE();
    if (!ReadInt32BE(tag) || tag != FourCC('R', 'M', 'I', 'D'))
        return false;
    // Sub-chunks are skipped by their declared length until "data"; the file starts after its
    // length field.
    while (GetRemaining() >= 8) {
        ReadInt32BE(tag);
        const auto nLength = DWORD(ReadInt32LE());
        if (tag == FourCC('d', 'a', 't', 'a'))
            return true;
        if (!Skip(nLength)) {
            SetError(kUnexpectedEnd);
            return false;
        }
    }
    return false;
}

bool CMidiFileReader::CreateTracks(int nFormat, int nTracks)
{
    CMidiPart* pFirstPart = m_pMidi->NewPart(0);
    m_tracks.resize(std::size_t(nTracks));
    // The first part already comes with a track, which serves as the first track of the file; the
    // loop therefore starts at the second.
    m_tracks[0].pTrack = pFirstPart->GetFirstTrack();
    for (int k = 2; k <= nTracks; ++k) {
        CMidiTrack* pTrack = nullptr;
        // From format 2 on, each track is a sequence of its own and gets its own part. In formats
        // 0 and 1 the tracks share the first part and therefore its bars.
        if (nFormat >= 2) {
            pTrack = m_pMidi->NewPart(k - 2)->GetFirstTrack();
        } else {
            pTrack = new CMidiTrack(m_pMidi->NextObjectId(), pFirstPart, false);
            if (!pFirstPart->AppendTrack(pTrack)) {
                // The part did not take the track, so it is still owned here.
                delete pTrack;
                return false;
            }
        }
        m_tracks[std::size_t(k - 1)].pTrack = pTrack;
    }
    if (nFormat == 0)
        m_pMidi->SetFileFormat(0);
    return true;
}

bool CMidiFileReader::ReadTrackHeaders()
{
    for (TTrackReadState& state : m_tracks) {
        DWORD nLength = 0;
        if (!ReadChunkHeader(FourCC('M', 'T', 'r', 'k'), nLength))
            return Fail(GetRemaining() < 8 ? kUnexpectedEnd : kWrongTrackHeader);
        if (nLength > GetRemaining())
            return Fail(kUnexpectedEnd);
        state.nEnd = GetPosition() + nLength;
        if (nLength > 0) {
            // The first delta time must lie inside this chunk; the read end stops it from running
            // into the next one.
            SetReadEnd(state.nEnd);
            DWORD delta = 0;
            if (!ReadVarLen(delta))
                return Fail(kUnexpectedEnd);
            // The first delta counts from 0, so it is the absolute time of the first event. An
            // empty chunk skips this, keeps its position equal to its end, and is left out by
            // MergeTracks.
            state.time = delta;
            SetReadEnd(npos);
        }
        state.nPosition = GetPosition();
        // Jumps over the events to the next chunk header; MergeTracks comes back to nPosition
        // later.
        SetPosition(state.nEnd);
    }
    return true;
}

bool CMidiFileReader::MergeTracks()
{
    // The pointers refer to elements of m_tracks, so that vector must not be resized while the
    // merge runs.
    std::vector<TTrackReadState*> order;
    for (TTrackReadState& state : m_tracks) {
        if (state.nPosition < state.nEnd)
            order.push_back(&state);
    }
    // The stable sort keeps tracks that start at the same time in file order.
    std::stable_sort(order.begin(), order.end(),
        [](const TTrackReadState* a, const TTrackReadState* b) { return a->time < b->time; });
    while (!order.empty()) {
        TTrackReadState& state = *order.front();
        // A track that runs past the limit loses the rest of its events, but the other tracks go
        // on. The read can then still succeed, with the error text and m_bDroppedTrack telling of
        // the loss.
        if (state.time > INT_MAX || !state.pTrack->GetPart()->WithinBarLimit(state.time)) {
            SetError(kDeltaTimeTooBig);
            m_bDroppedTrack = true;
            order.erase(order.begin());
            continue;
        }
        SetPosition(state.nPosition);
        SetReadEnd(state.nEnd);
        if (!ReadEvent(state))
            return false;
        // The next delta is read ahead so that the track can be put back in order by the time of
        // its next event. After End of Track the remaining bytes of the chunk are ignored.
        if (GetPosition() < state.nEnd && !state.bEndOfTrack) {
            DWORD delta = 0;
            if (!ReadVarLen(delta))
                return Fail(kUnexpectedEnd);
            state.time += delta;
        }
        state.nPosition = GetPosition();
        order.erase(order.begin());
        if (state.nPosition >= state.nEnd || state.bEndOfTrack)
            continue;
        // The track goes before every track at the same time: it reads all its events of that
        // time first.
        const auto it = std::find_if(order.begin(), order.end(),
            [&state](const TTrackReadState* pOther) { return pOther->time >= state.time; });
        order.insert(it, &state);
    }
    SetReadEnd(npos);
    return true;
}

bool CMidiFileReader::ReadEvent(TTrackReadState& state)
{
    BYTE status = 0;
    if (!ReadByte(status))
        return Fail(kUnexpectedEnd);
    // Running status: a byte without the top bit is already data, so it is given back and the last
    // channel status of this track is used. After 90 3C 40 and a delta, 3E 40 is another note-on.
    if (!(status & 0x80)) {
        SetPosition(GetPosition() - 1);
        if (!state.runningStatus)
            return Fail(kWrongStatusByte);
        status = state.runningStatus;
    } else if (status < 0xF0) {
        state.runningStatus = status;
    }
    if (status < 0xF0) {
        if (!ReadChannelMessage(state, status))
            return false;
        // Remembered for an instrument name that follows in this track.
        state.channel = status & 0x0F;
        return true;
    }
    if (status == MIDI_META) {
        BYTE type = 0;
        if (!ReadByte(type))
            return Fail(kUnexpectedEnd);
        return ReadMetaEvent(state, type);
    }
    if (status == MIDI_SYSEX || status == MIDI_SYSEX_ESCAPED)
        return ReadSysExEvent(state, status);
    // Any other status from 0xF0 up is refused, with the position moved back onto the status byte
    // for the error report.
    SetPosition(GetPosition() - 1);
    return Fail(kWrongStatusByte);
}

bool CMidiFileReader::ReadChannelMessage(TTrackReadState& state, BYTE status)
{
    const int nChannel = status & 0x0F;
    const int nId = m_pMidi->NextObjectId();
    CMidiEvent* pEvent = nullptr;
    switch (status & 0xF0) {
    case MIDI_NOTE_OFF:
    case MIDI_NOTE_ON:
        pEvent = new CMidiNote(nId, DWORD(status & 0xF0));
        break;
    case MIDI_KEY_PRESSURE:
        pEvent = new CMidiKeyPressure(nId);
        break;
    case MIDI_CONTROL_CHANGE:
        pEvent = new CMidiControlEvent(nId);
        break;
    case MIDI_PROGRAM_CHANGE:
        pEvent = new CMidiProgramChange(nId);
        break;
    case MIDI_CHANNEL_PRESSURE:
        pEvent = new CMidiChannelPressure(nId);
        break;
    // The caller passes a status from 0x80 to 0xEF, so only pitch bend is left for the default.
    default:
        pEvent = new CMidiPitchBend(nId);
        break;
    }
    CMidiInstrument* pInstrument = GetChannelInstrument(nChannel);
    // A channel plays program 0 until its first program change says otherwise.
    if (!pInstrument->HasOwnProgram())
        pInstrument->SetProgram(0);
    pEvent->SetInstrument(pInstrument);
    if (!pEvent->ReadFromFile(*this)) {
        delete pEvent;
        return Fail(kUnexpectedEnd);
    }
    TChannelReadState& channel = m_channels[std::size_t(nChannel)];
    const long long time = state.time;

    if (auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent)) {
        // Every program change that changes a channel's program starts a new instrument.
        if (pInstrument->GetProgram() != pProgram->GetProgram()) {
            // Clearing the pointer makes GetChannelInstrument add a fresh instrument. Events read
            // earlier keep the old one, and so its program.
            channel.pInstrument = nullptr;
            pInstrument = GetChannelInstrument(nChannel);
            pEvent->SetInstrument(pInstrument);
        }
        pInstrument->SetProgram(pProgram->GetProgram());
        pProgram->SetFollowsInstrument(true);
    }
    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
    if (pNote && pNote->GetStatusByte() == MIDI_NOTE_OFF) {
        // The most recent unmatched note-on of the key and channel, from whatever track.
        std::vector<CMidiNote*>& pending = channel.pending[std::size_t(pNote->GetKey())];
        // The note-off object only carries the key and release velocity and is deleted in either
        // case; without a sounding note it has no effect.
        if (!pending.empty()) {
            CMidiNote* pOn = pending.back();
            pending.pop_back();
            EndNote(pOn, time, pNote->GetVelocity());
        }
        delete pNote;
        return true;
    }
    if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent)) {
        const int nController = pControl->GetController();
        // A coarse controller is remembered so that its fine partner, numbered 32 higher, can be
        // folded into it. Controller 7 followed by 39 at the same time becomes one event, as 39 -
        // 32 = 7. At a different time the fine controller stays an event of its own.
        if (pControl->HasLsbPartner()) {
            channel.controllers[std::size_t(nController)] = pControl;
        } else if (pControl->IsLsbController()) {
            CMidiControlEvent*& pMsb = channel.controllers[std::size_t(nController - 32)];
            if (pMsb && pMsb->GetAbsTime() == time) {
                pMsb->SetLsb(pControl->GetFirstValue());
                // Forgetting the coarse event lets it take one fine value only; a second one is
                // placed separately.
                pMsb = nullptr;
                delete pControl;
                return true;
            }
        }
    }
    // An event that cannot be placed is dropped without failing the read, since its bytes are
    // already consumed. The remembered controller must be cleared before the delete, or it would
    // point to a freed event.
    if (!PlaceEvent(state, pEvent, time)) {
        if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent); pControl && pControl->HasLsbPartner())
            channel.controllers[std::size_t(pControl->GetController())] = nullptr;
        delete pEvent;
        return true;
    }
    // Only placed notes wait for a note-off, so EndNote never gets a deleted one from here.
    if (pNote)
        channel.pending[std::size_t(pNote->GetKey())].push_back(pNote);
    return true;
}

void CMidiFileReader::EndNote(CMidiNote* pNote, long long time, int nReleaseVelocity)
{
    // The duration is the distance between the absolute times: on at 480 and off at 720 gives 240.
    if (CMidiTrack* pTrack = pNote->GetTrack())
        pTrack->SetNoteDuration(pNote, time - pNote->GetAbsTime());
    // The whole tie chain, so that its last note writes the note-off velocity.
    pNote->SetReleaseVelocities(nReleaseVelocity, nReleaseVelocity, true);
}

bool CMidiFileReader::ReadMetaEvent(TTrackReadState& state, BYTE type)
{
    DWORD nLength = 0;
    if (!ReadVarLen(nLength) || nLength > GetRemaining())
        return Fail(kUnexpectedEnd);
    // The paths that go on reading finish at nDataStart + nLength, so the next delta is found
    // however many bytes the event itself consumed.
    const std::size_t nDataStart = GetPosition();
    const long long time = state.time;
    if (type == META_END_OF_TRACK) {
        // The notes of this track still sounding end here.
        for (TChannelReadState& channel : m_channels) {
            for (std::vector<CMidiNote*>& pending : channel.pending) {
                auto it = std::remove_if(pending.begin(), pending.end(), [&](CMidiNote* pNote) {
                    // Pending notes are kept by channel and key, not by track, so notes that other
                    // tracks started must stay in the list.
                    if (pNote->GetTrack() != state.pTrack)
                        return false;
                    // No note-off was read, so the note's own velocity stands in as its release
                    // velocity.
                    EndNote(pNote, time, pNote->GetVelocity());
                    return true;
                });
                pending.erase(it, pending.end());
            }
        }
        if (state.pTrack->GetPart()->WithinBarLimit(time))
            state.pTrack->SetEndOfTrack(time);
        state.bEndOfTrack = true;
        SetPosition(nDataStart + nLength);
        return true;
    }
    CMidiMetaEvent* pEvent = CMidiMetaEvent::Create(m_pMidi->NextObjectId(), type);
    if (!PlaceEvent(state, pEvent, time)) {
        delete pEvent;
        SetPosition(nDataStart + nLength);
        return true;
    }
    if (auto* pName = dynamic_cast<CMidiInstrumentNameText*>(pEvent); pName && state.channel < 16)
        pName->SetInstrument(GetChannelInstrument(state.channel));
    if (nLength > 0) {
        // The read end is narrowed to this event's data and then put back to the end of the track,
        // so ReadData cannot take bytes of the next event.
        SetReadEnd(nDataStart + nLength);
        const bool bRead = pEvent->ReadData(nLength, *this);
        SetReadEnd(state.nEnd);
        if (!bRead) {
            delete pEvent;
            SetPosition(nDataStart);
            return Fail(kUnexpectedEnd);
        }
    }
    if (auto* pMeter = dynamic_cast<CMidiTimeSignature*>(pEvent); pMeter && !pMeter->IsReadMeterUsable()) {
        qCWarning(lcMidiFile) << "Time signature without ticks dropped at byte" << nDataStart;
        delete pEvent;
    } else if (auto* pNumber = dynamic_cast<CMidiMetaNumber*>(pEvent);
               pNumber && type == META_CHANNEL_PREFIX) {
        // A channel prefix chooses the channel for a later instrument name in this track; values
        // of 16 and more fail the range test above.
        state.channel = BYTE(pNumber->GetValue());
    }
    SetPosition(nDataStart + nLength);
    return true;
}

bool CMidiFileReader::ReadSysExEvent(TTrackReadState& state, BYTE status)
{
    DWORD nLength = 0;
    if (!ReadVarLen(nLength) || nLength > GetRemaining())
        return Fail(kUnexpectedEnd);
    const std::size_t nDataStart = GetPosition();
    CMidiSysExEvent* pEvent = status == MIDI_SYSEX ? new CMidiSysExEvent(m_pMidi->NextObjectId())
                                                   : new CMidiSysCommon(m_pMidi->NextObjectId(), 0);
    if (!PlaceEvent(state, pEvent, state.time)) {
        delete pEvent;
        SetPosition(nDataStart + nLength);
        return true;
    }
    // The position is not corrected afterwards as it is for meta events, so ReadData has to
    // consume exactly nLength bytes.
    if (!pEvent->ReadData(nLength, *this)) {
        delete pEvent;
        return Fail(kUnexpectedEnd);
    }
    return true;
}

CMidiInstrument* CMidiFileReader::GetChannelInstrument(int nChannel)
{
    // The null guards the array index. Channel messages pass a masked 0 to 15, and the meta event
    // code tests the range first.
    if (nChannel < 0 || nChannel > 15)
        return nullptr;
    TChannelReadState& channel = m_channels[std::size_t(nChannel)];
    if (!channel.pInstrument) {
        CMidiInstrument* pInstrument = m_pMidi->AddInstrument();
        pInstrument->SetPort(0);
        pInstrument->SetChannel(nChannel);
        pInstrument->SetTranspose(0);
        pInstrument->SetFixedChannel(true);
        // Channels count from 0 here, so 9 is channel 10, the General MIDI percussion channel.
        pInstrument->SetDrum(nChannel == 9);
        channel.pInstrument = pInstrument;
    }
    return channel.pInstrument;
}

CMidiSystem* CMidiFileReader::FindSystemFor(TTrackReadState& state, long long tick)
{
    CMidiPart* pPart = state.pTrack->GetPart();
    if (!pPart->GetLastSystem())
        pPart->AppendSystem(true);
    // The search starts at the bar this track used last, which keeps it short because event times
    // in a track do not decrease.
    CMidiSystem* pSystem = state.pSystem ? state.pSystem : pPart->GetFirstSystem();
    while (pSystem->GetPrev() && tick < pSystem->GetStartTime())
        pSystem = pSystem->GetPrev();
    // A bar holds its start tick but not its end tick. With 1920-tick bars, tick 4000 passes the
    // ends at 1920 and 3840 and lands in the third bar, appended if needed.
    while (tick >= pSystem->GetStartTime() + pSystem->GetLength()) {
        if (!pSystem->GetNext()) {
            // A new bar continues the meter of the last one.
            if (pSystem->GetLength() <= 0 || pPart->GetSystemCount() >= kMaxBars)
                return nullptr;
            pPart->AppendSystem(true);
        }
        pSystem = pSystem->GetNext();
    }
    state.pSystem = pSystem;
    return pSystem;
}

// On false the event has not been added to a measure and the caller must delete it; on true it
// belongs to a measure.
bool CMidiFileReader::PlaceEvent(TTrackReadState& state, CMidiTrackEvent* pEvent, long long tick)
{
    CMidiSystem* pSystem = FindSystemFor(state, tick);
    if (!pSystem)
        return false;
    // A time signature goes to the nearer bar line: into the next bar when it lies more than half
    // a bar after this one's start.
    const bool bMeter = pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == META_TIME_SIGNATURE;
    // In a 1920-tick bar an offset of 960 stays and 961 moves on. The track's remembered bar is
    // restored after the second search, because the following events may still lie in the current
    // bar.
    if (bMeter && tick - pSystem->GetStartTime() > pSystem->GetLength() / 2) {
        CMidiSystem* pCurrent = state.pSystem;
        pSystem = FindSystemFor(state, pSystem->GetStartTime() + pSystem->GetLength());
        state.pSystem = pCurrent;
        if (!pSystem)
            return false;
    }
    CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(state.pTrack);
    if (!pMeasure)
        return false;
    const int nTick = int(tick - pSystem->GetStartTime());
    // The file has one time per event, so the played and written ticks start out equal. They are
    // set before AddEvent because a measure's events are ordered by tick.
    pEvent->SetTimes(nTick, nTick);
    pMeasure->AddEvent(pEvent);
    return true;
}

} // namespace qm
