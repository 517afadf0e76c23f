#include "dialogs/partnamedlg.h"
#include "dialogs/templatenamedlgs.h"
#include "framework/windows/windowfunctions.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace qm {

// Each dialog's named factory builds a window of its own, bound to the dialog, whose controls
// carry the ids the dialog's data exchange looks them up by; a dialog whose height is fixed has it
// fixed by its factory.
TEST(DialogFormFactoryTest, BuildsTheFormBoundToTheDialogWithItsControlIdsStamped)
{
    CPartNameDlg partName;
    CLoadTemplateDlg loadTemplate;
    CSaveTemplateDlg saveTemplate;
    struct Case
    {
        CDialog* pDialog;
        std::function<QMQtDialog*()> factory;
        const char* pControl;
        int nId;
        int nHeightMode;
    };
    const Case cases[] = {
        { &partName, CPartNameDlgQtDialogFactory(&partName), "lineEdit", 1152, kDialogSizeFixed },
        { &loadTemplate, CLoadTemplateDlgQtDialogFactory(&loadTemplate), "templateCombo", 2177,
            kDialogSizeFree },
        { &saveTemplate, CSaveTemplateDlgQtDialogFactory(&saveTemplate), "newTemplateName", 2176,
            kDialogSizeFree },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pControl);
        const std::unique_ptr<QMQtDialog> pWindow(c.factory());
        ASSERT_NE(pWindow, nullptr);
        EXPECT_EQ(pWindow->GetDialog(), c.pDialog);
        const QWidget* pControl = pWindow->findChild<QWidget*>(QString::fromLatin1(c.pControl));
        ASSERT_NE(pControl, nullptr);
        EXPECT_EQ(GetDlgCtrlID(pControl), c.nId);
        EXPECT_EQ(c.pDialog->GetHeightPolicy(), c.nHeightMode);
    }
}

} // namespace qm
