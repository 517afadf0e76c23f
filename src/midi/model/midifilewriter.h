// CMidiFileWriter: writes a MIDI document as a Standard MIDI File of format 0 (one track chunk
// with every event merged in time order) or format 1 (one chunk per track), in the played timing
// (time base 0) or the written one (time base 1). The file is assembled in memory and saved through
// a temporary file renamed over the target, so a failed save leaves the old file as it was.
//
// Every channel event carries its own status byte (no running status), a control change with an
// LSB writes its second message right after the first, tied notes give one note-on and one
// note-off, and every chunk ends with exactly one End of Track.
#pragma once

#include "midi/model/midifilebuffer.h"

#include <vector>

namespace qm {

class CMidi;
class CMidiPart;
class CPlayOrder;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiFileWriter : public CMidiFileBuffer
{
public:
    explicit CMidiFileWriter(CMidi& midi);
    virtual ~CMidiFileWriter() = default;

    // Writes the document in its file-format value (0 or 1) to the path, replacing it. On false
    // the error text says why and the file is untouched.
    bool Write(int nTimeBase, const CString& strPath);
    // Assembles the file in the buffer without saving it; false when the buffer takes no more.
    bool Assemble(int nTimeBase);
    // The tracks written, in chunk order: the first track of the first part, then every track that
    // is not a part's first track, and the first track of a further part when it holds channel
    // events (a document read from a format 2 file keeps all its tracks).
    std::vector<CMidiTrack*> GetTracksToWrite() const;
    int GetChunkCount() const { return int(m_chunks.size()); }

protected:
    // The play order a format 1 chunk follows: the part's own (none for a part without a score).
    virtual CPlayOrder* MakePlayOrder(const CMidiPart& part) const;

private:
    struct TTrackChunkInfo
    {
        std::size_t nOffset = 0;
        long long lastTime = 0;
        long long endOfTrackTime = -1;
    };
    // One event of a track as the writer walks it: the event and its absolute time.
    struct TTimedEvent
    {
        CMidiTrackEvent* pEvent;
        long long time;
    };

    bool WriteBody();
    bool StartChunk();
    bool FinishChunk();
    // The delta time and the event's bytes; End of Track events are held back for the chunk end.
    bool WriteEvent(const TTimedEvent& event);
    // Writes what the iterator walks, from the start: each tie chain as one note-on and one
    // note-off, and the notes still sounding ended at a play-order jump.
    template <class TIterator, class FHead> bool WriteWalk(TIterator& iterator, FHead head);

    CMidi& m_midi;
    int m_nTimeBase = 0;
    std::vector<TTrackChunkInfo> m_chunks;
};

} // namespace qm
