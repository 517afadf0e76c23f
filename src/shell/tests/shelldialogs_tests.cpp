// The recognition summary and the PDF conversion dialogs, run modally and answered.
#include "shell/pdftotiffdlgs.h"
#include "shell/summaryafterrecogdlg.h"

#include "cuttexts.h"
#include "dialogs/unifyscoredlg.h"
#include "midi/ui/mididevicedialog.h"
#include "modalcloser.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qm {
namespace {

// The text must match whole, so a mnemonic ampersand or another interface language would make this
// return null; callers test the result before using it. The search goes through all descendants,
// so buttons nested in boxes are found too.
QPushButton* ButtonWithText(QWidget* pWindow, const QString& text)
{
    for (QPushButton* pButton : pWindow->findChildren<QPushButton*>()) {
        if (pButton->text() == text)
            return pButton;
    }
    return nullptr;
}

TEST(SummaryAfterRecogDlgTest, ReportLinesFollowTheCountsOfTheRun)
{
    // Formatting turns each line end's carriage return into a second line feed.
    const TRecogSummary empty;
    // A summary nobody filled in still gives all three lines. The fewest-parts figure then reads
    // 2147483647, the largest 32-bit int, and no page is named for the largest system.
    EXPECT_EQ(CSummaryAfterRecogDlg::BuildSummaryText(empty).ToQString().toStdString(),
        std::string("Number of Systems Found = 0 system(s) found on 0 pages\n\n"
                    "Largest System Found = 0 part(s) found in 0 systems\n\n"
                    "Smallest System Found = 2147483647 part(s) found in 0 systems\n\n"));
    TRecogSummary run;
    run.nSystems = 9;
    run.nPages = 3;
    run.nMostParts = 4;
    run.nSystemsWithMost = 1;
    run.nPageOfMost = 2;
    run.nFewestParts = 1;
    run.nSystemsWithFewest = 5;
    // The noun follows the count: one system with the most parts gives "1 system", five with the
    // fewest give "5 systems", as does 0 above. The page of the largest system is added here,
    // where just one system has that size, and nPageOfMost 2 prints as "Page 2" without an offset.
    EXPECT_EQ(CSummaryAfterRecogDlg::BuildSummaryText(run).ToQString().toStdString(),
        std::string("Number of Systems Found = 9 system(s) found on 3 pages\n\n"
                    "Largest System Found = 4 part(s) found in 1 system on Page 2\n\n"
                    "Smallest System Found = 1 part(s) found in 5 systems\n\n"));
}

TEST(SummaryAfterRecogDlgTest, TickedBoxAndOpenScoreHandBackOne)
{
    QString shownSummary, shownInfo;
    // Starts as true so that a missing button fails the check below just as an enabled one does.
    bool bSuperSystemEnabled = true;
    // The closer has to exist before DoModal, which returns only once the click in this lambda
    // ends the dialog. What the widgets show is copied into locals here and compared afterwards.
    test::ModalCloser closer([&](QWidget* pModal) {
        if (auto* pLabel = pModal->findChild<QLabel*>(QStringLiteral("summaryLabel")))
            shownSummary = pLabel->text();
        if (auto* pLabel = pModal->findChild<QLabel*>(QStringLiteral("infoLabel")))
            shownInfo = pLabel->text();
        if (QPushButton* pSuper = ButtonWithText(pModal, QStringLiteral("Open Super System")))
            bSuperSystemEnabled = pSuper->isEnabled();
        if (auto* pCheck = pModal->findChild<QCheckBox*>(QStringLiteral("checkBox")))
            pCheck->setChecked(true);
        if (QPushButton* pOpen = ButtonWithText(pModal, QStringLiteral("Open Quavermont file")))
            pOpen->click();
    });
    CSummaryAfterRecogDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Stops the test if the lambda never ran, because the locals would then hold just their
    // starting values.
    ASSERT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenTitle(), QStringLiteral("System Report"));
    EXPECT_EQ(dialog.m_bDontShowAgain, 1);
    EXPECT_FALSE(bSuperSystemEnabled);
    EXPECT_TRUE(
        shownSummary.startsWith(QStringLiteral("Number of Systems Found = 0 system(s) found on 0 pages")));
    EXPECT_TRUE(shownInfo.startsWith(QStringLiteral("Light leaking into the margins")));
}

// The box is read back on OK only: every other way out leaves the report switched on.
TEST(SummaryAfterRecogDlgTest, OnlyOkHandsBackTheTickedBox)
{
    // One way out of the dialog: leave performs it, nResult is what DoModal must return, and
    // nDontShow is the value m_bDontShowAgain must have afterwards.
    struct Case
    {
        const char* lpszName;
        std::function<void(QWidget*)> leave;
        INT_PTR nResult;
        int nDontShow;
    };
    // Builds a leave function for one button. The returned lambda keeps only the pointer, which
    // stays valid because the texts passed in are string literals.
    const auto click = [](const char* lpszText) {
        return [lpszText](QWidget* pModal) {
            if (QPushButton* pButton = ButtonWithText(pModal, QString::fromLatin1(lpszText))) {
                // QPushButton::click does nothing on a disabled button, and "Open Super System" is
                // disabled in a fresh dialog, as the test above shows. Without this line that case
                // would leave the dialog open.
                pButton->setEnabled(true);
                pButton->click();
            }
        };
    };
    const Case cases[] = {
        { "Open Quavermont file", click("Open Quavermont file"), IDOK, 1 },
        { "Open Image Editor", click("Open Image Editor"), CSummaryAfterRecogDlg::kOpenImageEditor, 0 },
        { "Open Super System", click("Open Super System"), CSummaryAfterRecogDlg::kOpenSuperSystem, 0 },
        { "Escape",
            [](QWidget* pModal) {
                // Emitting the signal runs the handler of the Escape shortcut directly, so the
                // case does not depend on the window having keyboard focus.
                for (QShortcut* pShortcut : pModal->findChildren<QShortcut*>()) {
                    if (pShortcut->key() == QKeySequence(Qt::Key_Escape))
                        emit pShortcut->activated();
                }
            },
            IDCANCEL, 0 },
    };
    for (const Case& c : cases) {
        test::ModalCloser closer([&c](QWidget* pModal) {
            // The box is ticked in every case, including those that expect 0, so the result
            // depends on the way out alone.
            if (auto* pCheck = pModal->findChild<QCheckBox*>(QStringLiteral("checkBox")))
                pCheck->setChecked(true);
            c.leave(pModal);
        });
        CSummaryAfterRecogDlg dialog;
        EXPECT_EQ(dialog.DoModal(), c.nResult) << c.lpszName;
        EXPECT_TRUE(closer.acted()) << c.lpszName;
        EXPECT_EQ(dialog.m_bDontShowAgain, c.nDontShow) << c.lpszName;
    }
}

// Dialogs whose size was set apart from their layout, or whose wrapped text needs more height than
// the layout's minimum counts, show every text whole (also at 150 %: ctest runs this test again so).
TEST(DialogTextsTest, EveryTextOfTheseDialogsFitsItsControl)
{
    // Holds a maker instead of a finished dialog, so each dialog is built in its own turn of the
    // loop and destroyed before the next one.
    struct Case
    {
        const char* lpszName;
        std::function<std::unique_ptr<CDialog>()> make;
    };
    const Case cases[] = {
        { "System Report", [] { return std::make_unique<CSummaryAfterRecogDlg>(); } },
        { "Playback Setup", [] { return std::make_unique<CMidiDeviceDialog>(); } },
        { "Zerav Urevu", [] { return std::make_unique<CUnifyScoreDlg>(); } },
    };
    for (const Case& c : cases) {
        QStringList cut;
        test::ModalCloser closer([&cut](QWidget* pModal) {
            // Measured while the dialog is open, since the check looks at the real sizes of its
            // controls. The result is a list of strings, which outlives the window closed on the
            // next line.
            cut = test::TextsCutShort(*pModal);
            test::ModalCloser::closeWidget(pModal);
        });
        std::unique_ptr<CDialog> pDialog = c.make();
        pDialog->DoModal();
        EXPECT_TRUE(closer.acted()) << c.lpszName;
        EXPECT_TRUE(cut.isEmpty()) << c.lpszName << ":\n" << cut.join("\n").toStdString();
    }
}

TEST(PdfToTiffDlgsTest, ExistingFileQuestionStartsAtConvertAgainAndReturnsTheChoice)
{
    // The first round accepts the preset answer, the second switches to the other radio button;
    // both leave through OK.
    for (const bool bUseFile : { false, true }) {
        QString shownPath;
        bool bDefaultChecked = false;
        test::ModalCloser closer([&](QWidget* pModal) {
            if (auto* pEdit = pModal->findChild<QLineEdit*>(QStringLiteral("edit1")))
                shownPath = pEdit->text();
            auto* pAgain = pModal->findChild<QRadioButton*>(QStringLiteral("radio1"));
            auto* pUse = pModal->findChild<QRadioButton*>(QStringLiteral("radio2"));
            // Needs both radio buttons to exist with only the first one checked, so a missing
            // button counts as a wrong default. It is read before the next statement changes the
            // choice.
            bDefaultChecked = pAgain && pAgain->isChecked() && pUse && !pUse->isChecked();
            if (pUse && bUseFile)
                pUse->setChecked(true);
            if (auto* pBox = pModal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
                pBox->button(QDialogButtonBox::Ok)->click();
        });
        CPdfToTiffFileExistDlg dialog;
        // Set before DoModal, because the lambda reads the path back from the edit field while the
        // dialog is open.
        dialog.m_strPath = CString("/tmp/score.tif");
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(closer.seenTitle(), QStringLiteral("PDF to Tiff conversion"));
        EXPECT_EQ(shownPath, QStringLiteral("/tmp/score.tif"));
        EXPECT_TRUE(bDefaultChecked);
        EXPECT_EQ(dialog.m_nChoice,
            bUseFile ? CPdfToTiffFileExistDlg::USE_FILE : CPdfToTiffFileExistDlg::CONVERT_AGAIN);
    }
}

TEST(PdfToTiffDlgsTest, NoticeShowsBothPathsWithoutButtons)
{
    // Show returns with the window still visible, so this dialog needs no closer and can be
    // examined directly.
    CPDFtoTIFFDlg notice;
    notice.Show(CString("/tmp/in.pdf"), CString("/tmp/in.tif"));
    QDialog* pWindow = notice.GetDialogWidget();
    // An assertion, since the lines below dereference the pointer.
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->isVisible());
    EXPECT_EQ(pWindow->findChild<QLineEdit*>(QStringLiteral("edit1"))->text(), QStringLiteral("/tmp/in.pdf"));
    EXPECT_EQ(pWindow->findChild<QLineEdit*>(QStringLiteral("edit4"))->text(), QStringLiteral("/tmp/in.tif"));
    EXPECT_EQ(
        pWindow->findChild<QLabel*>(QStringLiteral("static2"))->text(), QStringLiteral("Please wait..."));
    EXPECT_TRUE(pWindow->findChildren<QPushButton*>().isEmpty());
}

} // namespace
} // namespace qm
