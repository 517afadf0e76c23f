// The score view's keyboard and its entry timers: keys and characters go to the score context
// first, then to the view.
#include "scoreview/quavermont4view.h"

#include "framework/docview/document.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/taskevent.h"
#include "midi/model/midi.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontext.h"
#include "scoreview/texteditor.h"
#include "shell/quavermont4doc.h"

#include <QWidget>

namespace qm {

namespace {

// Handles key presses, key releases and timers for the score pane, to which the other pane hands
// its keys. A press the score context does not consume may change the palette's mode, step pages
// or playback, scroll, or move notes. Shift works as a pair: the press saves the palette's state
// and starts a temporary nudge mode, the release brings the state back. Timers end fret entry,
// drive the context or redraw the caret.
constexpr unsigned kViewKeysTemporaryNudge = PALETTE_MODE_SHIFT_NUDGE;
constexpr unsigned kViewKeysModeMask = PALETTE_MODE_MASK;
// The view's commands that the page keys run.
constexpr int kViewKeysPreviousPageCommand = kCmdPreviousPage;
constexpr int kViewKeysNextPageCommand = kCmdNextPage;

// Runs a command of the view as its menu item or shortcut would, through the command table.
void RunViewKeyCommand(int nId)
{
    // Without an action manager, or without an action for the command, the key has no effect here.
    QMQtActionManager* pActions = QMQtActionManager::InstanceIfCreated();
    if (QMQtAction* pAction = pActions ? pActions->FindAction(nId) : nullptr)
        pAction->trigger();
}

} // namespace

void CQuavermont4View::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!IsScorePane()) {
        // The comparison with this view keeps a pane that is its own sibling from calling itself
        // without end.
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            pSibling->OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    if (m_pContext) {
        // A key the context consumes stops here: neither the switch below nor the base class sees
        // it.
        if (m_pContext->OnKeyDown(nChar, nRepCnt)) {
            InvalidateView();
            return;
        }
        // Tested after the context, which can therefore use Escape for itself first.
        if (nChar == VK_ESCAPE) {
            EnterPropertiesMode();
            return;
        }
        if (m_pContext->GetRubberBand()) {
            m_pContext->ClearSelection(nChar != VK_CONTROL);
            InvalidateView();
        }
        CPaletteManager& palette = CPaletteManager::GetInstance();
        // A held key repeats its press. The temporary flag set by the first one stops the next
        // from saving the nudge mode itself as the state to return to.
        if (nChar == VK_SHIFT && !(palette.GetMode() & kViewKeysTemporaryNudge)
            && !m_pContext->IsControllerEditing()) {
            if (CZoomWnd* pScan = GetScanWindow(); pScan && pScan->GetShownFlag())
                SetScanWindowMode(kScanWindowZavCommand);
            // Saved before the tool and the mode change, because OnKeyUp restores the palette from
            // this entry.
            palette.PushCurrentToHistory();
            palette.ClearToolSelection(true);
            palette.SetModeFlags(kViewKeysModeMask, PALETTE_MODE_NUDGE | kViewKeysTemporaryNudge);
            RefreshToolState(false);
            InvalidateView();
        }
    }
    switch (nChar) {
    case VK_CAPITAL:
        if (CDocument* pDoc = GetDocument())
            pDoc->UpdateAllViews(nullptr);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        RunViewKeyCommand(nChar == VK_PRIOR ? kViewKeysPreviousPageCommand : kViewKeysNextPageCommand);
        break;
    case VK_END:
    case VK_HOME:
        ScrollToScoreEdge(nChar == VK_END);
        break;
    case VK_LEFT:
    case VK_RIGHT: {
        // While the score plays, Left and Right move the playback by a measure instead of scrolling.
        auto* pDoc = dynamic_cast<CQuavermont4Doc*>(GetDocument());
        CMidi* pMidi = pDoc ? pDoc->GetMidi() : nullptr;
        // While recording, the playback is not stepped and the arrow scrolls as it does when the
        // score is stopped.
        if (pMidi && pMidi->IsPlaying() && !pMidi->IsRecording()) {
            CMidiPlayback::StepMeasures(*pMidi, nChar == VK_LEFT ? -1 : 1);
            // Consumed: the step is the key's whole effect, and passed on, the arrow would also
            // move the view under the playback.
            return;
        }
        // Deferred, as a scroll-bar message would be: the key's own handling finishes first.
        const UINT nCode = nChar == VK_LEFT ? SB_LINEUP : SB_LINEDOWN;
        // The task holds a weak pointer: if the view is gone by the time it runs, nothing happens.
        PostTask([pView = GetWeakSelf(), nCode] {
            if (const std::shared_ptr<CQuavermont4View> pSelf = pView.lock())
                pSelf->OnHScroll(nCode, 0, nullptr);
        });
        break;
    }
    case VK_UP:
    case VK_DOWN:
        // A negative key state means the key is down. With Control held, Up moves the selected
        // notes by 1 and Down by -1; otherwise the arrows scroll.
        if (m_pContext && CPaletteManager::QueryKeyState(VK_CONTROL) < 0) {
            m_pContext->MoveSelectedNotes(nChar == VK_UP ? 1 : -1, 0);
            InvalidateView();
            if (CDocument* pDoc = GetDocument())
                pDoc->UpdateAllViews(nullptr);
        } else {
            OnVScroll(nChar == VK_UP ? SB_LINEUP : SB_LINEDOWN, 0, nullptr);
        }
        break;
    default:
        break;
    }
    // Keys that leave the switch by a break reach the base class too, including those already
    // acted on.
    CScrollZoomView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CQuavermont4View::EnterPropertiesMode()
{
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.SetModeFlags(kViewKeysModeMask, PALETTE_MODE_PROPERTIES);
    palette.ClearToolSelection(true);
    RefreshToolState(false);
}

void CQuavermont4View::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!IsScorePane()) {
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            pSibling->OnKeyUp(nChar, nRepCnt, nFlags);
        return;
    }
    // This depends on Shift and the visible window alone, so it also runs when the press started
    // no nudge, as during controller editing.
    if (CZoomWnd* pScan = GetScanWindow(); nChar == VK_SHIFT && pScan && pScan->GetShownFlag())
        SetScanWindowMode(kScanWindowImageCommand);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    // A nudge mode without the temporary flag was not started by holding Shift, and the release
    // leaves it in place.
    if (nChar == VK_SHIFT && (palette.GetMode() & kViewKeysTemporaryNudge)) {
        palette.RestoreFromHistory();
        RefreshToolState(false);
        if (CDocument* pDoc = GetDocument())
            pDoc->UpdateAllViews(nullptr);
    }
    CScrollZoomView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CQuavermont4View::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Unlike key presses, characters are not handed to the sibling; outside the score pane they go
    // straight to the base class.
    if (m_pContext && IsScorePane() && m_pContext->OnChar(nChar, nRepCnt))
        return;
    CScrollZoomView::OnChar(nChar, nRepCnt, nFlags);
}

void CQuavermont4View::OnKillFocus(CWnd* pNewWnd)
{
    // Losing the focus ends fret entry at once instead of waiting for its timer.
    if (m_pContext)
        m_pContext->EndFretEntry();
    CScrollZoomView::OnKillFocus(pNewWnd);
}

void CQuavermont4View::SetViewTimer(UINT_PTR nId, UINT nMilliseconds)
{
    SetTimer(nId, nMilliseconds);
}

void CQuavermont4View::KillViewTimer(UINT_PTR nId)
{
    KillTimer(nId);
}

bool CQuavermont4View::OnEntryTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kScoreViewFretEntryTimer) {
        if (m_pContext)
            m_pContext->EndFretEntry();
        // A window timer repeats until killed, and fret entry needs to end only once.
        KillTimer(kScoreViewFretEntryTimer);
        return true;
    }
    // These timers belong to the context; without one nothing could answer them, so they are
    // killed.
    if (nIDEvent == CScoreContext::AUTOSCROLL_TIMER || nIDEvent == CScoreContext::MEASURE_REPAINT_TIMER) {
        if (m_pContext)
            m_pContext->OnTimer(nIDEvent);
        else
            KillTimer(nIDEvent);
        return true;
    }
    if (nIDEvent == kScoreViewCaretTimer) {
        // The caret blinks with the back buffer drawn anew.
        InvalidateView();
        return true;
    }
    // False tells the caller that the timer is none of these.
    return false;
}

} // namespace qm
