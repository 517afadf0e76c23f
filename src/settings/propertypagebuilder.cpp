/*
 * Turns a flat run of registration calls into pages, groups, items and controls of one map. Each
 * call works on what earlier ones left current, so the order is target, page, optional group,
 * item, then its controls. The pointers held here own nothing: the map owns pages and items, a
 * page its groups, an item its controls.
 */
#include "settings/propertypagebuilder.h"

#include "settings/propertyitem.h"
#include "settings/propertymap.h"

namespace qm {

CPropertyPageBuilder::CPropertyPageBuilder() = default;

CPropertyPageBuilder::~CPropertyPageBuilder() = default;

void CPropertyPageBuilder::SetTargetMap(CPropertyMap* pMap)
{
    m_pTargetMap = pMap;
    m_pCurrentPage = nullptr;
    m_nPageCount = 0;
    m_pCurrentGroup = nullptr;
    m_nGroupCount = 0;
    m_pLastItem = nullptr;
}

void CPropertyPageBuilder::AddPage(UINT nTitleId)
{
    if (!m_pTargetMap)
        return;
    m_pCurrentPage = m_pTargetMap->AddPage(nTitleId);
    m_nPageCount = m_pTargetMap->GetPageCount();
    m_pCurrentGroup = nullptr;
}

void CPropertyPageBuilder::AddGroup(UINT nTitleId, const CString& strTitle, const CRect& rect)
{
    if (!m_pCurrentPage)
        return;
    auto pGroup = std::make_unique<TPropertyGroup>();
    pGroup->pPage = m_pCurrentPage;
    pGroup->strTitle = strTitle;
    pGroup->nTitleId = nTitleId;
    pGroup->rect = rect;
    m_pCurrentGroup = pGroup.get();
    // The counter runs on across pages: if the first page took groups 0 and 1, the next page
    // starts at 2.
    m_pCurrentPage->groups[m_nGroupCount++] = std::move(pGroup);
}

CPropertyItem* CPropertyPageBuilder::AddItem(std::unique_ptr<CPropertyItem> pItem)
{
    // A refused item also clears the last item, so the controls registered after it are dropped
    // instead of landing on an earlier item.
    m_pLastItem = m_pTargetMap ? m_pTargetMap->AddItem(std::move(pItem)) : nullptr;
    if (m_pLastItem && m_pCurrentGroup)
        m_pCurrentGroup->items[m_pLastItem->GetId()] = m_pLastItem;
    return m_pLastItem;
}

TPropertyControl* CPropertyPageBuilder::AttachControl(
    std::unique_ptr<TPropertyControl> pControl, int nBindingMode)
{
    if (!m_pLastItem || !pControl)
        return nullptr;
    const UINT nId = m_pLastItem->GetId();
    switch (nBindingMode) {
    case PROPERTY_BIND_PRIMARY:
        // Radio buttons share one item: property 112 with index 3 gets control id 115.
        pControl->nControlId = nId + UINT(pControl->nRadioIndex);
        m_pLastItem->SetPrimaryControlKind(pControl->nKind);
        break;
    case PROPERTY_BIND_SECONDARY:
        pControl->nControlId = nId + PROPERTY_SECONDARY_ID_OFFSET;
        break;
    default:
        pControl->nControlId = pControl->nKind == PROPERTY_CONTROL_STATIC ? 0 : PROPERTY_UNBOUND_CONTROL_ID;
        break;
    }
    pControl->nPageIndex = m_nPageCount - 1;
    return m_pLastItem->AddControl(std::move(pControl));
}

} // namespace qm
