/*
 * Tests of system colours, the work area and message boxes. The first two are plain queries
 * compared with fixed values or with Qt's own screen data. The message box tests need more care,
 * because MessageBox blocks until it is answered: a ModalCloser is set up beforehand, and its
 * callback inspects the box and presses a button while the call is still running. What the
 * callback saw is copied to local variables and compared after the call returns.
 */
#include "framework/winapi/sysinfo.h"
#include "framework/windows/messagebox.h"

#include "framework/core/globals.h"
#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace qm {
namespace {

// The colours come from a fixed table and not from the desktop theme. Indexes without an entry
// give 0, including negative ones and ones far beyond the end, so the lookup must not index an
// array unchecked.
TEST(WinSystemTest, SysColorsAreFixed)
{
    const struct
    {
        int index;
        COLORREF colour;
    } cases[] = {
        { 5, 0xFFFFFF },
        { 12, 0xEBEBEB },
        { 13, 0x96C6FB },
        { 15, 0xEFEFEF },
        { 16, 0xDCDCDC },
        { 17, 0xC0C0C0 },
        { 18, 0x00FF7F },
        { 22, 0xE1E1E1 },
        { 0, 0 },
        { 4, 0 },
        { 14, 0 },
        { 23, 0 },
        { -1, 0 },
        { 1000, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
}

// The right and bottom edges are exclusive, as usual for RECT. They are therefore computed as x
// plus width and y plus height: with x 0 and width 1440 the right edge is 1440, whereas
// QRect::right() would give 1439.
TEST(WinSystemTest, WorkAreaIsTheFirstScreensAvailableGeometry)
{
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    const QRect available = QGuiApplication::screens().first()->availableGeometry();
    ASSERT_FALSE(available.isEmpty());

    RECT area { -9, -9, -9, -9 };
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), TRUE);
    EXPECT_EQ(area.left, available.x());
    EXPECT_EQ(area.top, available.y());
    EXPECT_EQ(area.right, available.x() + available.width());
    EXPECT_EQ(area.bottom, available.y() + available.height());

    // Three refused requests share this rectangle: a null target, a non-zero last argument and an
    // action other than the work area. The marker -9 shows that refusal leaves the caller's data
    // alone.
    RECT untouched { -9, -9, -9, -9 };
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0), FALSE);
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &untouched, 1), FALSE);
    EXPECT_EQ(SystemParametersInfoA(47, 0, &untouched, 0), FALSE);
    EXPECT_EQ(untouched.left, -9);
}

// In the type, the low hex digit selects the buttons and the next one the icon. For example, 0x24
// splits into 4 for Yes and No and 2 for the question icon, and 0x31 into 1 for Ok and Cancel and
// 3 for the warning icon. In 0x5F neither digit is known, so the box falls back to a lone Ok
// button without an icon.
TEST(WinSystemTest, MessageBoxShowsTheTypeAndAnswersThePressedButton)
{
    using SB = QMessageBox::StandardButton;
    const struct
    {
        UINT type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        SB press; // NoButton: the box is rejected without a button
        int result;
    } cases[] = {
        { 0x24, QMessageBox::Question, SB::Yes | SB::No, SB::Yes, IDYES },
        { 0x24, QMessageBox::Question, SB::Yes | SB::No, SB::No, IDNO },
        { 0x24, QMessageBox::Question, SB::Yes | SB::No, SB::NoButton, 0 },
        { 0x10, QMessageBox::Critical, SB::Ok, SB::Ok, IDOK },
        { 0x31, QMessageBox::Warning, SB::Ok | SB::Cancel, SB::Cancel, IDCANCEL },
        { 0x42, QMessageBox::Information, SB::Abort | SB::Retry | SB::Ignore, SB::Ignore, IDIGNORE },
        { 0x02, QMessageBox::NoIcon, SB::Abort | SB::Retry | SB::Ignore, SB::Abort, IDABORT },
        { 0x03, QMessageBox::NoIcon, SB::Yes | SB::No | SB::Cancel, SB::Cancel, IDCANCEL },
        { 0x05, QMessageBox::NoIcon, SB::Retry | SB::Cancel, SB::Retry, IDRETRY },
        { 0x5F, QMessageBox::NoIcon, SB::Ok, SB::Ok, IDOK }, // unknown bits
    };
    QWidget parent;
    parent.show();
    for (const auto& c : cases) {
        // These are reset for each case, so values seen in an earlier round cannot satisfy a later
        // one.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* seenParent = nullptr;
        // Must exist before MessageBox is called, as no statement after that call runs until the
        // box is closed. The assertion inside leaves only the callback, not the test.
        test::ModalCloser closer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            buttons = box->standardButtons();
            modality = box->windowModality();
            seenParent = box->parentWidget();
            // Closing the box without a button has to yield 0, not the code of one of the offered
            // buttons.
            if (c.press == SB::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
        });
        // The non-ASCII characters check that both narrow strings are read as UTF-8 on their way
        // to Qt.
        EXPECT_EQ(MessageBox(&parent, "Überschreiben?", "Quavermont – Datei", c.type), c.result) << c.type;
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(closer.seenTitle(), QStringLiteral("Quavermont – Datei"));
        EXPECT_EQ(closer.seenText(), QStringLiteral("Überschreiben?"));
        EXPECT_EQ(icon, c.icon) << c.type;
        EXPECT_EQ(buttons, c.buttons) << c.type;
        EXPECT_EQ(modality, Qt::WindowModal);
        EXPECT_EQ(seenParent, &parent);
    }
}

// A box asked for over a dialog that was closed and awaits deletion stands on the dialog's shown
// ancestor, or on nothing: it outlives the dialog and gets its answer.
TEST(WinSystemTest, MessageBoxOverAClosedDialogStillGetsItsAnswer)
{
    QWidget top;
    top.show();
    // With top as owner the box should move up to it; without an owner it should have no parent at
    // all.
    for (QWidget* pOwner : { &top, static_cast<QWidget*>(nullptr) }) {
        auto* pDialog = new QDialog(pOwner);
        pDialog->show();
        pDialog->hide();
        // This only queues the deletion, so pDialog is still a valid pointer when MessageBox
        // receives it.
        pDialog->deleteLater();
        // Starts as the wrong answer for the round without an owner, so that a null found later
        // must come from the callback.
        QWidget* seenParent = &top;
        test::ModalCloser closer([&](QWidget* modal) {
            seenParent = modal->parentWidget();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        EXPECT_EQ(MessageBox(pDialog, "Keep?", "Quavermont", MB_YESNO), IDYES);
        EXPECT_EQ(seenParent, pOwner);
    }
}

} // namespace
} // namespace qm
