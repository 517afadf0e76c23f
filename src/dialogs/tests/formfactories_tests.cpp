#include "dialogs/partnamedlg.h"
#include "dialogs/templatenamedlgs.h"
#include "framework/windows/windowfunctions.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace qm {

// Each dialog's named factory builds a window of its own, bound to the dialog, whose controls
// carry the ids the dialog's data exchange looks them up by.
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
    };
    const Case cases[] = {
        { &partName, CPartNameDlgQtDialogFactory(&partName), "lineEdit", 1152 },
        { &loadTemplate, CLoadTemplateDlgQtDialogFactory(&loadTemplate), "templateCombo", 2177 },
        { &saveTemplate, CSaveTemplateDlgQtDialogFactory(&saveTemplate), "newTemplateName", 2176 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pControl);
        const std::unique_ptr<QMQtDialog> pWindow(c.factory());
        ASSERT_NE(pWindow, nullptr);
        EXPECT_EQ(pWindow->GetDialog(), c.pDialog);
        const QWidget* pControl = pWindow->findChild<QWidget*>(QString::fromLatin1(c.pControl));
        ASSERT_NE(pControl, nullptr);
        EXPECT_EQ(GetDlgCtrlID(pControl), c.nId);
    }
}

} // namespace qm
