// The undo history popup driven by the pointer: moving down the list marks the rows down to the
// pointer and counts them in the label; without a document a click undoes nothing.
#include "dialogs/dialogundoredo.h"

#include "framework/windows/wndmessagemap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>

namespace qm {
namespace {

struct UndoRedoPopup
{
    CDialogUndoRedo popup;

    UndoRedoPopup(std::initializer_list<const char*> names, UINT nCommandId)
    {
        EXPECT_TRUE(popup.Create(CDialogUndoRedo::IDD));
        for (const char* pName : names)
            popup.GetList().AddString(pName);
        popup.SetCommand(nCommandId);
    }
    QWidget* Window() const { return popup.GetSafeHwnd(); }
    QListWidget* List() { return popup.GetList().GetListWidget(); }
    QPoint RowMiddle(int nRow) { return List()->visualItemRect(List()->item(nRow)).center(); }
    int Marked() { return popup.GetList().GetSelCount(); }
};

TEST(DialogUndoRedoTest, IsAPopupOfTheHistoryTemplateWithItsHandlersInTheMap)
{
    UndoRedoPopup f({ "Insert note" }, 57643);
    ASSERT_NE(f.Window(), nullptr);
    EXPECT_EQ(f.Window()->windowType(), Qt::Popup);
    EXPECT_TRUE(f.Window()->hasMouseTracking());
    EXPECT_FALSE(f.Window()->isVisible()) << "built hidden";
    EXPECT_EQ(f.popup.GetDlgItem(CDialogUndoRedo::IDC_LIST)->GetSafeHwnd(), f.List());
    EXPECT_NE(f.popup.GetDlgItem(CDialogUndoRedo::IDC_LABEL), nullptr);
    const MessageMapEntry* pEntries = CDialogUndoRedo::GetThisMessageMap()->lpEntries;
    for (UINT nMessage : { UINT(WM_ACTIVATE), UINT(WM_MOUSEMOVE) })
        EXPECT_NE(AfxFindMessageEntry(pEntries, nMessage, 0, 0), nullptr) << nMessage;
    EXPECT_NE(AfxFindMessageEntry(pEntries, WM_COMMAND, LBN_SELCHANGE, CDialogUndoRedo::IDC_LIST), nullptr);
}

TEST(DialogUndoRedoTest, ThePointerMarksRowsDownToItAndWithoutADocumentAClickUndoesNothing)
{
    UndoRedoPopup f({ "Insert note", "Delete rest", "Change clef", "Move tie" }, 57643);
    f.popup.PlaceUnder(CRect(100, 100, 140, 120), 4);
    ASSERT_TRUE(f.Window()->isVisible());
    QWidget* pViewport = f.List()->viewport();

    struct Case
    {
        QPoint point;
        int nMarked;
        const char* pszLabel;
    };
    const Case cases[] = {
        { f.RowMiddle(2), 3, "Undo 3 actions" },
        { f.RowMiddle(0), 1, "Undo 1 action" },
        // Below the last row every row is marked.
        { QPoint(5, pViewport->height() - 2), 4, "Undo 4 actions" },
    };
    for (const Case& c : cases) {
        QTest::mouseMove(pViewport, c.point);
        EXPECT_EQ(f.Marked(), c.nMarked) << c.pszLabel;
        EXPECT_EQ(f.popup.GetLabelText(), QString::fromLatin1(c.pszLabel));
    }
    // The popup holds the pointer: above the list nothing is marked and the label is empty.
    QTest::mouseMove(f.Window(), QPoint(5, 0));
    EXPECT_EQ(f.Marked(), 0);
    EXPECT_TRUE(f.popup.GetLabelText().isEmpty());

    // No owner, so no active document: the release at the second row leaves the popup open.
    QTest::mouseMove(pViewport, f.RowMiddle(1));
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, f.RowMiddle(1));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, f.RowMiddle(1));
    EXPECT_EQ(f.Marked(), 2);
    EXPECT_TRUE(f.Window()->isVisible());
}

TEST(DialogUndoRedoTest, ThePopupGrowsARowPerGroupUpToItsLimitAndLeavingItEndsIt)
{
    UndoRedoPopup f({}, 57644);
    for (int i = 0; i < 100; ++i)
        f.popup.GetList().AddString("Insert note");
    const int nRowHeight = f.List()->sizeHintForRow(0);
    const CRect button(100, 100, 140, 120);
    struct Case
    {
        int nCount;
        int nRows;
    };
    for (const Case& c : { Case { 0, 1 }, Case { 5, 6 }, Case { 30, 31 }, Case { 100, 31 } }) {
        f.popup.PlaceUnder(button, c.nCount);
        EXPECT_EQ(f.Window()->geometry(), QRect(100, 120, 200, nRowHeight * c.nRows + 19)) << c.nCount;
    }
    EXPECT_EQ(f.popup.GetLabelText(), QStringLiteral("Redo 1 action"));

    // Losing activation ends the popup with 2.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.Window(), &deactivate);
    EXPECT_FALSE(f.Window()->isVisible());
    EXPECT_EQ(qobject_cast<QDialog*>(f.Window())->result(), 2);
}

} // namespace
} // namespace qm
