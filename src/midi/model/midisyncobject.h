// CMidiSyncObject: the MIDI side of the two-way link between a score object and the MIDI object
// that mirrors it (a MIDI part, system, track, measure or event). CMidiObject adds what every
// object of the MIDI tree carries: its persistent id and its selection flags.
#pragma once

#include <map>
#include <vector>

namespace qm {

class CMidiRect;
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

class CMidiObject : public CMidiSyncObject
{
public:
    // -1: not numbered yet; persistent ids come from the document's counter.
    explicit CMidiObject(int nId = -1)
        : m_nId(nId)
    {
    }
    // Every item still registered for the object loses its link back to it.
    ~CMidiObject() override;

    int GetObjectId() const { return m_nId; }
    void SetObjectId(int nId) { m_nId = nId; }

    virtual bool IsSelected() const { return m_bSelected; }
    virtual void Select() { m_bSelected = true; }
    virtual void Deselect() { m_bSelected = false; }
    virtual bool IsRangeSelected() const { return m_bRangeSelected; }
    virtual void SetRangeSelected() { m_bRangeSelected = true; }
    virtual void ClearRangeSelected() { m_bRangeSelected = false; }
    // The saved flag is the snapshot of the range selection that commands such as the MIDI
    // clipboard work on.
    virtual bool GetSaved() const { return m_bSaved; }
    virtual void SetSaved(bool bSaved) { m_bSaved = bSaved; }
    virtual bool SaveRangeSelection()
    {
        m_bSaved = m_bRangeSelected;
        return m_bSaved;
    }

    // The item rectangle each drawing view shows the object by, one per view (keyed by the view).
    // The views own the items; a later registration for a view replaces the earlier one.
    CMidiRect* FindViewRect(const void* pView) const;
    void SetViewRect(const void* pView, CMidiRect* pItem);
    // Erases the view's entry; with an item, only that item, so an item rebuilt away does not
    // unregister its successor.
    void RemoveViewRect(const void* pView, const CMidiRect* pItem = nullptr);
    // The view layer, which owns the items and lies above the model, registers how an item forgets
    // the object it shows.
    using ViewRectReleaser = void (*)(CMidiRect* pItem);
    static void SetViewRectReleaser(ViewRectReleaser pfnRelease);

private:
    // Per view, every item that registered and is still alive, the one in force last: an item
    // whose registration was replaced must still hear of the object's end.
    std::map<const void*, std::vector<CMidiRect*>> m_viewRects;
    int m_nId;
    bool m_bSelected = false;
    bool m_bRangeSelected = false;
    bool m_bSaved = false;
};

} // namespace qm
