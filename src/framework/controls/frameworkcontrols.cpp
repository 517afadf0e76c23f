/*
 * Fills the registry of control wrappers from one table that pairs a control kind with a function
 * making its wrapper. EnsureFrameworkControlsRegistered runs RegisterFrameworkControls once, and
 * that hands the table's rows to the registry, which keeps the factories for later lookups by
 * kind.
 */
#include "framework/controls/frameworkcontrols.h"

#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/controls/doublespinbuttonctrl.h"
#include "framework/controls/edit.h"
#include "framework/controls/listbox.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/controls/static.h"
#include "framework/controls/staticcolor.h"
#include "framework/controls/tabctrl.h"
#include "framework/controls/treectrl.h"

#include <mutex>

namespace qm {

namespace {

template <class Wrapper> CWnd* FrameworkControlsMake()
{
    return new Wrapper;
}

struct FrameworkControlEntry
{
    UINT nKind;
    ControlWrapperFactory pfnFactory;
};

// Kinds may share a class: four kinds make a CButton, two a CComboBox and two a CStatic. A new
// control needs a row here to be registered by the loop below.
const FrameworkControlEntry kFrameworkControls[] = {
    { kind::Button, &FrameworkControlsMake<CButton> },
    { kind::CheckBox, &FrameworkControlsMake<CButton> },
    { kind::RadioButton, &FrameworkControlsMake<CButton> },
    { kind::GroupedRadioButton, &FrameworkControlsMake<CButton> },
    { kind::ComboBox, &FrameworkControlsMake<CComboBox> },
    { kind::EditComboBox, &FrameworkControlsMake<CComboBox> },
    { kind::Edit, &FrameworkControlsMake<CEdit> },
    { kind::Static, &FrameworkControlsMake<CStatic> },
    { kind::GroupBox, &FrameworkControlsMake<CStatic> },
    { kind::StaticColor, &FrameworkControlsMake<CStaticColor> },
    { kind::ListBox, &FrameworkControlsMake<CListBox> },
    { kind::ScrollBar, &FrameworkControlsMake<CScrollBar> },
    { kind::Slider, &FrameworkControlsMake<CSliderCtrl> },
    { kind::SpinBox, &FrameworkControlsMake<CSpinButtonCtrl> },
    { kind::DoubleSpinBox, &FrameworkControlsMake<CDoubleSpinButtonCtrl> },
    { kind::TreeCtrl, &FrameworkControlsMake<CTreeCtrl> },
    { kind::Tabs, &FrameworkControlsMake<CTabCtrl> },
};

} // namespace

void RegisterFrameworkControls(bool bReplace)
{
    for (const FrameworkControlEntry& entry : kFrameworkControls) {
        // Without bReplace the test keeps a factory registered earlier for the kind, so a program
        // can put in its own wrapper first, and a repeated call changes nothing.
        if (bReplace || !HasControlWrapper(entry.nKind))
            RegisterControlWrapper(entry.nKind, entry.pfnFactory);
    }
}

void EnsureFrameworkControlsRegistered()
{
    static std::once_flag s_once;
    // Threads that arrive during the first call wait in call_once until the table is registered.
    std::call_once(s_once, [] { RegisterFrameworkControls(false); });
}

} // namespace qm
