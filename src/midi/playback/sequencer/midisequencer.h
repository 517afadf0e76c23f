// CMidiSequencer: plays one MIDI document. It knows the play range, the play position in
// repeat-unfolded time, how far each part has got, the loop flag, the scrub mode and the tempo sent
// to the driver; it sends the document's set-up to the driver, drives its feeder and turns the
// driver's notifications into position updates for the views. The document creates it (through
// the playback services) and keeps it; the playback controller runs at most one at a time.
#pragma once

#include "framework/core/wintypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class CMidi;
class CMidiFeeder;
class CMidiPart;
class CMidiSystem;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CPlayOrder;

class CMidiSequencer
{
public:
    explicit CMidiSequencer(CMidi* pMidi);
    ~CMidiSequencer();
    CMidiSequencer(const CMidiSequencer&) = delete;
    CMidiSequencer& operator=(const CMidiSequencer&) = delete;

    CMidi* GetMidi() const { return m_pMidi; }
    CMidiFeeder* GetFeeder() const { return m_pFeeder.get(); }
    CMidiFeeder& EnsureFeeder();
    void SetScrubMode(bool bScrub) { m_bScrub = bScrub; }
    bool IsScrubMode() const { return m_bScrub; }
    // Recording is not available: nothing is kept.
    void DiscardRecorder() { }
    // The controller's active sequencer while the controller plays.
    bool IsPlaying() const;
    bool IsStopped() const { return m_bStopped; }
    bool IsActive() const;

    void Prepare();
    void GoToTime(int nTick);
    void MoveBySystems(int nCount);
    void SetPlayPosition(int nPlayTime);
    void ScrubTo(int nTick);
    void SetTempo(int nMicroseconds);
    void ResetDeviceState();
    void SendDocumentSetup();
    void PrepareForPlay();
    void OnStopped();

    // Driver notifications, through the controller.
    void OnPeriod(int nTick);
    void OnTakenEvent(int nTick, std::uint64_t tag);
    void OnBufferEmpty();
    void OnInputEvent() { }

    void OnEventRemoved(CMidiTrackEvent* pEvent);
    void OnTrackInserted(CMidiTrack* pTrack);
    void OnTrackRemoved(CMidiTrack* pTrack);
    // The document goes away: the sequencer forgets it and ends (deleting itself, or through the
    // controller when it is the active one).
    void OnDocumentRemoved(CMidi* pMidi);
    // Deletes the sequencer when it no longer has a document; true when it did.
    bool Release();

    // Play time of a document tick of the part, and back.
    int MapTime(int nPart, int nTick) const;
    int UnmapTime(int nPart, int nPlayTime) const;

    int GetRangeStart() const { return m_nRangeStart; }
    int GetRangeEnd() const { return m_nRangeEnd; }
    int GetRangeEndPlayTime() const { return m_nRangeEndPlay; }
    int GetPartPosition() const { return m_nPartPosition; }
    const std::vector<int>& GetPartPositions() const { return m_partPositions; }
    const std::vector<int>& GetPartEnds() const { return m_partEnds; }
    int GetPlayPosition() const { return m_nPlayPosition; }
    bool IsLoop() const { return m_bLoop; }
    bool HasUserTempo() const { return m_bUserTempo; }
    int GetTempo() const;
    CMidiSystem* GetCurrentSystem() const { return m_pCurrentSystem; }
    HCIRCBUF16 GetPlayBuffer() const;

private:
    friend class CMidiFeeder;

    void SetPosition(int nPlayTime, bool bWithPartEnds);
    // The feeder's loop jump: the play time without the parts' end positions.
    void SetPlayTimePosition(int nPlayTime) { SetPosition(nPlayTime, false); }
    void UpdatePosition(int nTick);
    void LoadTempo();
    void SendTempo();
    void SendSetupWords();
    void BuildPlayOrders();
    const CPlayOrder* PlayOrderOf(int nPart) const;
    // Stops the controller, rewinds and tells the views (end of data, range end).
    void StopAndRewind();
    void SendPlayStateHints();
    // The start tick of the first whole-selected score measure over the staff tracks of the parts
    // bound to a score; -1 when none is selected.
    long long FirstSelectedScoreMeasureTime() const;

    CMidi* m_pMidi;
    std::unique_ptr<CMidiFeeder> m_pFeeder;
    int m_nRangeStart = -1;
    int m_nRangeEnd = -1;
    int m_nRangeEndPlay = -1;
    int m_nPartPosition = 0;
    std::vector<int> m_partPositions;
    std::vector<int> m_partEnds;
    int m_nPlayPosition = -1;
    bool m_bStopped = true;
    bool m_bLoop = false;
    bool m_bScrub = false;
    std::unique_ptr<CMidiTempo> m_pTempo;
    bool m_bUserTempo = false;
    CMidiSystem* m_pCurrentSystem = nullptr;
    int m_nSystemsPastEnd = 0;
    std::vector<std::unique_ptr<CPlayOrder>> m_playOrders;
};

} // namespace qm
