// The score view's keyboard and its entry timers: keys and characters go to the score context
// first, then to the view.
#include "scoreview/quavermont4view.h"

#include "framework/docview/document.h"
#include "framework/winapi/keycodes.h"
#include "midi/model/midi.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontext.h"
#include "scoreview/texteditor.h"
#include "shell/quavermont4doc.h"

namespace qm {

namespace {

constexpr unsigned kViewKeysTemporaryNudge = PALETTE_MODE_SHIFT_NUDGE;
constexpr unsigned kViewKeysModeMask = PALETTE_MODE_MASK;

} // namespace

void CQuavermont4View::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!IsScorePane()) {
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            pSibling->OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    if (m_pContext) {
        if (m_pContext->OnKeyDown(nChar, nRepCnt)) {
            InvalidateView();
            return;
        }
        if (m_pContext->GetRubberBand()) {
            m_pContext->ClearSelection(nChar != VK_CONTROL);
            InvalidateView();
        }
        CPaletteManager& palette = CPaletteManager::GetInstance();
        if (nChar == VK_SHIFT && !(palette.GetMode() & kViewKeysTemporaryNudge)
            && !m_pContext->IsControllerEditing()) {
            if (CZoomWnd* pScan = GetScanWindow(); pScan && pScan->GetShownFlag())
                SetScanWindowMode(kScanWindowZavCommand);
            palette.PushCurrentToHistory();
            palette.ClearToolSelection(true);
            palette.SetModeFlags(kViewKeysModeMask, PALETTE_MODE_NUDGE | kViewKeysTemporaryNudge);
            RefreshToolState(false);
            InvalidateView();
        }
        if ((nChar == VK_UP || nChar == VK_DOWN) && CPaletteManager::QueryKeyState(VK_CONTROL) < 0) {
            m_pContext->MoveSelectedNotes(nChar == VK_UP ? 1 : -1, 0);
            InvalidateView();
            return;
        }
    }
    // While the score plays, Left and Right move the playback by a measure instead of scrolling.
    if (nChar == VK_LEFT || nChar == VK_RIGHT) {
        auto* pDoc = dynamic_cast<CQuavermont4Doc*>(GetDocument());
        CMidi* pMidi = pDoc ? pDoc->GetMidi() : nullptr;
        if (pMidi && pMidi->IsPlaying() && !pMidi->IsRecording()) {
            CMidiPlayback::StepMeasures(*pMidi, nChar == VK_LEFT ? -1 : 1);
            return;
        }
    }
    CScrollZoomView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CQuavermont4View::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!IsScorePane()) {
        if (CQuavermont4View* pSibling = GetSiblingPane(); pSibling && pSibling != this)
            pSibling->OnKeyUp(nChar, nRepCnt, nFlags);
        return;
    }
    if (CZoomWnd* pScan = GetScanWindow(); nChar == VK_SHIFT && pScan && pScan->GetShownFlag())
        SetScanWindowMode(kScanWindowImageCommand);
    CPaletteManager& palette = CPaletteManager::GetInstance();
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
    if (m_pContext && IsScorePane() && m_pContext->OnChar(nChar, nRepCnt))
        return;
    CScrollZoomView::OnChar(nChar, nRepCnt, nFlags);
}

void CQuavermont4View::OnKillFocus(CWnd* pNewWnd)
{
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
        KillTimer(kScoreViewFretEntryTimer);
        return true;
    }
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
    return false;
}

} // namespace qm
