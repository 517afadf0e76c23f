/*
 * Runs the page margins dialog and checks that typed lengths, paper choices, spin steps and
 * dragging in the preview all end in the dialog's public page template. Tests fill that template
 * first, then change controls from a callback and read it while the window is still open, since
 * changes go into it at once. Lengths are kept at 9144 units to an inch and shown in the unit that
 * dialog setting 48 selects. Preview tests work out their mouse points from FitPage, so they aim
 * at the lines by page units rather than by fixed pixels.
 */
#include "dialogs/pagetemplatesettings.h"

#include "modalcloser.h"
#include "ownsettingstest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <limits>

namespace qm {

namespace {

class PageMarginsTest : public test::OwnSettingsTest
{
protected:
    // The closer is made first so that it is waiting when the window opens. DoModal blocks, so act
    // has to press a button to end the run.
    INT_PTR Run(CPageTemplateSettings& dialog, const std::function<void(QWidget*)>& act)
    {
        test::ModalCloser closer(act);
        return dialog.DoModal();
    }
};

// Returns the text as shown, so comparisons cover the formatting as well: "0.5" would not match
// "0.50".
QString MarginsText(QWidget* modal, const char* name)
{
    return modal->findChild<QLineEdit*>(name)->text();
}

void PressMarginsButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// 77724 by 100584 units, or 8.5 by 11 inches. The margins stay at the template's defaults, which
// the tests below expect to be 4572 units, half an inch.
CPageTemplate LetterPortrait()
{
    CPageTemplate page;
    page.SetPaper(PAPER_LETTER, ORIENTATION_PORTRAIT);
    return page;
}

// The point is in the target's own coordinates. As Qt has it, a move names no causing button, a
// press or release names the left one, and the last argument holds the buttons still down: a drag
// is a move with LeftButton there, a release passes NoButton.
void SendPreviewMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the dialog's state can be checked on the next line.
    QApplication::sendEvent(target, &event);
}

} // namespace

// Unit 0 is inches and 1 centimetres. The width of 77724 units is 8.5 inches or 21.59 cm, shown as
// 21.6; a margin of half an inch is 1.27 cm, shown as 1.3.
TEST_F(PageMarginsTest, LengthsShowInTheUsersUnit)
{
    struct Case
    {
        int unit;
        const char *width, *height, *margin, *label;
    };
    for (const Case& c :
        { Case { 0, "8.5", "11.0", "0.5", "inches" }, Case { 1, "21.6", "27.9", "1.3", "cm" } }) {
        // Set before the dialog of the round opens, so that all its fields come up in this unit.
        settings.SetDialogInt(48, c.unit);
        CPageTemplateSettings dialog;
        dialog.m_pageTemplate = LetterPortrait();
        Run(dialog, [&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Page Margins");
            EXPECT_EQ(MarginsText(modal, "lineEditPageWidth"), c.width);
            EXPECT_EQ(MarginsText(modal, "lineEditPageHeight"), c.height);
            for (const char* name :
                { "lineEditTopMargin", "lineEditBottomMargin", "lineEditLeftMargin", "lineEditRightMargin" })
                EXPECT_EQ(MarginsText(modal, name), c.margin) << name;
            EXPECT_EQ(modal->findChild<QLabel*>("labelUnit1088")->text(), c.label);
            // A standard paper locks the size fields; the next test shows that the custom type
            // unlocks them.
            EXPECT_FALSE(modal->findChild<QLineEdit*>("lineEditPageWidth")->isEnabled());
            PressMarginsButton(modal, QDialogButtonBox::Cancel);
        });
    }
}

TEST_F(PageMarginsTest, TypeOrientationAndTypedMarginsGoIntoTheTemplate)
{
    CPageTemplateSettings dialog;
    dialog.m_pageTemplate = LetterPortrait();
    ASSERT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      // Landscape first, then A4: the longer side has to become the width. 106920
                      // units are 11.69 inches, shown as 11.7, and 75600 are 8.27, shown as 8.3.
                      modal->findChild<QComboBox*>("comboBoxOrientation")->setCurrentIndex(1);
                      modal->findChild<QComboBox*>("comboBoxType")->setCurrentIndex(1);
                      EXPECT_EQ(dialog.m_pageTemplate.m_nWidth, 106920);
                      EXPECT_EQ(dialog.m_pageTemplate.m_nHeight, 75600);
                      EXPECT_EQ(MarginsText(modal, "lineEditPageWidth"), "11.7");
                      EXPECT_EQ(MarginsText(modal, "lineEditPageHeight"), "8.3");
                      modal->findChild<QComboBox*>("comboBoxType")->setCurrentIndex(3);
                      EXPECT_TRUE(modal->findChild<QLineEdit*>("lineEditPageWidth")->isEnabled());
                      EXPECT_EQ(dialog.m_pageTemplate.m_nWidth, 106920) << "Custom keeps the size";
                      // 1.25 inches lies between two spin steps of a tenth. The spin goes to 13,
                      // but the text stays as typed and the template gets the exact 1.25 * 9144 =
                      // 11430.
                      modal->findChild<QLineEdit*>("lineEditTopMargin")->setText("1.25");
                      EXPECT_EQ(modal->findChild<QSpinBox*>("spinBoxTopMargin")->value(), 13);
                      EXPECT_EQ(MarginsText(modal, "lineEditTopMargin"), "1.25");
                      // The leading blanks are meant: the name has to come back untrimmed.
                      modal->findChild<QLineEdit*>("lineEditName")->setText("  Wide");
                      PressMarginsButton(modal, QDialogButtonBox::Ok);
                  }),
        IDOK);
    EXPECT_EQ(dialog.m_pageTemplate.m_nTopMargin, 11430);
    EXPECT_EQ(dialog.m_pageTemplate.m_nPaperKind, PAPER_CUSTOM);
    EXPECT_EQ(dialog.m_strName, "  Wide");
}

// Typed lengths go into the template as typed, beyond the spin range too; a non-number is 0, and
// lengths beyond the int range stop at its ends.
TEST_F(PageMarginsTest, TypedLengthsOutsideTheSpinRangeAreTakenAsTyped)
{
    CPageTemplateSettings dialog;
    dialog.m_pageTemplate = LetterPortrait();
    Run(dialog, [&](QWidget* modal) {
        // The custom type is chosen first because it unlocks the width and height that the first
        // two rows fill in.
        modal->findChild<QComboBox*>("comboBoxType")->setCurrentIndex(3);
        // A member pointer names the template field an edit feeds, so one loop serves all rows. In
        // inches, 20 * 9144 = 182880 and 17.5 * 9144 = 160020. From "0.75 in" the leading number
        // counts, giving 6858, while "inf" and "0x10" both end as 0.
        const struct
        {
            const char* pszEdit;
            const char* pszTyped;
            int CPageTemplate::*pField;
            int nStored;
        } cases[] = {
            { "lineEditPageWidth", "20", &CPageTemplate::m_nWidth, 182880 },
            { "lineEditPageHeight", "3", &CPageTemplate::m_nHeight, 27432 },
            { "lineEditTopMargin", "top", &CPageTemplate::m_nTopMargin, 0 },
            { "lineEditBottomMargin", "17.5", &CPageTemplate::m_nBottomMargin, 160020 },
            { "lineEditLeftMargin", "0.75 in", &CPageTemplate::m_nLeftMargin, 6858 },
            { "lineEditLeftMargin", "inf", &CPageTemplate::m_nLeftMargin, 0 },
            { "lineEditLeftMargin", "0x10", &CPageTemplate::m_nLeftMargin, 0 },
            { "lineEditRightMargin", "1e9", &CPageTemplate::m_nRightMargin, std::numeric_limits<int>::max() },
            { "lineEditRightMargin", "-1e9", &CPageTemplate::m_nRightMargin,
                std::numeric_limits<int>::min() },
            { "lineEditRightMargin", ".5", &CPageTemplate::m_nRightMargin, 4572 },
        };
        // Rows run in one dialog and several share a field, so the stored value is checked right
        // after the typing. The text must also stay as typed and not be rewritten from the stored
        // value.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pszEdit);
            modal->findChild<QLineEdit*>(c.pszEdit)->setText(c.pszTyped);
            EXPECT_EQ(dialog.m_pageTemplate.*c.pField, c.nStored);
            EXPECT_EQ(MarginsText(modal, c.pszEdit), c.pszTyped);
        }
        PressMarginsButton(modal, QDialogButtonBox::Cancel);
    });
}

// First a drag of the left line in the preview, then typed margins that leave no room on the page.
// Both act on the same dialog, so the drag has to be released before the typing starts.
TEST_F(PageMarginsTest, DraggingTheLeftLineMovesTheMarginAndMarginsWiderThanThePageAreRefused)
{
    CPageTemplateSettings dialog;
    dialog.m_pageTemplate = LetterPortrait();
    QString refusal;
    ASSERT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      QWidget* preview = modal->findChild<QWidget*>("framePagePreview");
                      // Given a known size, and the size is then read back for FitPage, so the
                      // scale belongs to the preview as it now stands.
                      preview->resize(200, 260);
                      CRect page;
                      // Fills page with the rectangle the sheet covers and returns the pixels per
                      // page unit; the sheet passed in is Letter portrait, as in the template.
                      const double scale = CPagePreviewWnd::FitPage(
                          CRect(0, 0, preview->width(), preview->height()), CSize(77724, 100584), &page);
                      const int y = page.top + int(50000 * scale);
                      // 4572 units from the left edge is the left margin's line. The height of
                      // 50000 units is near the middle of the page, far from the top and bottom
                      // lines, so the left line alone is picked.
                      const QPoint onLine(page.left + int(4572 * scale), y);
                      // A move without a button picks the line under the mouse. The press that
                      // follows starts dragging whatever is picked.
                      SendPreviewMouse(preview, QEvent::MouseMove, onLine, Qt::NoButton);
                      EXPECT_EQ(dialog.GetDragState(), CPageTemplateSettings::kDragLeft);
                      SendPreviewMouse(preview, QEvent::MouseButtonPress, onLine, Qt::LeftButton);
                      const QPoint moved(page.left + int(9144 * scale), y);
                      SendPreviewMouse(preview, QEvent::MouseMove, moved, Qt::LeftButton);
                      // One pixel covers 1 / scale units, so the dragged margin can miss 9144 by
                      // that much; the extra 1 allows for rounding to whole units.
                      EXPECT_NEAR(dialog.m_pageTemplate.m_nLeftMargin, 9144, 1.0 / scale + 1);
                      EXPECT_EQ(MarginsText(modal, "lineEditLeftMargin"), "1.0");
                      SendPreviewMouse(preview, QEvent::MouseButtonRelease, moved, Qt::NoButton);

                      // 5 and 4 inches together exceed the 8.5 inches of the page. The fields
                      // accept them, and OK is what refuses.
                      modal->findChild<QLineEdit*>("lineEditLeftMargin")->setText("5");
                      modal->findChild<QLineEdit*>("lineEditRightMargin")->setText("4");
                      test::ModalCloser box;
                      PressMarginsButton(modal, QDialogButtonBox::Ok);
                      EXPECT_TRUE(box.acted());
                      refusal = box.seenText();
                      EXPECT_TRUE(modal->isVisible());
                      PressMarginsButton(modal, QDialogButtonBox::Cancel);
                  }),
        IDCANCEL);
    EXPECT_EQ(refusal, "The margins leave no printable area on the page.");
}

// Checks the cursor for each margin state, then repeats a drag with window messages given in the
// dialog's coordinates instead of events sent to the preview.
TEST_F(PageMarginsTest, MouseMessagesInDialogCoordinatesPickTheLinesAndTheirCursor)
{
    const struct
    {
        int nState;
        Qt::CursorShape cursor;
    } cursors[] = { { 0, Qt::ArrowCursor }, { CPageTemplateSettings::kDragTop, Qt::SizeVerCursor },
        { CPageTemplateSettings::kDragBottom, Qt::SizeVerCursor },
        { CPageTemplateSettings::kDragLeft, Qt::SizeHorCursor },
        { CPageTemplateSettings::kDragRight, Qt::SizeHorCursor },
        { CPageTemplateSettings::kDragLeft | CPageTemplateSettings::kDragTop, Qt::SizeFDiagCursor },
        { CPageTemplateSettings::kDragRight | CPageTemplateSettings::kDragBottom, Qt::SizeFDiagCursor },
        { CPageTemplateSettings::kDragRight | CPageTemplateSettings::kDragTop, Qt::SizeBDiagCursor },
        { CPageTemplateSettings::kDragLeft | CPageTemplateSettings::kDragBottom, Qt::SizeBDiagCursor } };
    // The states are flags, and a corner joins two of them. Left-top and right-bottom share one
    // diagonal cursor, right-top and left-bottom the other.
    for (const auto& c : cursors)
        EXPECT_EQ(CPageTemplateSettings::MarginCursorOf(c.nState), c.cursor) << c.nState;

    CPageTemplateSettings dialog;
    dialog.m_pageTemplate = LetterPortrait();
    Run(dialog, [&](QWidget* modal) {
        QWidget* preview = modal->findChild<QWidget*>("framePagePreview");
        preview->resize(200, 260);
        CRect page;
        const double scale = CPagePreviewWnd::FitPage(
            CRect(0, 0, preview->width(), preview->height()), CSize(77724, 100584), &page);
        // The point is found in the preview and then mapped to the dialog, whose coordinates the
        // messages carry. At 30000 units across, it keeps clear of the left and right lines.
        const QPoint onTopLine
            = preview->mapTo(modal, QPoint(page.left + int(30000 * scale), page.top + int(4572 * scale)));
        // Packs y into the high and x into the low 16 bits, as mouse messages do. The masks keep a
        // negative coordinate, such as the one used for the release, from spilling into the other
        // half.
        const auto send = [&](UINT nMessage, QPoint at, WPARAM flags) {
            dialog.WindowProc(
                nMessage, flags, LPARAM((UINT(at.y()) & 0xFFFF) << 16 | (UINT(at.x()) & 0xFFFF)));
        };
        send(WM_MOUSEMOVE, onTopLine, 0);
        EXPECT_EQ(dialog.GetDragState(), CPageTemplateSettings::kDragTop);
        EXPECT_EQ(preview->cursor().shape(), Qt::SizeVerCursor);
        send(WM_LBUTTONDOWN, onTopLine, MK_LBUTTON);
        EXPECT_TRUE(dialog.IsDraggingMargin());
        // Another 4572 units down from the line at 4572 gives 9144, again within a pixel.
        send(WM_MOUSEMOVE, onTopLine + QPoint(0, int(4572 * scale)), MK_LBUTTON);
        EXPECT_NEAR(dialog.m_pageTemplate.m_nTopMargin, 9144, 1.0 / scale + 1);
        // Released outside the preview: no line is picked any more and the arrow comes back.
        send(WM_LBUTTONUP, preview->mapTo(modal, QPoint(-5, -5)), 0);
        EXPECT_FALSE(dialog.IsDraggingMargin());
        EXPECT_EQ(dialog.GetDragState(), 0);
        EXPECT_EQ(preview->cursor().shape(), Qt::ArrowCursor);
        PressMarginsButton(modal, QDialogButtonBox::Cancel);
    });
}

// The key and the wheel act on the edit, yet step by the spin's tenth of a unit and write the
// result to the template.
TEST_F(PageMarginsTest, ArrowsAndTheWheelInALengthBoxStepIt)
{
    settings.SetDialogInt(48, 0);
    CPageTemplateSettings dialog;
    dialog.m_pageTemplate = LetterPortrait();
    QString before, afterUp, afterWheel;
    Run(dialog, [&](QWidget* modal) {
        auto* pEdit = modal->findChild<QLineEdit*>("lineEditLeftMargin");
        ASSERT_NE(pEdit, nullptr);
        before = pEdit->text();
        // From 0.5 to 0.6 inch: 0.6 * 9144 = 5486.4, kept as 5486.
        QTest::keyClick(pEdit, Qt::Key_Up);
        afterUp = pEdit->text();
        EXPECT_EQ(dialog.m_pageTemplate.m_nLeftMargin, 5486) << "the spin's 0.6 inch becomes the margin";
        const QPoint at(2, 2);
        // A delta of -120 is one wheel notch downwards, so it takes back the step the key made and
        // the text returns to its start.
        QWheelEvent wheel(at, pEdit->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pEdit, &wheel);
        afterWheel = pEdit->text();
        PressMarginsButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_NEAR(afterUp.toDouble(), before.toDouble() + 0.1, 1e-6) << "a step is a tenth of the unit";
    EXPECT_NEAR(afterWheel.toDouble(), before.toDouble(), 1e-6);
}

// Called on a dialog without a window. For the named papers the given 1000 by 2000 is ignored; a
// custom size keeps its two lengths and swaps them when needed, so 5000 by 3000 in portrait
// becomes 3000 by 5000.
TEST_F(PageMarginsTest, NormalizingTakesTheStandardSizeAndOrdersTheSidesByOrientation)
{
    struct Case
    {
        int kind, orientation, width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        { PAPER_LETTER, ORIENTATION_PORTRAIT, 1000, 2000, 77724, 100584 },
        { PAPER_A4, ORIENTATION_LANDSCAPE, 1000, 2000, 106920, 75600 },
        { PAPER_LEGAL, ORIENTATION_PORTRAIT, 1000, 2000, 77724, 128016 },
        { PAPER_CUSTOM, ORIENTATION_PORTRAIT, 5000, 3000, 3000, 5000 },
        { PAPER_CUSTOM, ORIENTATION_LANDSCAPE, 3000, 5000, 5000, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.orientation);
        CPageTemplateSettings dialog;
        dialog.m_pageTemplate.m_nPaperKind = c.kind;
        dialog.m_pageTemplate.m_nOrientation = c.orientation;
        dialog.m_pageTemplate.m_nWidth = c.width;
        dialog.m_pageTemplate.m_nHeight = c.height;
        dialog.NormalizePageSize();
        EXPECT_EQ(dialog.m_pageTemplate.m_nWidth, c.expectedWidth);
        EXPECT_EQ(dialog.m_pageTemplate.m_nHeight, c.expectedHeight);
    }
}

// A line that is merely picked is dropped when the mouse leaves the preview, but a drag goes on,
// so the user may move outside while holding the button.
TEST_F(PageMarginsTest, LeavingThePreviewDropsThePickedLineButNotADrag)
{
    CPageTemplateSettings dialog;
    dialog.m_pageTemplate = LetterPortrait();
    Run(dialog, [&](QWidget* modal) {
        QWidget* preview = modal->findChild<QWidget*>("framePagePreview");
        preview->resize(200, 260);
        CRect page;
        const double scale = CPagePreviewWnd::FitPage(
            CRect(0, 0, preview->width(), preview->height()), CSize(77724, 100584), &page);
        const QPoint onLeftLine(page.left + int(4572 * scale), page.top + int(50000 * scale));
        // Sent by hand and at once, since the test moves no real pointer out of the widget.
        const auto leave = [&] {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(preview, &event);
        };
        SendPreviewMouse(preview, QEvent::MouseMove, onLeftLine, Qt::NoButton);
        ASSERT_EQ(dialog.GetDragState(), CPageTemplateSettings::kDragLeft);
        leave();
        EXPECT_EQ(dialog.GetDragState(), 0);
        EXPECT_EQ(preview->cursor().shape(), Qt::ArrowCursor);

        // The leave before this cleared the picked line, so it has to be picked again before the
        // press.
        SendPreviewMouse(preview, QEvent::MouseMove, onLeftLine, Qt::NoButton);
        SendPreviewMouse(preview, QEvent::MouseButtonPress, onLeftLine, Qt::LeftButton);
        leave();
        EXPECT_TRUE(dialog.IsDraggingMargin());
        EXPECT_EQ(dialog.GetDragState(), CPageTemplateSettings::kDragLeft);
        // Dragged past the right line, the left margin stops at it.
        SendPreviewMouse(preview, QEvent::MouseMove, QPoint(page.right - 1, onLeftLine.y()), Qt::LeftButton);
        // The right line stands 4572 units from the right edge, so the left margin ends at 77724 -
        // 4572 = 73152, although the mouse is at the last pixel of the page.
        EXPECT_EQ(dialog.m_pageTemplate.m_nLeftMargin, 77724 - 4572);
        SendPreviewMouse(preview, QEvent::MouseButtonRelease, onLeftLine, Qt::NoButton);
        PressMarginsButton(modal, QDialogButtonBox::Cancel);
    });
}

} // namespace qm
