// CStatic: a label (QLabel) or another frame of a form shown as static text. With the notify
// style (SS_NOTIFY) the label takes left clicks itself instead of passing them to the widget.
#pragma once

#include "framework/windows/wnd.h"

namespace qm {

class CDC;

// Static styles.
enum : DWORD {
    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_BLACKFRAME = 0x7,
    SS_TYPEMASK = 0xF,
    SS_NOTIFY = 0x100
};
enum : UINT { STN_CLICKED = 0 };

class CStatic : public CWnd
{
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic();
    ~CStatic() override;

    using CWnd::Create;
    virtual BOOL Create(
        LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    // A QLabel aligned by the low style bits (left, centred, right).
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;
    // Hooks the left-button presses of the widget, and its paint events when the control paints
    // through a device context.
    void InitOnce() override;

    // Paints the control through a device context; without one nothing happens. A black frame
    // outlines the client rectangle in black; any other static lets the Qt painting of the label
    // go on.
    virtual void OnDraw(CDC* pDC);
    // Runs OnDraw on a paint context of the widget.
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual void DrawItem(DRAWITEMSTRUCT* lpDrawItemStruct);

    DECLARE_MESSAGE_MAP()

protected:
    // Whether the widget's painting goes through OnDraw (black frames).
    virtual bool PaintsThroughDC() const;
};

// The Qt alignment of the low four style bits of a static text or an edit field; 0 for Qt's
// default.
Qt::Alignment ControlTextAlignment(DWORD dwStyle);

} // namespace qm
