// CScrollBar: the scroll-bar control over a QScrollBar (or a QMQtScrollBar slider bound from a
// form). The program's positions and ranges are set with the widget's signals blocked; the user's
// actions become MFC scroll codes, announced by scrollActionTriggered, which the owning view or dialog
// connects to its handler. The page size is taken off the top of the range and is the page step.
#pragma once

#include "framework/windows/wnd.h"

#include <QMetaObject>
#include <QObject>
#include <QSlider>

#include <vector>

class QAbstractSlider;

namespace qm {

enum : DWORD { SBS_HORZ = 0x0, SBS_VERT = 0x1 };

// The MFC scroll code of a Qt slider action for a scroll bar: an action without Qt value (8) is
// SB_THUMBPOSITION, anything unknown SB_ENDSCROLL.
UINT ScrollBarCodeFromAction(int nAction);

// A scroll bar drawn as a slider, for the places that want a slider's look with a scroll bar's
// behaviour (the MIDI console's volume, position and pan). Its controls are of kind "Scrl", so a
// dialog binds a CScrollBar to it, never a CSliderCtrl.
class QMQtScrollBar : public QSlider
{
    Q_OBJECT
public:
    explicit QMQtScrollBar(QWidget* pParent = nullptr);
    explicit QMQtScrollBar(Qt::Orientation orientation, QWidget* pParent = nullptr);
    ~QMQtScrollBar() override;
};

class CScrollBar : public QObject, public CWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar();
    ~CScrollBar() override;

    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A bar 15 pixels thick and at least 30 long, vertical with SBS_VERT; page size 100.
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;
    // Connects a bound scroll bar or slider.
    void InitOnce() override;

    int GetScrollPos() const;
    // Answers 1.
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    // Writes the range to the pointers that are not null.
    void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    // Applies the masked parts of the record: page (and page step), line step, range (the maximum
    // less the page), position. Answers TRUE.
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    // A QSlider gets the style sheet of the five images; another widget an empty one.
    void SetSliderStyle(UINT nGroove, UINT nSubPage, UINT nHandle, UINT nHandleHover, UINT nHandleChecked);
    // A slider drawn from five images: groove, handle, pressed, hover and disabled handle.
    void SetSliderImages(UINT nGroove, UINT nHandle, UINT nPressed, UINT nHover, UINT nDisabled);

    int GetPageSize() const { return m_nPageSize; }
    QAbstractSlider* GetSlider() const;

signals:
    void scrollActionTriggered(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

public slots:
    void sliderActionHandler(int nAction);

protected:
    // Makes the scroll area that holds the bar lay its scroll bars out anew.
    void RefreshScrollArea() const;
    void ConnectSlider();

    int m_nPageSize = 100;
    std::vector<QMetaObject::Connection> m_connections;
};

// The style sheet of a slider drawn from images (resource image ids): groove and filled part,
// then the handle in its normal, hover and checked states, for the given orientation.
QString BuildSliderStyleSheet(UINT nGroove, UINT nSubPage, UINT nHandle, UINT nHandleHover,
    UINT nHandleChecked, Qt::Orientation orientation = Qt::Horizontal);

} // namespace qm
