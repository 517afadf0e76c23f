// CMidiNote: the MIDI partner of a sounding note head. This build holds what the score side sets on
// it: pitch, on and off velocities and the tie chain that joins the MIDI notes of tied notes of
// equal pitch; the MIDI model adds times and rendering.
#pragma once

#include "midi/model/miditrackevent.h"

#include <vector>

namespace qm {

class CMidiNoteGroup;

class CMidiNote : public CMidiTrackEvent
{
public:
    CMidiNote() = default;
    // Leaves its tie chain and its groups.
    ~CMidiNote() override;

    int GetPitch() const { return m_nPitch; }
    // Clamped to 0..127.
    void SetPitch(int nPitch);
    int GetOnVelocity() const { return m_nOnVelocity; }
    int GetOffVelocity() const { return m_nOffVelocity; }
    // Each clamped to 0..127.
    void SetVelocities(int nOn, int nOff);
    int GetDuration() const { return m_nDuration; }
    void SetDuration(int nTicks) { m_nDuration = nTicks < 0 ? 0 : nTicks; }
    int GetInstrument() const { return m_nInstrument; }
    void SetInstrument(int nInstrument) { m_nInstrument = nInstrument; }

    // Queues its measure for re-rendering (nothing when it is in none).
    void Render();

    // Tie chains: this note follows pPrevious.
    void JoinTieChain(CMidiNote* pPrevious);
    // Leaves the chain; its neighbours are joined to each other.
    void LeaveTieChain();
    // Only the link to the previous note changes: the note leaves its predecessor (keeping what
    // follows it) and, given one, follows pPrevious, which drops any other follower. Refused
    // (false) when pPrevious already follows this note, which would close a loop.
    bool SetTiePrevious(CMidiNote* pPrevious);
    bool IsInTieChain() const { return m_pTiePrevious || m_pTieNext; }
    CMidiNote* GetTiePrevious() const { return m_pTiePrevious; }
    CMidiNote* GetTieNext() const { return m_pTieNext; }

    // The renderers that list the note.
    const std::vector<CMidiNoteGroup*>& GetGroups() const { return m_groups; }

private:
    friend class CMidiNoteGroup;
    std::vector<CMidiNoteGroup*> m_groups;
    int m_nPitch = 60;
    int m_nOnVelocity = 85;
    int m_nOffVelocity = 85;
    int m_nDuration = 0;
    int m_nInstrument = 0;
    CMidiNote* m_pTiePrevious = nullptr;
    CMidiNote* m_pTieNext = nullptr;
};

} // namespace qm
