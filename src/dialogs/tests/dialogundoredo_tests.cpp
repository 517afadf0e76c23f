// The undo history popup driven by the pointer: moving down the list marks the rows down to the
// pointer, releasing the button hands the marked count to the owner.
#include "dialogs/dialogundoredo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <vector>

namespace qm {
namespace {

TEST(DialogUndoRedoTest, ThePointerMarksRowsDownToItAndTheReleaseUndoesThem)
{
    CDialogUndoRedo popup;
    int nApplied = 0;
    UINT nCommand = 0;
    popup.onApply = [&](UINT nId, int nGroups) {
        nCommand = nId;
        nApplied = nGroups;
    };
    popup.Fill({ "Insert note", "Delete rest", "Change clef", "Move tie" }, 57643);
    popup.PlaceUnder(CRect(100, 100, 140, 120), 4);
    QWidget* pViewport = popup.GetList()->viewport();
    const auto rowMiddle
        = [&](int nRow) { return popup.GetList()->visualItemRect(popup.GetList()->item(nRow)).center(); };

    QTest::mouseMove(pViewport, rowMiddle(2));
    EXPECT_EQ(popup.GetMarkedCount(), 3);
    EXPECT_EQ(popup.GetLabelText(), QStringLiteral("Undo 3 actions"));
    EXPECT_EQ(popup.GetList()->selectedItems().size(), 3);

    QTest::mouseMove(pViewport, rowMiddle(0));
    EXPECT_EQ(popup.GetMarkedCount(), 1);
    EXPECT_EQ(popup.GetLabelText(), QStringLiteral("Undo 1 action"));

    // Below the last row every row is marked; above the list none is.
    QTest::mouseMove(pViewport, QPoint(5, pViewport->height() - 2));
    EXPECT_EQ(popup.GetMarkedCount(), 4);
    QTest::mouseMove(&popup, QPoint(5, 0));
    EXPECT_EQ(popup.GetMarkedCount(), 0);
    EXPECT_TRUE(popup.GetLabelText().isEmpty());

    // A press keeps the marking; the release at the second row undoes two groups.
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, rowMiddle(1));
    EXPECT_EQ(nApplied, 0);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, rowMiddle(1));
    EXPECT_EQ(nCommand, 57643u);
    EXPECT_EQ(nApplied, 2);
    EXPECT_FALSE(popup.isVisible());
}

TEST(DialogUndoRedoTest, ThePopupGrowsARowPerGroupUpToItsLimitAndLeavingItUndoesNothing)
{
    CDialogUndoRedo popup;
    int nApplied = 0;
    popup.onApply = [&](UINT, int nGroups) { nApplied = nGroups; };
    std::vector<CString> names;
    for (int i = 0; i < 100; ++i)
        names.push_back(CString("Insert note"));
    popup.Fill(names, 57644);
    const int nRowHeight = popup.GetList()->sizeHintForRow(0);
    const CRect button(100, 100, 140, 120);
    struct Case
    {
        int nCount;
        int nRows;
    };
    for (const Case& c : { Case { 0, 1 }, Case { 5, 6 }, Case { 30, 31 }, Case { 100, 31 } }) {
        popup.PlaceUnder(button, c.nCount);
        EXPECT_EQ(popup.geometry(), QRect(100, 120, 200, nRowHeight * c.nRows + 19)) << c.nCount;
    }
    EXPECT_EQ(popup.GetLabelText(), QStringLiteral("Redo 1 action"));

    // Losing activation hides the popup without handing anything to the owner.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&popup, &deactivate);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(nApplied, 0);
}

} // namespace
} // namespace qm
