// The small controls of the MIDI console and its channel rows: image buttons and check boxes with
// display states, the voice button showing a channel on its colour, and the scroll-bar adapter that
// forwards to a framework slider or, with a window of its own, tracks its thumb and repeats clicks
// on its track.
#pragma once

#include "framework/controls/button.h"
#include "framework/core/wintypes.h"
#include "framework/windows/wnd.h"

#include <optional>

namespace qm {

class CBitmap;
class CBrush;
class CDC;
class CScrollBar;

class CMCButton : public CButton
{
public:
    enum { kNormal, kPressed, kDisabled, kHover };
    static constexpr int kStateCount = 3;
    static constexpr DWORD kOwnerDrawStyle = 0xB;

    CMCButton();
    ~CMCButton() override;

    BOOL SetImages(
        UINT nNormal0, UINT nPressed0, UINT nNormal1, UINT nPressed1, UINT nNormal2, UINT nPressed2);
    BOOL SetDisabledImages(UINT nDisabled0, UINT nDisabled1, UINT nDisabled2);
    BOOL SetHoverImages(UINT nHover0, UINT nHover1, UINT nHover2);
    void SetState(int nState);
    int GetState() const { return m_nState; }
    bool IsHover() const { return m_bHover; }
    UINT GetImage(int nSlot, int nState) const { return m_images[nSlot][nState]; }
    virtual void ApplyState(int nState);
    BOOL SubclassOwnerDraw(UINT nID, CWnd* pParent);
    // An image button: a tool button, which the states' style sheets are written for.
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;

    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

protected:
    UINT m_images[4][kStateCount] = {};
    int m_nState = 0;
    bool m_bHover = false;
};

class CMCCheckBox : public CMCButton
{
public:
    void ApplyState(int nState) override;
};

class CChanBox : public CButton
{
public:
    void SetChannel(int nChannel);
    void SetColor(COLORREF color);
    int SetChannelAndColor(int nChannel, COLORREF color);
    int GetChannel() const { return m_nChannel; }
    COLORREF GetTextColor() const { return m_textColor; }

private:
    int m_nChannel = -1;
    COLORREF m_textColor = 0;
};

// Repeats an action while the mouse button is held: first after 7 ticks of 50 ms, then the
// interval halves (rounded down) to one tick.
class CMCRepetition
{
public:
    static constexpr UINT_PTR kFirstTimerId = 1753;
    static constexpr UINT_PTR kLastTimerId = 1772;
    static constexpr UINT kTickMs = 50;

    explicit CMCRepetition(CWnd* pOwner)
        : m_pOwner(pOwner)
    {
    }
    virtual ~CMCRepetition() = default;

    void StartRepeat();
    void StopRepeat();
    void OnActivate(UINT nState);
    void TrackMouse(UINT nFlags, CPoint point);
    void OnTimer();
    virtual void OnRepeat() { }

    bool IsRunning() const { return m_bRunning; }
    int GetRepeats() const { return m_nRepeats; }
    int GetTicks() const { return m_nTicks; }
    UINT_PTR GetTimerId() const { return m_nTimerId; }

protected:
    int m_nTicks = 0;
    int m_nRepeats = 0;
    int m_nSinceLast = 0;
    int m_nInterval = 7;
    bool m_bInside = false;
    bool m_bRunning = false;
    UINT_PTR m_nTimerId = 0;
    CWnd* m_pOwner;
};

class CMCScrollBar : public CWnd, public CMCRepetition
{
    DECLARE_DYNCREATE(CMCScrollBar)
public:
    CMCScrollBar();
    ~CMCScrollBar() override;

    // Doubles the bar's control id, so the owner's scroll handler tells the adapter's bar apart.
    BOOL Attach(CScrollBar* pBar);
    CScrollBar* GetBar() const { return m_pBar; }
    int GetScrollPos() const;
    void GetScrollRange(int* pMin, int* pMax) const;
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void SetScrollRange(int nMin, int nMax, BOOL bRedraw = TRUE);
    void SetPageSize(int nPage);
    void SetLineSize(int nLine);
    // Groove, handle, pressed, hover and disabled images of the bar's slider.
    BOOL SetImages(UINT nGroove, UINT nHandle, UINT nPressed, UINT nHover, UINT nDisabled);

    // Own-window mode: the track and the thumb's size in client coordinates.
    void SetTrack(const CRect& track, int nThumbSize);
    const CRect& GetThumbRect() const { return m_thumb; }
    int ValueFromThumb(int nPos) const;
    int ThumbFromValue(int nValue) const;
    bool IsHorizontal() const { return m_bHorizontal; }
    bool IsDragging() const { return m_bDragging; }
    // Own-window look, none of it owned: a background brush (else the colour) under the groove
    // and thumb pictures, with their variants for a disabled window. A picture's transparency
    // stands for its mask.
    void SetBackground(CBrush* pBrush, COLORREF color);
    void SetBitmaps(CBitmap* pGroove, CBitmap* pThumb, CBitmap* pGrooveDisabled = nullptr,
        CBitmap* pThumbDisabled = nullptr);
    void Paint(CDC& dc);
    void OnPaint() override;

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnEnable(BOOL bEnable) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnRepeat() override;

private:
    void Range(int& nMin, int& nMax) const;
    int TrackStart() const { return m_bHorizontal ? m_track.left : m_track.top; }
    int TrackEnd() const { return m_bHorizontal ? m_track.right : m_track.bottom; }
    int Leading() const { return m_bHorizontal ? m_thumb.left : m_thumb.top; }
    int Trailing() const { return m_bHorizontal ? m_thumb.right : m_thumb.bottom; }
    int Along(CPoint point) const { return m_bHorizontal ? point.x : point.y; }
    void PlaceThumb(int nLeading);
    void MoveThumbTo(int nPointer);
    void Notify(UINT nCode, int nValue);

    CScrollBar* m_pBar = nullptr;
    bool m_bBeforeThumb = false;
    bool m_bHorizontal = true;
    CRect m_client;
    CRect m_track;
    int m_nThumbSize = 0;
    CRect m_thumb;
    int m_nDragOffset = 0;
    int m_nLastValue = 0;
    bool m_bDragging = false;
    CBrush* m_pBackground = nullptr;
    std::optional<COLORREF> m_background;
    CBitmap* m_pGroove = nullptr;
    CBitmap* m_pThumb = nullptr;
    CBitmap* m_pGrooveDisabled = nullptr;
    CBitmap* m_pThumbDisabled = nullptr;
};

// The console's position slider adapter.
class CLScroll : public CMCScrollBar
{
};

} // namespace qm
