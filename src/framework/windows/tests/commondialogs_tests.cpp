#include "framework/windows/commondialogs.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

namespace qm {

namespace {

// Sets a test hook for the life of the object.
class CommonDialogHookScope
{
public:
    explicit CommonDialogHookScope(CommonDialogTestHook hook)
        : m_previous(SetCommonDialogTestHook(std::move(hook)))
    {
    }
    ~CommonDialogHookScope() { SetCommonDialogTestHook(std::move(m_previous)); }

private:
    CommonDialogTestHook m_previous;
};

} // namespace

TEST(ColorDialogTest, OpensOnTheColourAndAnswersAnOpaqueChoice)
{
    QColor seen;
    CommonDialogHookScope scope([&](QDialog& dialog) {
        auto& colorDialog = static_cast<QColorDialog&>(dialog);
        seen = colorDialog.currentColor();
        colorDialog.setCurrentColor(QColor(10, 20, 30));
        return true;
    });
    CColorDialog dialog(0x000000FF);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen, QColor(255, 0, 0));
    EXPECT_EQ(dialog.GetColor(), COLORREF(0x001E140A));

    // The dialog offers no transparency: a transparent start comes back opaque.
    CommonDialogHookScope accept([](QDialog&) { return true; });
    CColorDialog transparent(0x80FF0000);
    EXPECT_EQ(transparent.DoModal(), IDOK);
    EXPECT_EQ(transparent.GetColor(), COLORREF(0x00FF0000));
}

TEST(ColorDialogTest, CancelAnswersIdCancel)
{
    {
        CommonDialogHookScope scope([](QDialog&) { return false; });
        CColorDialog dialog(0x00FF0000);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.GetColor(), COLORREF(0x00FF0000));
    }
    // Without a hook the dialog runs modally; closing it cancels.
    test::ModalCloser closer;
    CColorDialog dialog(0x00123456);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(closer.acted());
}

TEST(PrintDialogTest, RecordFlagsAndHelpIds)
{
    CPrintDialog print(FALSE, 0x4);
    EXPECT_EQ(print.DoModal(), 0);
    EXPECT_EQ(print.GetSafeHwnd(), nullptr);
    EXPECT_EQ(print.GetHelpId(), 28680);
    EXPECT_EQ(print.GetPrintDlg().lStructSize, DWORD(sizeof(PRINTDLG)));
    EXPECT_EQ(print.GetPrintDlg().Flags, DWORD(0x4 | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_RETURNDC));
    EXPECT_NE(print.GetPrintDlg().lpfnPrintHook, nullptr);

    CPrintDialog setup(TRUE, PD_RETURNIC);
    EXPECT_EQ(setup.GetHelpId(), 28681);
    EXPECT_EQ(setup.GetPrintDlg().Flags, DWORD(PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_PRINTSETUP));
    EXPECT_STREQ(setup.GetRuntimeClass()->m_lpszClassName, "CPrintDialog");

    std::unique_ptr<CPrintDialog> attached(print.AttachOnSetup());
    EXPECT_EQ(&attached->GetPrintDlg(), &print.GetPrintDlg());
    EXPECT_EQ(attached->GetHelpId(), 28681);
    attached->GetPrintDlg().nCopies = 3;
    EXPECT_EQ(print.GetPrintDlg().nCopies, 3);
    print.OnPrintSetup();
}

} // namespace qm
