/*
 * Builds a fixed header above a scrolling grid and keeps the two aligned although they belong to
 * separate layouts. A strip is a row of cells in m_pGrid, counted by m_nRowCount, which the
 * scrolled content reads through a pointer whenever it paints or sizes itself. InsertRow opens an
 * empty row, AddCellWidget then fills it, and RemoveAllRows empties the grid for a new build.
 * Widths travel both ways: SetColumnWidths gives the grid minimums taken from the header, and
 * SyncHeaderWidths fixes the header to the laid-out cells on show and resize.
 */
#include "shell/midiconsolechannelswidget.h"

#include "framework/controls/imagestylesheets.h"
#include "framework/windows/widgethelpers.h"
#include "resources/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr int kHeaderButtonImage = 647970;

QFrame* MakeLine(const char* pName, QWidget* pParent)
{
    auto* pLine = new QFrame(pParent);
    pLine->setObjectName(QString::fromLatin1(pName));
    pLine->setStyleSheet(QStringLiteral("color: grey;"));
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Plain);
    pLine->setLineWidth(2);
    return pLine;
}

QLabel* MakeHeaderLabel(const char* pName, const char* pText, QWidget* pParent)
{
    auto* pLabel = new QLabel(QString::fromUtf8(pText), pParent);
    pLabel->setObjectName(QString::fromLatin1(pName));
    pLabel->setAlignment(Qt::AlignCenter);
    return pLabel;
}

} // namespace

QMQtMidiConsoleChannelsScrollAreaWidget::QMQtMidiConsoleChannelsScrollAreaWidget(QWidget* pParent)
    : QWidget(pParent)
    , m_evenColor(Qt::white)
    , m_oddColor(236, 236, 236)
{
    // The colours are read once, at construction; without a current theme the white and light grey
    // above stand.
    if (CTheme* pTheme = GetCurrentTheme()) {
        m_evenColor = pTheme->GetColor(RowColor);
        m_oddColor = pTheme->GetColor(AlternateRowColor);
    }
}

QSize QMQtMidiConsoleChannelsScrollAreaWidget::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    // With no rows the content asks for no height, whatever its layout suggests. Until SetRowCount
    // has been called the pointer is null and the layout's hint is kept.
    if (m_pRowCount && *m_pRowCount == 0)
        size.setHeight(0);
    return size;
}

void QMQtMidiConsoleChannelsScrollAreaWidget::paintEvent(QPaintEvent* pEvent)
{
    auto* pGrid = qobject_cast<QGridLayout*>(layout());
    if (pGrid && m_pRowCount) {
        QPainter painter(this);
        // Half the spacing goes to each side of a cell, in whole pixels: the spacing of 3 set in
        // BuildForm gives 3 / 2 = 1, so a cell's rectangle grows by 1 on all four sides.
        const int dx = pGrid->horizontalSpacing() / 2;
        const int dy = pGrid->verticalSpacing() / 2;
        for (int row = 0; row < *m_pRowCount; ++row) {
            const QColor& color = row % 2 ? m_oddColor : m_evenColor;
            for (int column = 0; column < QMQtMidiConsoleChannelsWidget::kColumnCount; ++column)
                painter.fillRect(pGrid->cellRect(row, column).adjusted(-dx, -dy, dx, dy), color);
        }
    }
    QWidget::paintEvent(pEvent);
}

QMQtMidiConsoleChannelsWidget::QMQtMidiConsoleChannelsWidget(QWidget* pParent, Qt::WindowFlags flags)
    : QWidget(pParent, flags)
{
    BuildForm();
    int images[4] = {};
    if (CTheme* pTheme = GetCurrentTheme())
        for (int state = 0; state < 4; ++state)
            images[state] = int(pTheme->GetIconId(kHeaderButtonImage, state, 0, false));
    // Normal, pressed, hover and disabled are the theme's states 0, 2, 1 and 3.
    const QString sheet = ToolButtonStyleSheet(images[0], images[2], images[1], images[3]);
    for (QToolButton* pButton : { m_pPartNameButton, m_pPortButton, m_pLockButton })
        pButton->setStyleSheet(sheet);
    // Runs before the part name button is hidden, so the minimum width of column 2 still includes
    // the button and its spacing; after the hide it would come out narrower.
    SetColumnWidths(true);
    m_pPartNameButton->hide();
    // The content keeps this address, not a copy, so it sees each later change of the count
    // without another call.
    m_pContent->SetRowCount(&m_nRowCount);
}

void QMQtMidiConsoleChannelsWidget::BuildForm()
{
    setObjectName(QStringLiteral("QMQtMidiConsoleChannelsWidget"));
    resize(812, 135);
    setWindowTitle(QStringLiteral("Form"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setObjectName(QStringLiteral("verticalLayout"));
    pLayout->setSpacing(0);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(MakeLine("frame_4", this));

    auto* pHeader = new QWidget(this);
    pHeader->setObjectName(QStringLiteral("widgetHeader"));
    auto* pHeaderLayout = new QHBoxLayout(pHeader);
    pHeaderLayout->setObjectName(QStringLiteral("headerLayout"));
    pHeaderLayout->setSpacing(0);
    pHeaderLayout->setContentsMargins(0, 0, 0, 0);
    // A frame holding a title and a tool button.
    auto makeButtonFrame = [pHeader](const char* pFrame, const char* pLabel, const char* pText,
                               const char* pButton, int nSpacing, QToolButton*& rpButton) {
        auto* pBox = new QFrame(pHeader);
        pBox->setObjectName(QString::fromLatin1(pFrame));
        auto* pBoxLayout = new QHBoxLayout(pBox);
        pBoxLayout->setSpacing(nSpacing);
        pBoxLayout->setContentsMargins(0, 0, 0, 0);
        pBoxLayout->addWidget(MakeHeaderLabel(pLabel, pText, pBox));
        rpButton = new QToolButton(pBox);
        rpButton->setObjectName(QString::fromLatin1(pButton));
        rpButton->setMinimumSize(26, 18);
        pBoxLayout->addWidget(rpButton);
        return pBox;
    };
    // The index in m_headers is also the grid column, so this order, kLockColumn and the cells
    // placed by callers must agree. makeButtonFrame returns the frame for the header and hands out
    // its button through the last argument.
    m_headers[0] = MakeHeaderLabel("labelTrack", "Track", pHeader);
    m_headers[1] = MakeHeaderLabel("labelVoice", "Voice", pHeader);
    m_headers[2]
        = makeButtonFrame("framePartName", "labelPartName", "Part Name", "btnPartName", 3, m_pPartNameButton);
    m_headers[3] = m_pChannelLabel = MakeHeaderLabel("labelChannel", "Chan.", pHeader);
    m_headers[4] = makeButtonFrame("framePort", "labelPort", "Port", "btnPort", 2, m_pPortButton);
    m_headers[5] = makeButtonFrame("frameLock", "labelLock", "Lock", "btnLock", 2, m_pLockButton);
    m_headers[6] = MakeHeaderLabel("labelInstrument", "Instrument", pHeader);
    m_headers[7] = m_pMuteLabel = MakeHeaderLabel("labelMute", "Mute", pHeader);
    m_headers[8] = MakeHeaderLabel("labelSolo", "Solo", pHeader);
    m_headers[9] = MakeHeaderLabel("labelVolume", "Volume", pHeader);
    m_headers[10] = MakeHeaderLabel("labelPan", "Balance", pHeader);
    m_headers[11] = MakeHeaderLabel("labelTransposition", "Transp.", pHeader);
    for (QWidget* pColumn : m_headers)
        pHeaderLayout->addWidget(pColumn);
    m_pLockButton->setCheckable(true);
    pLayout->addWidget(pHeader);
    pLayout->addWidget(MakeLine("frame_3", this));

    m_pScrollArea = new QMQtAutoSizeScrollArea(this, 0);
    m_pScrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_pScrollArea->setWidgetResizable(true);
    // Created without a parent; setWidget below passes ownership to the scroll area.
    m_pContent = new QMQtMidiConsoleChannelsScrollAreaWidget();
    m_pContent->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_pContent->setGeometry(0, 0, 797, 83);
    m_pGrid = new QGridLayout(m_pContent);
    m_pGrid->setObjectName(QStringLiteral("scrollLayout"));
    m_pGrid->setSpacing(3);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    // Takes the height left under the strips so that they stay at the top. InsertRow and
    // RemoveAllRows move this one item and never delete it.
    m_pSpacer = new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pGrid->addItem(m_pSpacer, 0, 0);
    m_pScrollArea->setWidget(m_pContent);
    pLayout->addWidget(m_pScrollArea);
}

// Shifts the rows from nIndex on down by one, last row first, so that each lands in a vacated row.
// With 3 rows and nIndex 1, row 2 goes to 3 and row 1 to 2, leaving row 1 empty; with nIndex 3
// nothing moves.
void QMQtMidiConsoleChannelsWidget::InsertRow(int nIndex)
{
    if (nIndex < 0 || nIndex > m_nRowCount)
        return;
    // The spacer sits in column 0 of row m_nRowCount, just where the last strip is about to go, so
    // it has to leave first.
    m_pGrid->removeItem(m_pSpacer);
    for (int row = m_nRowCount - 1; row >= nIndex; --row) {
        for (int column = 0; column < kColumnCount; ++column) {
            QLayoutItem* pItem = m_pGrid->itemAtPosition(row, column);
            if (!pItem)
                continue;
            // addItem sets the alignment anew, so the old one is read and passed along. removeItem
            // only detaches the item; its widget lives on.
            const Qt::Alignment alignment = pItem->alignment();
            m_pGrid->removeItem(pItem);
            m_pGrid->addItem(pItem, row + 1, column, 1, 1, alignment);
        }
    }
    // Minimum heights belong to row numbers, not to the moved items, so only the newly used last
    // row needs one: growing from 3 rows to 4 sets row 3.
    m_pGrid->setRowMinimumHeight(m_nRowCount, kRowHeight);
    ++m_nRowCount;
    m_pGrid->addItem(m_pSpacer, m_nRowCount, 0);
}

void QMQtMidiConsoleChannelsWidget::AddCellWidget(
    QWidget* pWidget, int nRow, int nColumn, Qt::Alignment alignment)
{
    // A refused widget is neither reparented nor deleted and stays with the caller. Use each cell
    // once, since InsertRow moves a single item per cell.
    if (!pWidget || nRow < 0 || nRow >= m_nRowCount || nColumn < 0 || nColumn >= kColumnCount)
        return;
    m_pGrid->addWidget(pWidget, nRow, nColumn, alignment);
}

void QMQtMidiConsoleChannelsWidget::RemoveAllRows()
{
    // Runs backwards because takeAt shifts the later indices down.
    for (int i = m_pGrid->count() - 1; i >= 0; --i) {
        QLayoutItem* pItem = m_pGrid->itemAt(i);
        if (pItem == m_pSpacer)
            continue;
        // The item leaves the layout before its widget is destroyed, and the widget goes before
        // the item that points to it. Deletion is immediate, so pointers to cell widgets kept
        // elsewhere dangle afterwards.
        m_pGrid->takeAt(i);
        delete pItem->widget();
        delete pItem;
    }
    m_pGrid->removeItem(m_pSpacer);
    // The grid keeps the minimum heights of rows it once used, which would leave blank space under
    // an empty table.
    for (int row = 0; row <= m_nRowCount; ++row)
        m_pGrid->setRowMinimumHeight(row, 0);
    m_nRowCount = 0;
    m_pGrid->addItem(m_pSpacer, 0, 0);
}

void QMQtMidiConsoleChannelsWidget::SetColumnWidths(bool bWithLockColumn)
{
    for (int column = 0; column < kColumnCount; ++column)
        m_pGrid->setColumnMinimumWidth(column, m_headers[column]->sizeHint().width());
    // Overrides the minimum the loop has just set for this column, using the header's present
    // width instead of its size hint.
    m_pGrid->setColumnMinimumWidth(kLockColumn, bWithLockColumn ? m_headers[kLockColumn]->width() : 0);
}

void QMQtMidiConsoleChannelsWidget::SyncHeaderWidths()
{
    if (m_nRowCount == 0)
        return;
    // An empty cell in row 0 leaves its header as it is. InsertRow and AddCellWidget do not call
    // this, so the header follows new cells at the next show, resize or direct call.
    for (int column = 0; column < kColumnCount; ++column) {
        QLayoutItem* pItem = m_pGrid->itemAtPosition(0, column);
        if (pItem && pItem->widget())
            m_headers[column]->setFixedWidth(pItem->widget()->width());
    }
}

void QMQtMidiConsoleChannelsWidget::UpdateScrollGeometry()
{
    m_pScrollArea->updateGeometry();
}

void QMQtMidiConsoleChannelsWidget::ShowLockColumn(bool bShow)
{
    // Changes the header and the column minimum, not the cells: a visible control in column 5
    // still holds the column open at its own minimum width.
    m_headers[kLockColumn]->setVisible(bShow);
    SetColumnWidths(bShow);
}

void QMQtMidiConsoleChannelsWidget::resizeEvent(QResizeEvent* pEvent)
{
    SyncHeaderWidths();
    QWidget::resizeEvent(pEvent);
}

void QMQtMidiConsoleChannelsWidget::showEvent(QShowEvent* pEvent)
{
    SyncHeaderWidths();
    QWidget::showEvent(pEvent);
}

} // namespace qm
