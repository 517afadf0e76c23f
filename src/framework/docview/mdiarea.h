// QMQtMdiArea: the MDI area of the main window, with next/previous-window shortcuts, a tabbed mode
// and four arrangement modes kept in the program's hidden settings (8350 tabbed, 8376 mode) and
// applied again whenever a document window is added. QMQtMdiWidget: the content widget of every
// document window. Splitter helpers for two-pane splitters.
#pragma once

#include "framework/core/wintypes.h"

#include <QMdiArea>
#include <QWidget>

class QSplitter;

namespace qm {

enum : DWORD {
    kMdiTabbedProperty = 8350, // bool: tabbed view
    kMdiArrangementProperty = 8376, // int: MdiArrangement, other values none
};
enum MdiArrangement : int {
    kMdiSideBySide = 0,
    kMdiStacked = 1,
    kMdiTiled = 2,
    kMdiCascaded = 3,
};

class QMQtMdiArea : public QMdiArea
{
public:
    explicit QMQtMdiArea(QWidget* pParent = nullptr);

    // Stores the flag in setting 8350 and switches the view mode.
    void SetTabbed(bool bTabbed);
    bool IsTabbed() const;
    // At least one sub-window and not tabbed.
    bool CanArrange() const;
    void Cascade();
    void Tile();
    // The visible windows in creation order, one below the other over the full width.
    void TileStacked();
    // The visible windows in creation order, side by side over the full height.
    void TileSideBySide();
    // The arrangement of setting 8376; other values change nothing.
    void ApplySavedArrangement();

private:
    void ArrangeInLine(bool bStacked);
};

class QMQtMdiWidget : public QWidget
{
public:
    explicit QMQtMdiWidget(QWidget* pParent = nullptr);

    // Inside an MDI area: the larger of the own hint and the area's size times the factors.
    QSize sizeHint() const override;

    double m_fWidthFactor = 0.8;
    double m_fHeightFactor = 0.8;

protected:
    void enterEvent(QEvent* pEvent) override;
};

// Code 2 horizontal (side by side), 1 vertical (stacked); changing it swaps the two panes.
void SetSplitterOrientation(QSplitter* pSplitter, int nCode);
// The first pane's share of both; 1.0 when both are empty.
float GetSplitterRatio(const QSplitter* pSplitter);
void SetSplitterRatio(QSplitter* pSplitter, float fRatio);

} // namespace qm
