#include "midi/ui/grctcontrollercmb.h"

#include "framework/core/afxstr.h"
#include "framework/docview/view.h"

namespace qm {

namespace {

constexpr UINT kVelocityTextId = 33128;
constexpr UINT kTempoTextId = 33129;
constexpr UINT kControllerTextBase = 33000;

} // namespace

BOOL CGrCtControllerCmb::Create(CView* pOwnerView, int nWidth, int nRulerHeight)
{
    m_pOwnerView = pOwnerView;
    if (!CComboBox::Create(0x50200013, CRect(0, 0, nWidth, 18 * nRulerHeight), pOwnerView, kControlId))
        return FALSE;
    FillLanes();
    return TRUE;
}

void CGrCtControllerCmb::FillLanes()
{
    ResetContent();
    const auto add = [this](UINT nTextId, DWORD data) {
        CString text;
        text.LoadString(nTextId);
        SetItemData(AddString(text), data);
    };
    add(kVelocityTextId, kVelocityData);
    add(kTempoTextId, kTempoData);
    for (DWORD controller = 1; controller <= 127; ++controller)
        add(kControllerTextBase + UINT(controller), controller);
}

int CGrCtControllerCmb::ItemHeightForRuler(int nRulerHeight)
{
    return nRulerHeight < 17 ? 15 : nRulerHeight < 20 ? 17 : 20;
}

void CGrCtControllerCmb::Reposition(int nWidth, int nRulerHeight)
{
    const int h = ItemHeightForRuler(nRulerHeight);
    SetItemHeight(-1, UINT(h));
    MoveWindow(0, nRulerHeight - h, nWidth, h);
}

} // namespace qm
