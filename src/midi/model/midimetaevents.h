// The meta events the MIDI document itself creates and reads: End of Track, tempo, time signature
// and key signature. Their file layouts, parameters and undoable changes are added with the
// Standard MIDI File support.
#pragma once

#include "midi/model/miditrackevent.h"

namespace qm {

enum EMidiMetaType : DWORD {
    META_TRACK_NAME = 0x03,
    META_LYRIC = 0x05,
    META_END_OF_TRACK = 0x2F,
    META_TEMPO = 0x51,
    META_TIME_SIGNATURE = 0x58,
    META_KEY_SIGNATURE = 0x59
};

class CMidiMetaEvent : public CMidiTrackEvent
{
public:
    CMidiMetaEvent(int nId, DWORD type)
        : CMidiTrackEvent(nId, MIDI_META)
        , m_type(type)
    {
    }
    DWORD GetSubtype() const override { return m_type; }
    DWORD GetMetaType() const { return m_type; }

private:
    DWORD m_type;
};

// The End of Track event; its track forgets it when it goes.
class CMidiMetaEOT : public CMidiMetaEvent
{
public:
    explicit CMidiMetaEOT(int nId)
        : CMidiMetaEvent(nId, META_END_OF_TRACK)
    {
    }
    ~CMidiMetaEOT() override;
    void SetOwnerTrack(CMidiTrack* pTrack) { m_pOwner = pTrack; }

private:
    CMidiTrack* m_pOwner = nullptr;
};

class CMidiTempo : public CMidiMetaEvent
{
public:
    explicit CMidiTempo(int nId, int nMicroseconds = 500000)
        : CMidiMetaEvent(nId, META_TEMPO)
        , m_nMicroseconds(nMicroseconds)
    {
    }
    // The document forgets its base tempo event when that goes.
    ~CMidiTempo() override;
    int GetMicroseconds() const { return m_nMicroseconds; }
    void SetMicroseconds(int nMicroseconds) { m_nMicroseconds = nMicroseconds > 0 ? nMicroseconds : 1; }
    void SetBaseOf(CMidi* pMidi) { m_pBaseOf = pMidi; }

private:
    int m_nMicroseconds;
    CMidi* m_pBaseOf = nullptr;
};

// Its four values are those of its system.
class CMidiTimeSignature : public CMidiMetaEvent
{
public:
    explicit CMidiTimeSignature(int nId)
        : CMidiMetaEvent(nId, META_TIME_SIGNATURE)
    {
    }
};

class CMidiMetaKeySignature : public CMidiMetaEvent
{
public:
    explicit CMidiMetaKeySignature(int nId)
        : CMidiMetaEvent(nId, META_KEY_SIGNATURE)
    {
    }
    // -7 to 7 (flats negative).
    int GetKey() const { return m_nKey; }
    bool IsMinor() const { return m_bMinor; }
    void SetValues(int nKey, bool bMinor)
    {
        m_nKey = nKey < -7 ? -7 : nKey > 7 ? 7 : nKey;
        m_bMinor = bMinor;
    }

private:
    int m_nKey = 0;
    bool m_bMinor = false;
};

} // namespace qm
