// QMQtMidiConsoleChannelsWidget: the MIDI console's table of channel strips, a header of twelve
// column titles over a vertically scrolling grid with one row of controls per strip. The console
// creates each row's controls and places them here; the widget keeps the header as wide as the
// grid's columns and paints the rows in alternating colours.
#pragma once

#include <QColor>
#include <QWidget>

class QFrame;
class QGridLayout;
class QLabel;
class QSpacerItem;
class QToolButton;

namespace qm {

class QMQtAutoSizeScrollArea;

// The scroll area's content: paints every cell of a row, spacing included, in the row's colour.
class QMQtMidiConsoleChannelsScrollAreaWidget : public QWidget
{
public:
    explicit QMQtMidiConsoleChannelsScrollAreaWidget(QWidget* pParent = nullptr);

    void SetRowCount(const int* pRowCount) { m_pRowCount = pRowCount; }
    QColor GetRowColor(bool bOdd) const { return bOdd ? m_oddColor : m_evenColor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    const int* m_pRowCount = nullptr;
    QColor m_evenColor;
    QColor m_oddColor;
};

class QMQtMidiConsoleChannelsWidget : public QWidget
{
public:
    static constexpr int kColumnCount = 12;
    static constexpr int kLockColumn = 5;
    static constexpr int kRowHeight = 37;

    explicit QMQtMidiConsoleChannelsWidget(QWidget* pParent = nullptr, Qt::WindowFlags flags = {});

    // Room for an empty row at nIndex (0 to the row count); other indices are ignored.
    void InsertRow(int nIndex);
    // Places a widget in a cell of an existing row and a column up to 11; otherwise nothing.
    void AddCellWidget(QWidget* pWidget, int nRow, int nColumn, Qt::Alignment alignment = {});
    // Deletes every cell widget; no rows remain.
    void RemoveAllRows();
    // Each grid column at least as wide as its header; the lock column 0 wide unless asked for.
    void SetColumnWidths(bool bWithLockColumn);
    // The header widgets take the widths of the first row's cells.
    void SyncHeaderWidths();
    void UpdateScrollGeometry();
    // Shows or drops the lock column (header frame and grid width).
    void ShowLockColumn(bool bShow);

    int GetRowCount() const { return m_nRowCount; }
    QGridLayout* GetGrid() const { return m_pGrid; }
    QWidget* GetHeaderWidget(int nColumn) const { return m_headers[nColumn]; }
    QMQtMidiConsoleChannelsScrollAreaWidget* GetScrollContent() const { return m_pContent; }
    QLabel* GetChannelLabel() const { return m_pChannelLabel; }
    QLabel* GetMuteLabel() const { return m_pMuteLabel; }
    QToolButton* GetLockButton() const { return m_pLockButton; }
    QToolButton* GetPortButton() const { return m_pPortButton; }
    QWidget* GetLockFrame() const { return m_headers[kLockColumn]; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void BuildForm();

    int m_nRowCount = 0;
    QWidget* m_headers[kColumnCount] = {};
    QGridLayout* m_pGrid = nullptr;
    QSpacerItem* m_pSpacer = nullptr;
    QMQtAutoSizeScrollArea* m_pScrollArea = nullptr;
    QMQtMidiConsoleChannelsScrollAreaWidget* m_pContent = nullptr;
    QLabel* m_pChannelLabel = nullptr;
    QLabel* m_pMuteLabel = nullptr;
    QToolButton* m_pLockButton = nullptr;
    QToolButton* m_pPortButton = nullptr;
    QToolButton* m_pPartNameButton = nullptr;
};

} // namespace qm
