// Helpers shared by the settings pages: control-id stamping, spin boxes mirrored into hidden
// edits, and font combo boxes that keep an uninstalled stored family.
#pragma once

#include "framework/core/wintypes.h"

#include <initializer_list>

class QComboBox;
class QLineEdit;
class QObject;
class QSpinBox;

namespace qm {

// Companion controls that only show a property carry its id plus this bit.
constexpr UINT kPageCompanionIdBit = 16384;

struct PageControlId
{
    QObject* pControl;
    UINT nId;
};

// Stamps each control with its id, the kind derived from its widget class.
void StampPageControlIds(std::initializer_list<PageControlId> controls);

// Every new text of the spin box is written into the edit.
void MirrorSpinTextToEdit(QSpinBox* pSpin, QLineEdit* pEdit);

// The settings dialog fills a font combo box with the installed families and then selects the
// stored family. A plain combo box selects its first item as soon as it gets items, so a stored
// family that is not installed would be replaced by the first family on the next save. After
// this call the box has no current item when it is filled, and keeps the stored value until the
// user picks a family.
void KeepFontComboUnselectedOnFill(QComboBox* pCombo);

} // namespace qm
