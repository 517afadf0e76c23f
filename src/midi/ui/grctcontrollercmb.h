// CGrCtControllerCmb: the lane chooser of the controller lanes view: "VELOCITY", "TEMPO" and the
// controllers 1 to 127 with their names; an item's data is 255, 254 or the controller number.
// It sits in the corner above the view's header column, as high as the ruler allows. Its items are
// drawn by hand (the lane's text in Arial, white on the list's highlight), and the arrow stays
// over it whatever cursor the view shows around it.
#pragma once

#include "framework/controls/combobox.h"

namespace qm {

class CCursor;
class CView;

class CGrCtControllerCmb : public CComboBox
{
public:
    CGrCtControllerCmb();

    enum : UINT { kControlId = 32972 };
    enum : DWORD { kVelocityData = 255, kTempoData = 254 };

    // A child of the view, width wide, filled with the lanes (by OnCreate).
    BOOL Create(CView* pOwnerView, int nWidth, int nRulerHeight);
    // The default creation (-1 when it fails), then the lanes.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Empties the list and fills it with the lanes in their order.
    void FillLanes();
    // The selection field's height for a ruler height: 15 below 17, 17 below 20, else 20.
    static int ItemHeightForRuler(int nRulerHeight);
    // Sets the field's height and puts the control at the bottom of the ruler, width wide.
    void Reposition(int nWidth, int nRulerHeight);
    CView* GetOwnerView() const { return m_pOwnerView; }
    // The text of a lane by its item data: "VELOCITY", "TEMPO" or the controller's.
    static CString LaneText(DWORD data);

    // Items with data above 0: the lane's text from 5 pixels in, white on a highlighted item of the
    // dropped list, else black.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // 167 x 15 in a view, 64 x 12 without one.
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

private:
    CView* m_pOwnerView = nullptr;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
