// CSliderCtrl: the track-bar control over a QSlider. The user's actions become MFC scroll codes,
// announced by sliderActionTriggered; the program's positions are set with signals blocked.
#pragma once

#include "framework/windows/wnd.h"

#include <QMetaObject>
#include <QObject>

class QSlider;

namespace qm {

// The command that makes a slider report its position to its parent as a scroll message.
enum : UINT { ID_SLIDER_REPORT_POSITION = 11028 };

// The MFC scroll code of a Qt slider action for a slider: like a scroll bar's, but an action
// without Qt value (8) is SB_ENDSCROLL.
UINT SliderCodeFromAction(int nAction);

class CSliderCtrl : public QObject, public CWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    CSliderCtrl();
    ~CSliderCtrl() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A vertical slider from 0 to 100 at 50, whatever the style.
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;
    // Connects a bound slider.
    void InitOnce() override;

    int GetPos() const;
    void SetPos(int nPos);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);

    // Reports the position to the parent: OnVScroll for a vertical slider, else OnHScroll.
    void OnReportPosition();

    QSlider* GetSliderWidget() const;

    DECLARE_MESSAGE_MAP()

signals:
    void sliderActionTriggered(UINT nSBCode, UINT nPos, CSliderCtrl* pSlider);

public slots:
    void sliderActionHandler(int nAction);

private:
    void ConnectSlider();

    QMetaObject::Connection m_actionConnection;
};

} // namespace qm
