// CGrCtControllerCmb: the lane chooser of the controller lanes view: "VELOCITY", "TEMPO" and the
// controllers 1 to 127 with their names; an item's data is 255, 254 or the controller number.
// It sits in the corner above the view's header column, as high as the ruler allows.
#pragma once

#include "framework/controls/combobox.h"

namespace qm {

class CView;

class CGrCtControllerCmb : public CComboBox
{
public:
    enum : UINT { kControlId = 32972 };
    enum : DWORD { kVelocityData = 255, kTempoData = 254 };

    // A child of the view, width wide, filled with the lanes.
    BOOL Create(CView* pOwnerView, int nWidth, int nRulerHeight);
    // Empties the list and fills it with the lanes in their order.
    void FillLanes();
    // The selection field's height for a ruler height: 15 below 17, 17 below 20, else 20.
    static int ItemHeightForRuler(int nRulerHeight);
    // Sets the field's height and puts the control at the bottom of the ruler, width wide.
    void Reposition(int nWidth, int nRulerHeight);
    CView* GetOwnerView() const { return m_pOwnerView; }

private:
    CView* m_pOwnerView = nullptr;
};

} // namespace qm
