// Edits with an up-down spin control beside them, as the setup dialogs lay them out: the spin
// control steps the value its edit shows; typing into the edit moves the spin control quietly.
#pragma once

class QLineEdit;
class QSpinBox;
class QWidget;

namespace qm {

// A spin box that shows only its arrows.
QSpinBox* NewArrowSpinBox(QWidget* pParent);
// The spin control writes every new value into the edit as a whole number; a typed number moves
// the spin control without echoing back.
void PairSpinWithEdit(QSpinBox* pSpin, QLineEdit* pEdit);
// Sets the value without signals.
void SetSpinQuietly(QSpinBox* pSpin, int nValue);

} // namespace qm
