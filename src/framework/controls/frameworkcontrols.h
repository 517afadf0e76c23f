// The wrapper classes that GetDlgItem makes for the kinds of the framework's controls.
#pragma once

namespace qm {

// Registers CButton for "Bton", "CBox", "RBut" and "GBut", CComboBox for "Comb" and "ComE", CEdit,
// CStatic ("STTC", "GBox"), CStaticColor, CListBox, CScrollBar, CSliderCtrl, CSpinButtonCtrl,
// CDoubleSpinButtonCtrl, CTreeCtrl and CTabCtrl. Without bReplace a kind that has a wrapper
// already keeps it. The application object calls it on construction and GetDlgItem before it
// first makes a wrapper; it is an explicit call because a static library drops static
// registrations that nothing refers to.
void RegisterFrameworkControls(bool bReplace = false);
// RegisterFrameworkControls() once per process.
void EnsureFrameworkControlsRegistered();

} // namespace qm
