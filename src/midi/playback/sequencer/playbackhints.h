// The hints playback sends to the views: CPlayHighlight (code 1) when a note starts or stops
// sounding, CPlayTimeHint (code 2) with where playback stands. Besides these objects playback sends
// the plain codes 0 (document state refreshed), 13 (play state changed) and 14 (tempo changed).
#pragma once

#include "midi/model/midi.h"
#include "midi/model/midiiterator.h"

#include <vector>

namespace qm {

class CMidiNote;
class CMidiTrackEvent;

enum EPlaybackHint {
    PLAYBACK_HINT_REFRESH = 0,
    PLAYBACK_HINT_HIGHLIGHT = 1,
    PLAYBACK_HINT_TIME = 2,
    PLAYBACK_HINT_PLAY_STATE = 13,
    PLAYBACK_HINT_TEMPO = 14
};

class CPlayHighlight : public CHint
{
public:
    CPlayHighlight(const CMidiPosition& position, CMidiTrackEvent* pEvent, CMidiNote* pNote, bool bSounding)
        : CHint(PLAYBACK_HINT_HIGHLIGHT)
        , m_position(position)
        , m_pEvent(pEvent)
        , m_pNote(pNote)
        , m_wState(bSounding ? 1 : 0)
    {
    }
    const CMidiPosition& GetPosition() const { return m_position; }
    // For a note-off, the note it ends.
    CMidiTrackEvent* GetEvent() const { return m_pEvent; }
    CMidiNote* GetNote() const { return m_pNote; }
    bool IsSounding() const { return (m_wState & 0xFF) == 1; }

private:
    CMidiPosition m_position;
    CMidiTrackEvent* m_pEvent;
    CMidiNote* m_pNote;
    WORD m_wState;
};

class CPlayTimeHint : public CHint
{
public:
    CPlayTimeHint(
        CMidi* pMidi, std::vector<int> partTimes, int nPlayTime, bool bRunning, bool bScrub, bool bForward)
        : CHint(PLAYBACK_HINT_TIME)
        , m_pMidi(pMidi)
        , m_partTimes(std::move(partTimes))
        , m_nPlayTime(nPlayTime)
        , m_bRunning(bRunning)
        , m_bScrub(bScrub)
        , m_bForward(bForward)
    {
    }
    CMidi* GetMidi() const { return m_pMidi; }
    // The document tick reached by the part, -2 once it has ended; -1 without a part.
    int GetPartTime(const CMidiPart* pPart) const;
    const std::vector<int>& GetPartTimes() const { return m_partTimes; }
    int GetPlayTime() const { return m_nPlayTime; }
    bool IsRunning() const { return m_bRunning; }
    bool IsScrub() const { return m_bScrub; }
    bool IsForward() const { return m_bForward; }

private:
    CMidi* m_pMidi;
    std::vector<int> m_partTimes;
    int m_nPlayTime;
    bool m_bRunning;
    bool m_bScrub;
    bool m_bForward;
};

} // namespace qm
