#include "midi/model/midifilewriter.h"

#include "midi/model/midi.h"
#include "midi/model/midiiterator.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/playorder.h"

#include <algorithm>
#include <map>
#include <optional>

namespace qm {

namespace {

constexpr std::size_t kHeaderSize = 14;
constexpr const char* kBufferFailedText = "The MIDI file could not be assembled in memory";

bool IsEndOfTrack(const CMidiTrackEvent* pEvent)
{
    return pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == META_END_OF_TRACK;
}

bool HoldsChannelEvents(const CMidiTrack& track)
{
    for (const CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (pEvent->IsChannelEvent())
                return true;
        }
    }
    return false;
}

// Re-sorts the document's measures by written ticks for the time of the write and restores the
// played order afterwards, whatever the write's outcome.
class CWrittenOrder
{
public:
    CWrittenOrder(CMidi& midi, int nTimeBase)
        : m_midi(midi)
        , m_bActive(nTimeBase != 0)
    {
        if (m_bActive)
            m_midi.SortAllEvents(1);
    }
    ~CWrittenOrder()
    {
        if (m_bActive)
            m_midi.SortAllEvents(0);
    }
    CWrittenOrder(const CWrittenOrder&) = delete;
    CWrittenOrder& operator=(const CWrittenOrder&) = delete;

private:
    CMidi& m_midi;
    bool m_bActive;
};

} // namespace

CMidiFileWriter::CMidiFileWriter(CMidi& midi)
    : m_midi(midi)
{
}

std::vector<CMidiTrack*> CMidiFileWriter::GetTracksToWrite() const
{
    std::vector<CMidiTrack*> tracks;
    CMidiTrack* pFirst = m_midi.GetFirstTrack();
    if (!pFirst)
        return tracks;
    tracks.push_back(pFirst);
    for (CMidiTrack* pTrack = m_midi.GetNextTrack(pFirst); pTrack; pTrack = m_midi.GetNextTrack(pTrack)) {
        if (!pTrack->IsFirstTrack() || HoldsChannelEvents(*pTrack))
            tracks.push_back(pTrack);
    }
    return tracks;
}

bool CMidiFileWriter::Write(int nTimeBase, const CString& strPath)
{
    SetFileName(strPath);
    return Assemble(nTimeBase) && SaveToFile();
}

bool CMidiFileWriter::Assemble(int nTimeBase)
{
    ClearError();
    m_nTimeBase = nTimeBase == 1 ? 1 : 0;
    m_chunks.clear();
    Resize(0);
    bool bWritten = false;
    {
        CWrittenOrder order(m_midi, m_nTimeBase);
        bWritten = WriteBody();
    }
    if (bWritten) {
        SetPosition(0);
        bWritten = WriteInt32BE(0x4D546864) && WriteInt32BE(6)
            && WriteInt16BE(m_midi.GetFileFormat() == 0 ? 0 : 1) && WriteInt16BE(int(m_chunks.size()))
            && WriteInt16BE(m_midi.GetDivision());
    }
    if (!bWritten)
        SetErrorText(kBufferFailedText);
    return bWritten;
}

CPlayOrder* CMidiFileWriter::MakePlayOrder(const CMidiPart& part) const
{
    return part.BuildPlayOrder().release();
}

bool CMidiFileWriter::WriteBody()
{
    SetPosition(0);
    if (!EnsureRoom(1024))
        return false;
    SetPosition(kHeaderSize);
    std::vector<CMidiTrack*> tracks = GetTracksToWrite();
    if (m_midi.GetFileFormat() != 0) {
        for (CMidiTrack* pTrack : tracks) {
            // Along the part's play order, so repeats are written out in full.
            CMidiTrackIterator iterator(true, pTrack, MakePlayOrder(*pTrack->GetPart()), true);
            if (!StartChunk() || !WriteWalk(iterator, [&] { return &iterator; }) || !FinishChunk())
                return false;
        }
    } else {
        CMidiFlatIterator iterator(true, tracks, true);
        if (!StartChunk() || !WriteWalk(iterator, [&] { return iterator.GetHead(); }) || !FinishChunk())
            return false;
    }
    return Resize((long long)GetPosition());
}

template <class TIterator, class FHead> bool CMidiFileWriter::WriteWalk(TIterator& iterator, FHead head)
{
    // The first notes of tie chains whose note-on is written and whose note-off is not, per part.
    std::map<const CMidiPart*, std::vector<CMidiNote*>> sounding;
    // Tempo events that meet at one time (a default tempo, marks of several parts or staves, words
    // beside a metronome mark) would all stand in the file: only the last one there is written.
    std::optional<TTimedEvent> pendingTempo;
    auto writeHeldTempo = [&] {
        const bool bWritten = !pendingTempo || WriteEvent(*pendingTempo);
        pendingTempo.reset();
        return bWritten;
    };
    iterator.Seek(m_nTimeBase, -1);
    while (iterator.MoveNext()) {
        const CMidiPosition& position = iterator.GetPosition();
        const long long time = iterator.GetTime(m_nTimeBase);
        CMidiTrackEvent* pEvent = position.GetEvent();
        if (pendingTempo && (!pEvent || time != pendingTempo->time) && !writeHeldTempo())
            return false;
        if (!pEvent) {
            // A play-order jump: what still sounds ends here.
            std::vector<CMidiNote*>& notes = sounding[position.GetPart()];
            for (CMidiNote* pNote : notes) {
                CMidiDurationEndEvent* pEnd = pNote->GetChainEndEvent();
                if (pEnd && !WriteEvent({ pEnd, time }))
                    return false;
            }
            notes.clear();
            continue;
        }
        if (!pEvent->IsValid(m_nTimeBase))
            continue;
        if (dynamic_cast<CMidiTempo*>(pEvent)) {
            pendingTempo = TTimedEvent { pEvent, time };
            continue;
        }
        const CMidiPart* pPart = position.GetPart();
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
            // A note continuing a tie from this measure or the bar just walked gets no note-on.
            const CMidiNote* pPrev = pNote->GetTiePrevious();
            const CMidiMeasure* pPrevMeasure = pPrev ? pPrev->GetMeasure() : nullptr;
            if (pPrevMeasure
                && (pPrevMeasure == position.GetMeasure()
                    || pPrevMeasure->GetSystem() == head()->GetPreviousVisitedSystem()))
                continue;
            sounding[pPart].push_back(pNote->GetFirstTied());
        } else if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent)) {
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEnd->GetStartEvent())) {
                std::vector<CMidiNote*>& notes = sounding[pPart];
                notes.erase(std::remove(notes.begin(), notes.end(), pNote->GetFirstTied()), notes.end());
            }
        }
        if (!WriteEvent({ pEvent, time }))
            return false;
    }
    return writeHeldTempo();
}

bool CMidiFileWriter::StartChunk()
{
    TTrackChunkInfo chunk;
    chunk.nOffset = GetPosition();
    m_chunks.push_back(chunk);
    if (!EnsureRoom(1024))
        return false;
    SetPosition(GetPosition() + 8);
    return true;
}

bool CMidiFileWriter::WriteEvent(const TTimedEvent& event)
{
    TTrackChunkInfo& chunk = m_chunks.back();
    if (IsEndOfTrack(event.pEvent)) {
        chunk.endOfTrackTime = std::max(chunk.endOfTrackTime, event.time);
        return true;
    }
    if (!WriteVarLen(std::max<long long>(event.time - chunk.lastTime, 0))
        || !event.pEvent->WriteToFile(*this, m_nTimeBase))
        return false;
    // An event that comes late is written at the chunk's time; it does not pull that time back,
    // which would put every later event of the chunk later than it is.
    chunk.lastTime = std::max(chunk.lastTime, event.time);
    return true;
}

bool CMidiFileWriter::FinishChunk()
{
    TTrackChunkInfo& chunk = m_chunks.back();
    // Exactly one End of Track, last, at the later of its own time and the last event's.
    const long long end = std::max(chunk.endOfTrackTime, chunk.lastTime);
    static const BYTE kEndOfTrack[3] = { BYTE(MIDI_META), BYTE(META_END_OF_TRACK), 0 };
    if (!WriteVarLen(end - chunk.lastTime) || !WriteBytes(kEndOfTrack, 3))
        return false;
    const std::size_t nEnd = GetPosition();
    SetPosition(chunk.nOffset);
    if (!WriteInt32BE(0x4D54726B) || !WriteInt32BE(DWORD(nEnd - chunk.nOffset - 8)))
        return false;
    SetPosition(nEnd);
    return true;
}

} // namespace qm
