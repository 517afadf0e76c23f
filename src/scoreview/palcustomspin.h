// What the palette's customisation dialogs share: their spin boxes (a spin control with a buddy
// edit of its own, both with control ids) and the hand-over of a changed value to the palette.
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

class QMQtSpinBox;

// A spin box named pName with the range, the spin control id and its buddy edit's id.
QMQtSpinBox* MakePalCustomSpin(
    QWidget* pParent, const char* pName, UINT nSpinId, UINT nEditId, int nMin, int nMax);
// The palette takes a dialog's values unless it is restoring its state.
bool PalCustomValuesReachThePalette();

} // namespace qm
