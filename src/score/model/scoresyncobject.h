// CScoreSyncObject: the score side of the two-way link between a score object and the MIDI object
// that mirrors it, so that edits of the score reach the MIDI data. Both sides always agree: when
// one points at the other, the other points back.
#pragma once

namespace qm {

class CMidiSyncObject;

class CScoreSyncObject
{
public:
    CScoreSyncObject() = default;
    CScoreSyncObject(const CScoreSyncObject&) = delete;
    CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
    // Unlinks the MIDI partner when it points back here.
    virtual ~CScoreSyncObject();

    // Unlinks both sides and returns the former partner, null when there was none.
    virtual CMidiSyncObject* Detach();

    CMidiSyncObject* GetMidiObject() const { return m_pMidiObject; }
    // Links both ways; the previous partner of either side is detached first. Null unlinks.
    void SetMidiObject(CMidiSyncObject* pPartner);

private:
    friend class CMidiSyncObject;
    CMidiSyncObject* m_pMidiObject = nullptr;
};

} // namespace qm
