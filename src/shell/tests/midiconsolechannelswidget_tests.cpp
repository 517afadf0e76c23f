// The console's channel grid: inserting and clearing rows, refused cells, the header following the
// first row, and the alternating row colours painted across the cell spacing.
#include "shell/midiconsolechannelswidget.h"

#include "framework/controls/imagestylesheets.h"
#include "resources/resourcepathtables.h"
#include "resources/theme.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayoutItem>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

// An empty grid position and an item whose widget is not a QLabel both come back as null, so one
// null check stands for "no cell here".
QLabel* Cell(QMQtMidiConsoleChannelsWidget& widget, int row, int column)
{
    QLayoutItem* pItem = widget.GetGrid()->itemAtPosition(row, column);
    return pItem ? qobject_cast<QLabel*>(pItem->widget()) : nullptr;
}

// On an empty widget each insert index equals the row count so far, so the rows are appended. The
// text keeps the place a cell was made for: row 2, column 11 reads "2.11" and can still be
// recognised after a shift.
void AddRows(QMQtMidiConsoleChannelsWidget& widget, int nRows)
{
    for (int row = 0; row < nRows; ++row) {
        widget.InsertRow(row);
        for (int column = 0; column < QMQtMidiConsoleChannelsWidget::kColumnCount; ++column)
            widget.AddCellWidget(new QLabel(QString("%1.%2").arg(row).arg(column)), row, column);
    }
}

TEST(MidiConsoleChannelsWidgetTest, InsertingAtTheTopMovesEveryRowDown)
{
    QMQtMidiConsoleChannelsWidget widget;
    EXPECT_EQ(widget.GetScrollContent()->sizeHint().height(), 0);
    AddRows(widget, 3);
    widget.InsertRow(0);
    EXPECT_EQ(widget.GetRowCount(), 4);
    for (int column = 0; column < QMQtMidiConsoleChannelsWidget::kColumnCount; ++column)
        EXPECT_EQ(Cell(widget, 0, column), nullptr);
    // Asserted, not just expected, because the text checks below dereference cells of these rows.
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(Cell(widget, row + 1, 4)) << row;
    EXPECT_EQ(Cell(widget, 1, 4)->text(), "0.4");
    EXPECT_EQ(Cell(widget, 3, 11)->text(), "2.11");
    // The inserted row has no cells, yet it must have the same minimum height as the filled ones.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(widget.GetGrid()->rowMinimumHeight(row), QMQtMidiConsoleChannelsWidget::kRowHeight) << row;
    EXPECT_GT(widget.GetScrollContent()->sizeHint().height(), 0);

    // Outside the rows and columns: refused; an index beyond the rows is ignored.
    auto pStray = std::make_unique<QLabel>("stray");
    // Both positions are the first ones past the end: the columns run from 0 to 11, and after the
    // insert the rows run from 0 to 3.
    widget.AddCellWidget(pStray.get(), 0, 12);
    widget.AddCellWidget(pStray.get(), 4, 0);
    widget.InsertRow(9);
    EXPECT_EQ(widget.GetRowCount(), 4);
    // A refused widget gets no parent, so ownership stays with the caller's unique_ptr.
    EXPECT_EQ(pStray->parentWidget(), nullptr);

    widget.RemoveAllRows();
    EXPECT_EQ(widget.GetRowCount(), 0);
    EXPECT_EQ(Cell(widget, 1, 4), nullptr);
    EXPECT_EQ(widget.GetScrollContent()->sizeHint().height(), 0);
}

TEST(MidiConsoleChannelsWidgetTest, HeaderButtonsShowTheThemesSettingsButton)
{
    CLightTheme light;
    CDarkTheme dark;
    const struct
    {
        CTheme* pTheme;
        int nNormal, nHover, nPressed, nDisabled;
    } cases[] = {
        { &light, 64258, 64260, 64259, 64261 },
        { &dark, 647933, 647936, 647934, 647935 },
    };
    // The two themes are locals, so the previous pointer is kept and put back before they go out
    // of scope.
    CTheme* pPrevious = GetCurrentTheme();
    for (const auto& c : cases) {
        // Set before the widget is built, because the sheet is read straight after construction.
        SetCurrentTheme(c.pTheme);
        QMQtMidiConsoleChannelsWidget widget;
        const QString sheet = widget.GetLockButton()->styleSheet();
        EXPECT_EQ(widget.GetPortButton()->styleSheet(), sheet);
        auto* pPartName = widget.findChild<QToolButton*>(QStringLiteral("btnPartName"));
        ASSERT_NE(pPartName, nullptr);
        EXPECT_EQ(pPartName->styleSheet(), sheet);
        // The arguments run normal, pressed, hover, disabled, unlike the columns of the table: the
        // light theme passes 64258, 64259, 64260, 64261.
        EXPECT_EQ(sheet, ToolButtonStyleSheet(c.nNormal, c.nPressed, c.nHover, c.nDisabled));
        for (int nImage : { c.nNormal, c.nHover, c.nPressed, c.nDisabled }) {
            // A null path would turn into an empty string, which any sheet contains, and the check
            // below would pass for nothing.
            ASSERT_TRUE(GetImagePath(nImage)) << nImage;
            EXPECT_TRUE(sheet.contains(QString::fromUtf8(GetImagePath(nImage)))) << nImage;
        }
        EXPECT_TRUE(sheet.contains(":hover")) << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(":disabled")) << sheet.toStdString();
    }
    SetCurrentTheme(pPrevious);
}

TEST(MidiConsoleChannelsWidgetTest, HeaderFollowsTheFirstRowOnlyWhenThereAreRows)
{
    QMQtMidiConsoleChannelsWidget widget;
    widget.resize(900, 200);
    widget.show();
    // Without rows no header width is fixed.
    widget.resize(950, 200);
    widget.SyncHeaderWidths();
    // QWIDGETSIZE_MAX is Qt's default maximum, so finding it shows that no fixed width was set.
    EXPECT_EQ(widget.GetHeaderWidget(0)->maximumWidth(), QWIDGETSIZE_MAX);

    AddRows(widget, 1);
    auto* pWide = new QLabel("a rather wide cell of the first column");
    // Taking the label out of the layout frees the position but does not delete the label; it
    // stays a child of its parent widget.
    widget.GetGrid()->removeWidget(Cell(widget, 0, 0));
    widget.AddCellWidget(pWide, 0, 0);
    // The layout would otherwise wait for the event loop, and the new cell would not yet have its
    // final width when the header copies it.
    widget.GetGrid()->activate();
    widget.SyncHeaderWidths();
    EXPECT_EQ(widget.GetHeaderWidget(0)->width(), pWide->width());

    // Without its lock column the grid keeps no width for it.
    widget.ShowLockColumn(false);
    EXPECT_EQ(widget.GetGrid()->columnMinimumWidth(QMQtMidiConsoleChannelsWidget::kLockColumn), 0);
    EXPECT_FALSE(widget.GetLockFrame()->isVisible());
}

TEST(MidiConsoleChannelsWidgetTest, RowsArePaintedInAlternatingColoursAcrossTheSpacing)
{
    QMQtMidiConsoleChannelsWidget widget;
    widget.resize(900, 250);
    AddRows(widget, 2);
    widget.show();
    QMQtMidiConsoleChannelsScrollAreaWidget* pContent = widget.GetScrollContent();
    pContent->layout()->activate();
    QImage image(pContent->size(), QImage::Format_RGB32);
    // Magenta marks spots that nothing paints, so a gap between two cells would show up.
    image.fill(Qt::magenta);
    pContent->render(&image);
    QGridLayout* pGrid = widget.GetGrid();
    for (int row = 0; row < 2; ++row) {
        const QRect cell = pGrid->cellRect(row, 1);
        const QColor expected = pContent->GetRowColor(row % 2 == 1);
        // Inside the cell's left edge and in the spacing just right of it.
        EXPECT_EQ(image.pixelColor(cell.left(), cell.top() + 1), expected) << row;
        // QRect::right() is the last pixel inside the cell, so one more is the first pixel of the
        // spacing.
        EXPECT_EQ(image.pixelColor(cell.right() + 1, cell.center().y()), expected) << row;
    }
    // With equal colours the checks above could not tell the rows apart.
    EXPECT_NE(pContent->GetRowColor(false), pContent->GetRowColor(true));
    if (CTheme* pTheme = GetCurrentTheme()) {
        EXPECT_EQ(pContent->GetRowColor(false), pTheme->GetColor(RowColor));
        EXPECT_EQ(pContent->GetRowColor(true), pTheme->GetColor(AlternateRowColor));
    }
}

} // namespace
} // namespace qm
