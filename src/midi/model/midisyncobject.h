// CMidiSyncObject: the MIDI side of the two-way link between a score object and the MIDI object
// that mirrors it (a MIDI part, system, track, measure or event).
#pragma once

namespace qm {

class CScoreSyncObject;

class CMidiSyncObject
{
public:
    CMidiSyncObject() = default;
    CMidiSyncObject(const CMidiSyncObject&) = delete;
    CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
    // Clears the score object's link to this object when it has one.
    virtual ~CMidiSyncObject();

    CScoreSyncObject* GetScoreObject() const { return m_pScoreObject; }
    // Links both ways (CScoreSyncObject::SetMidiObject); null unlinks both sides.
    void SetScoreObject(CScoreSyncObject* pScoreObject);
    // Unlinks both sides and returns the former score object, null when there was none.
    virtual CScoreSyncObject* Detach();

private:
    friend class CScoreSyncObject;
    CScoreSyncObject* m_pScoreObject = nullptr;
};

} // namespace qm
