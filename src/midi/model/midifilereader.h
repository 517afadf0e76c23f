// CMidiFileReader: turns a Standard MIDI File (format 0, 1 or 2), optionally wrapped in a RIFF
// "RMID" container, into a MIDI document: parts, tracks, bars and measures, an instrument per
// channel and program, and the events placed into the measures. The tracks are read together,
// merged in time order, so that bars are created as events arrive, note-offs pair with pending
// note-ons across tracks and a time signature sets the meter every later bar copies.
//
// Every read is bounded by its track chunk and the file: a damaged file gives false, an error text
// and the byte position of the damage, and leaves the document empty.
#pragma once

#include "midi/model/midifilebuffer.h"
#include "midi/model/midipart.h"

#include <array>
#include <vector>

namespace qm {

class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiFileReader : public CMidiFileBuffer
{
public:
    // The error text of a division the document cannot use (0, SMPTE form, or one the driver's
    // 16-bit ticks-per-whole word cannot carry).
    static constexpr const char* kUnsupportedDivisionText = "Unsupported MIDI time division";
    // A track whose time passes this many bars of its part is dropped.
    static constexpr int kMaxBars = CMidiPart::kMaxBars;

    explicit CMidiFileReader(const CString& strPath);
    ~CMidiFileReader() override;

    // Loads the file and fills the document. On false the error text and GetErrorPosition say
    // what and where; the document is empty then.
    bool Read(CMidi& midi);
    // The same over bytes already in memory (tests, fuzzing).
    bool ReadFromMemory(std::vector<BYTE> bytes, CMidi& midi);
    // The byte offset where reading stopped on an error.
    std::size_t GetErrorPosition() const { return m_nErrorPosition; }
    // True when a track was dropped (its time ran too far) while the rest read.
    bool HasDroppedTracks() const { return m_bDroppedTrack; }

private:
    struct TChannelReadState
    {
        CMidiInstrument* pInstrument = nullptr;
        std::array<std::vector<CMidiNote*>, 128> pending;
        std::array<CMidiControlEvent*, 32> controllers {};
    };
    struct TTrackReadState
    {
        CMidiTrack* pTrack = nullptr;
        CMidiSystem* pSystem = nullptr;
        BYTE runningStatus = 0;
        BYTE channel = 0xFF;
        std::size_t nPosition = 0;
        std::size_t nEnd = 0;
        bool bEndOfTrack = false;
        long long time = 0;
    };

    bool Parse();
    bool Fail(UINT nStringId);
    bool FailWithText(const char* pszText);
    bool SkipRiffHeader();
    bool CreateTracks(int nFormat, int nTracks);
    bool ReadTrackHeaders();
    bool MergeTracks();
    bool ReadEvent(TTrackReadState& state);
    bool ReadChannelMessage(TTrackReadState& state, BYTE status);
    bool ReadMetaEvent(TTrackReadState& state, BYTE type);
    bool ReadSysExEvent(TTrackReadState& state, BYTE status);
    CMidiInstrument* GetChannelInstrument(int nChannel);
    // Gives a pending note its release velocity and the length up to the time.
    static void EndNote(CMidiNote* pNote, long long time, int nReleaseVelocity);
    // The system of the track's part holding the tick, appending bars; null when none can.
    CMidiSystem* FindSystemFor(TTrackReadState& state, long long tick);
    bool PlaceEvent(TTrackReadState& state, CMidiTrackEvent* pEvent, long long tick);

    CMidi* m_pMidi = nullptr;
    std::array<TChannelReadState, 16> m_channels;
    std::vector<TTrackReadState> m_tracks;
    std::size_t m_nErrorPosition = 0;
    bool m_bDroppedTrack = false;
};

} // namespace qm
