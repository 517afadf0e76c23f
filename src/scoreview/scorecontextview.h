// What the score context needs of the view that owns it: a clipped device context for drawing
// outside the paint event, repainting, scrolling, the tool-state refresh, and whether the view
// prints or shows its page-image pane. The score view implements it; tests use a fake.
#pragma once

#include "framework/core/rect.h"

#include <functional>

namespace qm {

class CDC;
class CProgressInterface;
class CSelectionRect;

class IScoreContextView
{
public:
    virtual ~IScoreContextView() = default;
    // Null when the view cannot draw now.
    virtual CDC* GetClippedDC() = 0;
    virtual void ReleaseClippedDC(CDC* pDC) = 0;
    virtual void InvalidateView() = 0;
    // Scrolls so that the device point becomes the window's top-left (nMode 2), in this pane or
    // in both panes.
    virtual void ScrollTo(const CPoint& point, int nMode, bool bBothPanes) = 0;
    virtual void RefreshToolState(bool bForce) = 0;
    virtual bool IsPrinting() const = 0;
    virtual bool ShowsPageImages() const = 0;
    // The view's timers (the text caret, the fret-entry timeout); a view without timers ignores
    // them.
    virtual void SetViewTimer(UINT_PTR /*nId*/, UINT /*nMilliseconds*/) { }
    virtual void KillViewTimer(UINT_PTR /*nId*/) { }
    // The window's client rectangle and scroll position in view pixels, for the autoscroll.
    virtual CRect GetViewClientRect() const { return CRect(); }
    virtual CPoint GetViewScrollPosition() const { return CPoint(); }
    // Scrolls both panes by the wish, kept inside the scroll range; the distance scrolled.
    virtual CPoint ScrollViewsBy(const CPoint& /*wish*/) { return CPoint(); }
    // Zooms to the rubber band, or by a factor around a logical point.
    virtual void ZoomToBand(const CSelectionRect& /*band*/) { }
    virtual void ZoomAround(double /*fFactor*/, const CPoint& /*logical*/) { }
    // Shows the picture again with what is drawn over it (the rubber band), without drawing the
    // pages anew.
    virtual void RefreshOverlay() { }
    // Leaves paste mode after a paste.
    virtual void EndPasteMode() { }
    // Runs a command of the view once the current one has returned.
    virtual void PostViewCommand(UINT /*nId*/) { }
    // The ruler markers refilled and the picture repainted, in this pane and the frame's other.
    virtual void RepaintViews() { InvalidateView(); }
    // Every view of the document updates.
    virtual void UpdateAllViews() { InvalidateView(); }
    // The quick page settings and the quick Format Score, which a dialog's Fit to Page asks for.
    virtual void RunFormatAndPageSettings() { }
    // A mouse wheel turned over a dialog in front of the view (point in screen coordinates): the
    // view's wheel handler scrolls the score. True when it was handled.
    virtual bool PassMouseWheel(UINT /*nFlags*/, short /*zDelta*/, const CPoint& /*screenPoint*/)
    {
        return false;
    }
    // Runs a layout task behind the progress dialog (the document busy and the commands off
    // meanwhile, in the real view); the task's result.
    virtual bool RunLayoutTask(const std::function<bool(CProgressInterface&)>& task);
};

} // namespace qm
