/*
 * Keeps the two-way link between a MIDI object and its score object, and the lists of item
 * rectangles that show a MIDI object in each view. Linking goes through the score object,
 * unlinking through Detach, which the destructor also runs. The last item of a view's list is the
 * one a lookup returns. One releaser function serves all objects and is called for every listed
 * item when an object ends.
 */
#include "midi/model/midisyncobject.h"

#include "score/model/scoresyncobject.h"

#include <algorithm>

namespace qm {

CMidiSyncObject::~CMidiSyncObject()
{
    Detach();
}

void CMidiSyncObject::SetScoreObject(CScoreSyncObject* pScoreObject)
{
    if (pScoreObject)
        pScoreObject->SetMidiObject(this);
    else
        Detach();
}

namespace {

CMidiObject::ViewRectReleaser g_pfnReleaseViewRect = nullptr;

} // namespace

CMidiObject::~CMidiObject()
{
    if (g_pfnReleaseViewRect) {
        for (const auto& entry : m_viewRects) {
            for (CMidiRect* pItem : entry.second)
                g_pfnReleaseViewRect(pItem);
        }
    }
}

CMidiRect* CMidiObject::FindViewRect(const void* pView) const
{
    const auto it = m_viewRects.find(pView);
    return it == m_viewRects.end() || it->second.empty() ? nullptr : it->second.back();
}

void CMidiObject::SetViewRect(const void* pView, CMidiRect* pItem)
{
    std::vector<CMidiRect*>& items = m_viewRects[pView];
    // Taking the item out first keeps it listed once: registering A, B and A again leaves B, A,
    // with A in force.
    items.erase(std::remove(items.begin(), items.end(), pItem), items.end());
    items.push_back(pItem);
}

void CMidiObject::RemoveViewRect(const void* pView, const CMidiRect* pItem)
{
    const auto it = m_viewRects.find(pView);
    if (it == m_viewRects.end())
        return;
    if (pItem) {
        std::vector<CMidiRect*>& items = it->second;
        items.erase(std::remove(items.begin(), items.end(), pItem), items.end());
    }
    if (!pItem || it->second.empty())
        m_viewRects.erase(it);
}

void CMidiObject::SetViewRectReleaser(ViewRectReleaser pfnRelease)
{
    g_pfnReleaseViewRect = pfnRelease;
}

CScoreSyncObject* CMidiSyncObject::Detach()
{
    CScoreSyncObject* pFormer = m_pScoreObject;
    // A score object that already points to another MIDI object keeps that link.
    if (pFormer && pFormer->m_pMidiObject == this)
        pFormer->m_pMidiObject = nullptr;
    m_pScoreObject = nullptr;
    return pFormer;
}

} // namespace qm
