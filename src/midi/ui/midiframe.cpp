/*
 * Holds the frames around the MIDI views. The base frame offers a conversion hint on opening and
 * passes on the MIDI document being activated. The split frame stacks two panes and copies scroll,
 * part and time base from the pane that changed to its partner. Its sync methods share one guard
 * flag, so a call coming back from the partner during a copy ends at once. The karaoke frame
 * places itself as a strip across the top of the main window's client area.
 */
#include "midi/ui/midiframe.h"

#include "framework/windows/checkedmessagebox.h"
#include "midi/model/midi.h"
#include "midi/ui/midiconsole.h"
#include "midi/ui/midiview.h"
#include "midi/ui/midiviewbase.h"
#include "midi/ui/midiviews.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4doc.h"

#include <QCoreApplication>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiBaseFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiFrame, CMidiBaseFrame)
IMPLEMENT_DYNCREATE(CMidiKaraokeFrame, CMidiBaseFrame)

// --- CMidiBaseFrame --------------------------------------------------------------------------------

int CMidiBaseFrame::RunConversionHint(int nCheck)
{
    // The texts are looked up in the message box's translation context, not in one of this frame,
    // so translations must be filed there.
    const auto tr = [](const char* text) {
        return CString(QCoreApplication::translate("CCheckedMessageBox", text).toUtf8().constData());
    };
    CCheckedMessageBox box;
    box.DoMessageBox(tr("Convert MIDI to ZAV information"),
        tr("Convert MIDI data to a Quavermont document.\nOr select EDIT > Convert MIDI to ZAV"),
        tr("Got it! Never show this dialog again"), 64, nCheck);
    return box.m_nCheck;
}

void CMidiBaseFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CChildFrame::InitialUpdateFrame(pDoc, bMakeVisible);
    auto* pScoreDoc = dynamic_cast<CQuavermont4Doc*>(pDoc);
    IPropertiesOwner* pSettings = GetSettingsApp();
    // The hint is for a document that has MIDI but no score yet, and only while the stored setting
    // is still true.
    if (!pScoreDoc || !pScoreDoc->GetMidi() || pScoreDoc->GetScore() || !pSettings
        || !pSettings->GetHiddenBool(kMidiConversionHintProperty))
        return;
    const int nCheck = RunConversionHint(1);
    // The setting means "show the hint", the opposite of the check box: a ticked box (1) stores
    // false, an unticked one (0) stores true. The box starts ticked.
    pSettings->SetHiddenBool(kMidiConversionHintProperty, nCheck == 0);
}

void CMidiBaseFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CChildFrame::OnActivate(nState, pWndOther, bMinimized);
    if (auto* pDoc = dynamic_cast<CQuavermont4Doc*>(DocumentTakingOverFrom(nState, pWndOther)))
        FollowActiveMidiDocument(pDoc->GetMidi());
}

// --- CMidiFrame -------------------------------------------------------------------------------------

namespace {

constexpr DWORD kMidiSplitterStyle = 0x50300001;
constexpr UINT kFirstPaneId = 0xE900;

} // namespace

BOOL CMidiFrame::OnCreateClient(LPCREATESTRUCT /*lpcs*/, CCreateContext* pContext)
{
    if (!pContext)
        return FALSE;
    // The upper pane takes the view class chosen by the creation context, the lower is the
    // controllers view; both are set before Create is asked for two rows and one column.
    m_splitter.SetRowViewClass(0, pContext->m_pNewViewClass);
    m_splitter.SetRowViewClass(1, RUNTIME_CLASS(CMidiControllersView));
    if (!m_splitter.Create(this, 2, 1, CSize(10, 10), pContext, kMidiSplitterStyle, kFirstPaneId))
        return FALSE;
    m_pView = dynamic_cast<CView*>(m_splitter.GetPane(0, 0));
    return TRUE;
}

CMidiViewBase* CMidiFrame::GetOtherPane(CView* pView)
{
    CWnd* pUpper = m_splitter.GetPane(0, 0);
    // A view other than the upper pane gets the upper one as partner. With a single row the upper
    // view would find itself, which the next line turns into null, so the sync methods do nothing.
    CWnd* pOther = pView == pUpper && m_splitter.GetRowCount() > 1 ? m_splitter.GetPane(1, 0) : pUpper;
    return pOther == pView ? nullptr : dynamic_cast<CMidiViewBase*>(pOther);
}

void CMidiFrame::SyncScroll(CMidiViewBase* pView)
{
    CMidiViewBase* pOther = m_bSyncGuard || !pView ? nullptr : GetOtherPane(pView);
    if (!pOther)
        return;
    m_bSyncGuard = true;
    // Header width and scale are copied before the scroll position, because the same horizontal
    // offset shows the same time only when both panes share them.
    pOther->SetHeaderWidth(pView->GetHeaderWidth());
    pOther->SetXScale(pView->GetXScale());
    pOther->HScrollTo(SB_THUMBTRACK, pView->GetScroll().x);
    pOther->Invalidate(FALSE);
    m_bSyncGuard = false;
}

void CMidiFrame::SyncPart(CMidiViewBase* pView)
{
    CMidiViewBase* pOther = m_bSyncGuard || !pView ? nullptr : GetOtherPane(pView);
    if (!pOther)
        return;
    m_bSyncGuard = true;
    // The part goes first, then the track within it, and the track only when both panes show a
    // single track.
    pOther->SetPart(pView->GetPart());
    auto* pTrackView = dynamic_cast<CMidiPerTrackView*>(pView);
    auto* pOtherTrackView = dynamic_cast<CMidiPerTrackView*>(pOther);
    if (pTrackView && pOtherTrackView)
        pOtherTrackView->SetTrack(pTrackView->GetTrack());
    pOther->SetTimeBase(pView->GetTimeBase());
    pOther->OnMidiUpdate(pView, 0, nullptr);
    m_bSyncGuard = false;
    // The guard must be down again before this call, or SyncScroll would return without aligning
    // the partner.
    SyncScroll(pView);
}

void CMidiFrame::SyncTimeBase(CMidiViewBase* pView)
{
    CMidiViewBase* pOther = m_bSyncGuard || !pView ? nullptr : GetOtherPane(pView);
    if (!pOther)
        return;
    m_bSyncGuard = true;
    pOther->SetTimeBase(pView->GetTimeBase());
    pOther->OnMidiUpdate(pView, 0, nullptr);
    m_bSyncGuard = false;
}

void CMidiFrame::AlignOtherPane(CMidiViewBase* pView)
{
    // This flag is separate from the sync guard: it stops only a nested call of this method, while
    // SyncScroll keeps its own protection.
    if (m_bAligning)
        return;
    m_bAligning = true;
    SyncScroll(pView);
    m_bAligning = false;
}

void SyncPanePartner(CMidiViewBase* pView, void (CMidiFrame::*sync)(CMidiViewBase*))
{
    // A null view or one whose parent is another kind of frame is ignored, so views can call this
    // without knowing where they sit.
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(pView ? pView->GetParentFrame() : nullptr))
        (pFrame->*sync)(pView);
}

// --- CMidiKaraokeFrame -----------------------------------------------------------------------------

BOOL CMidiKaraokeFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMidiBaseFrame::PreCreateWindow(cs))
        return FALSE;
    if (CMDIFrameWnd* pMain = GetMainMDIFrame()) {
        const CRect area = pMain->GetMDIClientRect();
        cs.x = area.left;
        cs.y = area.top;
        cs.cx = area.Width();
        // Full width and a third of the height: a 1200 by 900 area gives a strip of 1200 by 300.
        // It is remembered for the first activation.
        cs.cy = area.Height() / 3;
        m_strip = CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    }
    return TRUE;
}

void CMidiKaraokeFrame::ActivateFrame(int nCmdShow)
{
    // The strip is applied on the first activation only; later ones leave the window wherever it
    // has been moved since.
    if (!m_bShown && !m_strip.IsRectEmpty())
        MoveWindow(&m_strip);
    m_bShown = true;
    CMidiBaseFrame::ActivateFrame(nCmdShow);
}

} // namespace qm
