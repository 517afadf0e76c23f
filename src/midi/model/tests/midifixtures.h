// Byte-level helpers for the Standard MIDI File tests: files assembled from track bodies, a dump
// of a read document as one line per event, and the bytes an event writes.
#pragma once

#include "midi/model/midi.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/miditrackevent.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace qm::test {

using TBytes = std::vector<BYTE>;

inline TBytes Bytes(std::initializer_list<int> values)
{
    TBytes bytes;
    for (int v : values)
        bytes.push_back(BYTE(v));
    return bytes;
}

inline void AppendBE(TBytes& bytes, unsigned value, int nCount)
{
    for (int i = nCount - 1; i >= 0; --i)
        bytes.push_back(BYTE(value >> (8 * i)));
}

// "MThd" of length 6 and one "MTrk" chunk per body.
inline TBytes Smf(int nFormat, int nDivision, const std::vector<TBytes>& tracks)
{
    TBytes bytes = Bytes({ 'M', 'T', 'h', 'd' });
    AppendBE(bytes, 6, 4);
    AppendBE(bytes, unsigned(nFormat), 2);
    AppendBE(bytes, unsigned(tracks.size()), 2);
    AppendBE(bytes, unsigned(nDivision), 2);
    for (const TBytes& body : tracks) {
        bytes.insert(bytes.end(), { 'M', 'T', 'r', 'k' });
        AppendBE(bytes, unsigned(body.size()), 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

// The bytes an event writes after its delta time.
inline TBytes WrittenBytes(const CMidiTrackEvent& event, int nTimeBase = 0)
{
    CMidiFileBuffer buffer;
    if (!event.WriteToFile(buffer, nTimeBase))
        return {};
    return buffer.GetBytes();
}

// One line per event of a track in measure order: "<abs tick> <kind and values>"; a tie chain is
// one note with its whole length, note-offs and End of Track are left out.
std::vector<std::string> DumpTrack(const CMidiTrack& track);
// Every part's tracks, "part.track: line".
std::vector<std::string> DumpDocument(const CMidi& midi);

} // namespace qm::test
