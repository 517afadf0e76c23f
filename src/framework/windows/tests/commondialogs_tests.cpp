/*
 * Runs the colour, print and font dialog wrappers without a user. A test hook receives the Qt
 * dialog while DoModal runs, reads or changes its state, and answers whether it is accepted: true
 * leads to IDOK, false to IDCANCEL. Where no hook is set, a ModalCloser ends a real modal run
 * instead. The print tests open no window; they check the record that the wrapper prepares and the
 * handlers its message maps reach. The hook is global state, so a scope object restores the
 * earlier one when it dies.
 */
#include "framework/windows/commondialogs.h"

#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

namespace {

// Sets a test hook for the life of the object.
class CommonDialogHookScope
{
public:
    // Installing the new hook hands back the one it replaces, so scopes can be nested: the inner
    // hook is in force until its scope ends, then the outer one returns.
    explicit CommonDialogHookScope(CommonDialogTestHook hook)
        : m_previous(SetCommonDialogTestHook(std::move(hook)))
    {
    }
    // Scopes must end in the reverse order of their creation, as locals do; otherwise an older
    // hook would be put back over a newer one.
    ~CommonDialogHookScope() { SetCommonDialogTestHook(std::move(m_previous)); }

private:
    CommonDialogTestHook m_previous;
};

} // namespace

TEST(ColorDialogTest, OpensOnTheColourAndAnswersAnOpaqueChoice)
{
    // Declared before the scope because the hook writes to it by reference; the hook is then gone
    // before the variable is.
    QColor seen;
    CommonDialogHookScope scope([&](QDialog& dialog) {
        // The hook type only knows QDialog, so the cast holds only while a colour dialog is the
        // one being opened under this scope.
        auto& colorDialog = static_cast<QColorDialog&>(dialog);
        seen = colorDialog.currentColor();
        colorDialog.setCurrentColor(QColor(10, 20, 30));
        return true;
    });
    // A COLORREF keeps red in its lowest byte, so 0x000000FF is pure red and must reach Qt as
    // (255, 0, 0).
    CColorDialog dialog(0x000000FF);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen, QColor(255, 0, 0));
    // The choice (10, 20, 30) is 0x0A, 0x14, 0x1E; with red lowest and blue highest it packs to
    // 0x001E140A.
    EXPECT_EQ(dialog.GetColor(), COLORREF(0x001E140A));

    // The dialog offers no transparency: a transparent start comes back opaque.
    CommonDialogHookScope accept([](QDialog&) { return true; });
    // The accepting hook lies over the first one and changes no colour, so the blue 0xFF must
    // survive and only the top byte 0x80 may be lost.
    CColorDialog transparent(0x80FF0000);
    EXPECT_EQ(transparent.DoModal(), IDOK);
    EXPECT_EQ(transparent.GetColor(), COLORREF(0x00FF0000));
}

TEST(ColorDialogTest, CancelAnswersIdCancel)
{
    {
        // The block ends the hook's life early; with the hook still set, the run below would not
        // be a real modal one.
        CommonDialogHookScope scope([](QDialog&) { return false; });
        CColorDialog dialog(0x00FF0000);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.GetColor(), COLORREF(0x00FF0000));
    }
    // Without a hook the dialog runs modally; closing it cancels.
    test::ModalCloser closer;
    // The closer has to exist before DoModal, which does not return until the dialog is closed.
    // Its acted() result proves that a window really came up.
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
    EXPECT_EQ(print.GetPrintDlg().lStructSize, DWORD(120));
    // The caller's 0x4 is kept, and the constructor adds both hook flags and PD_RETURNDC.
    EXPECT_EQ(print.GetPrintDlg().Flags, DWORD(0x4 | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_RETURNDC));
    EXPECT_NE(print.GetPrintDlg().lpfnPrintHook, nullptr);

    CPrintDialog setup(TRUE, PD_RETURNIC);
    EXPECT_EQ(setup.GetHelpId(), 28681);
    // For a setup dialog the caller's PD_RETURNIC is dropped, PD_PRINTSETUP is set, and
    // PD_RETURNDC is not added.
    EXPECT_EQ(setup.GetPrintDlg().Flags, DWORD(PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_PRINTSETUP));
    EXPECT_STREQ(setup.GetRuntimeClass()->m_lpszClassName, "CPrintDialog");

    // The caller owns the attached dialog, but its record is the one inside print, reached by
    // reference. It must therefore not outlive print, and a change through either object, such as
    // nCopies = 3, shows in both.
    std::unique_ptr<CPrintDialog> attached(print.AttachOnSetup());
    EXPECT_EQ(&attached->GetPrintDlg(), &print.GetPrintDlg());
    EXPECT_EQ(attached->GetHelpId(), 28681);
    attached->GetPrintDlg().nCopies = 3;
    EXPECT_EQ(print.GetPrintDlg().nCopies, 3);
    print.OnPrintSetup();
}

namespace {

// A print dialog that logs which of its handlers the message map reaches.
class CommonDialogLoggingPrintDlg : public CPrintDialog
{
public:
    CommonDialogLoggingPrintDlg()
        : CPrintDialog(FALSE)
    {
    }
    // This class declares no message map of its own, so an entry in the log shows that the map of
    // the base class calls the handler virtually.
    void OnPrintSetup() override
    {
        handled.push_back("setup");
        CPrintDialog::OnPrintSetup();
    }
    BOOL OnHelpInfo(HELPINFO* pHelpInfo) override
    {
        handled.push_back("help");
        return CPrintDialog::OnHelpInfo(pHelpInfo);
    }
    std::vector<std::string> handled;
};

} // namespace

TEST(PrintDialogTest, MessageMapsReachTheSetupButtonAndHelp)
{
    CommonDialogLoggingPrintDlg dialog;
    EXPECT_TRUE(dialog.OnCmdMsg(ID_PRINT_SETUP_BUTTON, 0, nullptr, nullptr));
    // Starts at 1 so that the 0 checked below must have been written by the help handler.
    LRESULT nResult = 1;
    EXPECT_TRUE(dialog.OnWndMsg(WM_HELP, 0, 0, &nResult));
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(dialog.handled, (std::vector<std::string> { "setup", "help" }));
    // OK and Cancel leave the ending to the system dialog: the record and the result stay.
    dialog.OnOK();
    dialog.OnCancel();
    EXPECT_EQ(dialog.GetModalResult(), IDCANCEL);
    EXPECT_EQ(dialog.GetPrintDlg().lStructSize, DWORD(120));
}

} // namespace qm

namespace qm {

namespace {

LOGFONT FontDialogTestRecord(const char* pszFace, LONG nHeight, LONG nWeight, BYTE bItalic)
{
    // The record is zeroed first so that whole records can be compared with memcmp, and so that
    // the last byte of the face name stays a terminator when strncpy copies LF_FACESIZE - 1
    // characters.
    LOGFONT lf {};
    lf.lfHeight = nHeight;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    std::strncpy(lf.lfFaceName, pszFace, LF_FACESIZE - 1);
    return lf;
}

} // namespace

TEST(FontDialogTest, InitialRecordReceivesTheChosenFont)
{
    LOGFONT caller = FontDialogTestRecord("Liberation Serif", -20, 400, 0);
    LOGFONT seen {};
    LOGFONT expected {};
    CommonDialogHookScope scope([&](QDialog& dialog) {
        auto& fontDialog = static_cast<QFontDialog&>(dialog);
        seen = QFontToLogFont(fontDialog.currentFont(), &fontDialog);
        QFont chosen("Liberation Sans");
        chosen.setPointSize(18);
        chosen.setBold(true);
        chosen.setItalic(true);
        fontDialog.setCurrentFont(chosen);
        // Taken from the dialog after the choice, not from the chosen font, so the comparison uses
        // the font that the dialog really holds.
        expected = QFontToLogFont(fontDialog.currentFont(), &fontDialog);
        return true;
    });
    CFontDialog dialog(&caller, CF_SCREENFONTS);
    EXPECT_STREQ(dialog.GetRuntimeClass()->m_lpszClassName, "CFontDialog");
    EXPECT_STREQ(dialog.GetRuntimeClass()->m_pBaseClass->m_lpszClassName, "CDialog");
    // Two records are in play: m_cf points at the caller's and receives the choice, while m_lf is
    // a copy made on construction that DoModal leaves alone.
    EXPECT_EQ(dialog.m_cf.lpLogFont, &caller);
    EXPECT_EQ(dialog.m_cf.Flags, DWORD(CF_SCREENFONTS | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT));
    EXPECT_EQ(dialog.m_cf.lStructSize, 104u);
    EXPECT_EQ(dialog.m_cf.lpszStyle, dialog.m_szStyleName);
    EXPECT_EQ(std::memcmp(&dialog.m_lf, &caller, sizeof(LOGFONT)), 0) << "the caller's record is copied";

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(seen.lfFaceName, "Liberation Serif") << "the dialog opens on the initial font";
    // A tolerance of one pixel allows for rounding between pixel heights and font sizes; the sign
    // is dropped because a negative lfHeight means character height.
    EXPECT_NEAR(std::abs(seen.lfHeight), 20, 1);
    EXPECT_EQ(std::memcmp(&caller, &expected, sizeof(LOGFONT)), 0) << "the caller's record gets the choice";
    EXPECT_STREQ(caller.lfFaceName, "Liberation Sans");
    // At 96 dots per inch, 18 points are 24 pixels, which is more than the initial 20.
    EXPECT_GT(std::abs(caller.lfHeight), 20);
    EXPECT_GE(caller.lfWeight, 700);
    EXPECT_EQ(caller.lfItalic, 1);
    EXPECT_STREQ(dialog.m_lf.lfFaceName, "Liberation Serif") << "the dialog's own copy stays";
}

TEST(FontDialogTest, WithoutInitialRecordOnlyTheOwnRecordChanges)
{
    LOGFONT expected {};
    CommonDialogHookScope scope([&](QDialog& dialog) {
        auto& fontDialog = static_cast<QFontDialog&>(dialog);
        QFont chosen("Liberation Mono");
        chosen.setPointSize(12);
        fontDialog.setCurrentFont(chosen);
        expected = QFontToLogFont(fontDialog.currentFont(), &fontDialog);
        return true;
    });
    CFontDialog dialog;
    // With no caller's record the result goes into the dialog's own m_lf, and
    // CF_INITTOLOGFONTSTRUCT stays out of the flags because there is no font to start from.
    EXPECT_EQ(dialog.m_cf.lpLogFont, &dialog.m_lf);
    EXPECT_EQ(dialog.m_cf.Flags, DWORD(CF_EFFECTS | CF_SCREENFONTS | CF_ENABLEHOOK));
    EXPECT_EQ(dialog.m_lf.lfFaceName[0], '\0');
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(dialog.m_lf.lfFaceName, "Liberation Mono");
    EXPECT_EQ(std::memcmp(&dialog.m_lf, &expected, sizeof(LOGFONT)), 0);
    EXPECT_NE(dialog.m_lf.lfHeight, 0);
}

TEST(FontDialogTest, CancelAndOutsideCloseLeaveTheRecordUnchanged)
{
    const LOGFONT original = FontDialogTestRecord("Liberation Serif", -16, 700, 0);
    // In the second case the hook accepts although the dialog was closed from outside; the outside
    // close must win and give IDCANCEL.
    const struct
    {
        const char* pszCase;
        bool bHookAnswer;
        bool bCloseFromOutside;
    } cases[] = {
        { "cancelled", false, false },
        { "closed from outside", true, true },
    };
    for (const auto& c : cases) {
        LOGFONT caller = original;
        CommonDialogHookScope scope([&](QDialog& dialog) {
            // A different font is selected in both cases, so an unchanged record shows that the
            // choice was discarded, not that none was made.
            static_cast<QFontDialog&>(dialog).setCurrentFont(QFont("Liberation Mono"));
            if (c.bCloseFromOutside) {
                EXPECT_EQ(CloseOpenFontDialog(), TRUE);
            }
            return c.bHookAnswer;
        });
        CFontDialog dialog(&caller);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.pszCase;
        EXPECT_EQ(std::memcmp(&caller, &original, sizeof(LOGFONT)), 0) << c.pszCase;
    }
    EXPECT_EQ(CloseOpenFontDialog(), TRUE) << "nothing running";

    // A real modal run ended from outside.
    LOGFONT caller = original;
    // The custom action replaces the closer's usual way of ending the window, so
    // CloseOpenFontDialog alone has to end the modal loop.
    test::ModalCloser closer([](QWidget*) { CloseOpenFontDialog(); });
    CFontDialog dialog(&caller);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(std::memcmp(&caller, &original, sizeof(LOGFONT)), 0);
}

TEST(FontDialogTest, PrinterContextGoesIntoTheRecord)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    CDC printer;
    auto* painter = new QPainter(&image);
    printer.Attach(painter);
    CFontDialog dialog(nullptr, CF_SCREENFONTS, &printer);
    EXPECT_EQ(dialog.m_cf.hDC, printer.GetAttribPainter());
    EXPECT_NE(dialog.m_cf.hDC, nullptr);
    // The caller asked only for screen fonts; passing a printer context is what adds
    // CF_PRINTERFONTS.
    EXPECT_EQ(dialog.m_cf.Flags & CF_PRINTERFONTS, DWORD(CF_PRINTERFONTS));
}

} // namespace qm
