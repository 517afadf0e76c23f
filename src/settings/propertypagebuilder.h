// CPropertyPageBuilder: where the registration calls of a properties owner land: the target map,
// its current page and group, and the item that control registrations attach to.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <memory>

namespace qm {

class CPropertyItem;
class CPropertyMap;
struct TPropertyControl;
struct TPropertyGroup;
struct TPropertyPage;

// How a control registration binds its control to the last registered item.
enum : int {
    PROPERTY_BIND_PRIMARY = 1, // control id = property id (+ radio index); the item's control kind
    PROPERTY_BIND_SECONDARY = 2, // control id = property id + PROPERTY_SECONDARY_ID_OFFSET
};
constexpr UINT PROPERTY_SECONDARY_ID_OFFSET = 0x4000;
// The control id of a control bound in neither mode (labels get 0).
constexpr UINT PROPERTY_UNBOUND_CONTROL_ID = 65535;

class CPropertyPageBuilder
{
public:
    CPropertyPageBuilder();
    ~CPropertyPageBuilder();
    CPropertyPageBuilder(const CPropertyPageBuilder&) = delete;
    CPropertyPageBuilder& operator=(const CPropertyPageBuilder&) = delete;

    // Makes the map the target and forgets the page, group and item of the previous target.
    void SetTargetMap(CPropertyMap* pMap);
    CPropertyMap* GetTargetMap() const { return m_pTargetMap; }
    TPropertyPage* GetCurrentPage() const { return m_pCurrentPage; }
    int GetPageCount() const { return m_nPageCount; }
    TPropertyGroup* GetCurrentGroup() const { return m_pCurrentGroup; }
    int GetGroupCount() const { return m_nGroupCount; }
    CPropertyItem* GetLastItem() const { return m_pLastItem; }

    // Appends a page to the target map and makes it current; nothing without a target.
    void AddPage(UINT nTitleId);
    // Appends a group to the current page and makes it current; nothing without a current page.
    void AddGroup(UINT nTitleId, const CString& strTitle, const CRect& rect);
    // Enters an item (made with GetCurrentGroup as its group) into the target map and the current
    // group, and makes it the last item. Without a target, or when the map refuses the id, the
    // item is deleted, there is no last item any more, and the answer is null.
    CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> pItem);
    // Attaches a control to the last item with the control id of the binding mode; nothing (null)
    // without a last item.
    TPropertyControl* AttachControl(std::unique_ptr<TPropertyControl> pControl, int nBindingMode);

private:
    CPropertyMap* m_pTargetMap = nullptr;
    TPropertyPage* m_pCurrentPage = nullptr;
    int m_nPageCount = 0;
    TPropertyGroup* m_pCurrentGroup = nullptr;
    int m_nGroupCount = 0;
    CPropertyItem* m_pLastItem = nullptr;
};

} // namespace qm
