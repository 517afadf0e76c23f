// The channel events the MIDI document itself creates and reads: control changes (the sustain
// order and the instruments' pan and volume read them) and program changes (a staff track keeps
// one that follows each instrument it uses).
#pragma once

#include "midi/model/miditrackevent.h"

namespace qm {

class CMidiControlEvent : public CMidiEvent
{
public:
    CMidiControlEvent(int nId, int nController, int nValue)
        : CMidiEvent(nId, MIDI_CONTROL_CHANGE)
        , m_nController(nController)
        , m_nValue(ClampMidiValue(nValue))
    {
    }
    DWORD GetSubtype() const override { return DWORD(m_nController); }
    int GetController() const { return m_nController; }
    int GetValue() const { return m_nValue; }
    void SetValue(int nValue) { m_nValue = ClampMidiValue(nValue); }
    DWORD GetMessage(int nIndex) const override;

private:
    int m_nController;
    int m_nValue;
};

class CMidiProgramChange : public CMidiEvent
{
public:
    explicit CMidiProgramChange(int nId, int nProgram = 0)
        : CMidiEvent(nId, MIDI_PROGRAM_CHANGE)
        , m_nProgram(ClampMidiValue(nProgram))
    {
    }
    // A program change that follows its instrument plays the instrument's program.
    bool FollowsInstrument() const { return m_bFollows; }
    void SetFollowsInstrument(bool bFollows) { m_bFollows = bFollows; }
    int GetProgram() const;
    void SetProgram(int nProgram) { m_nProgram = ClampMidiValue(nProgram); }
    DWORD GetMessage(int nIndex) const override;

private:
    int m_nProgram;
    bool m_bFollows = false;
};

} // namespace qm
