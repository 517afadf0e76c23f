// The MDI child frames of the MIDI views. CMidiBaseFrame (overview, event list) offers once to
// convert a MIDI-only document into a score; CMidiFrame (piano roll) splits into the piano roll
// and the controller lanes and keeps the two panes in step; CMidiKaraokeFrame opens as a strip
// across the top third of the main window's MDI area.
#pragma once

#include "framework/docview/mdiframewnd.h"
#include "midi/ui/midisplitter.h"

namespace qm {

// The hidden setting that shows the conversion hint for MIDI-only documents.
constexpr DWORD kMidiConversionHintProperty = 8345;

class CMidiBaseFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CMidiBaseFrame)
public:
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;
    // Coming to the front from a window of another document, the frame takes the playback windows
    // (mini console, MIDI console, play range) over to its document.
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;

protected:
    // Shows the conversion hint; the state of its check box ("never show again") afterwards.
    virtual int RunConversionHint(int nCheck);
};

class CMidiViewBase;

// The framework's initial update already reaches every pane and makes the upper one active, and
// the frame's layout places the status bar under the splitter, so the frame adds neither. The
// application stores no show command for frames being opened: they open with the default.
// Closing the frame destroys its panes with it, as children of its window.
class CMidiFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiFrame)
public:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    // The pane other than the view, when it is a MIDI view.
    CMidiViewBase* GetOtherPane(CView* pView);
    // The other pane takes the view's header width, x scale and horizontal scroll position.
    void SyncScroll(CMidiViewBase* pView);
    // The other pane takes the view's part, track (when both show one) and time base.
    void SyncPart(CMidiViewBase* pView);
    void SyncTimeBase(CMidiViewBase* pView);
    // After the view followed another view's time: the other pane takes its time origin, x scale
    // and horizontal scroll position. Does nothing while it is already aligning.
    void AlignOtherPane(CMidiViewBase* pView);
    // Set while one pane follows the other, so that the follower's changes do not come back.
    void SetSyncGuard(bool bOn) { m_bSyncGuard = bOn; }
    bool IsSyncing() const { return m_bSyncGuard; }
    CMidiSplitter& GetSplitter() { return m_splitter; }

private:
    CMidiSplitter m_splitter;
    bool m_bSyncGuard = false;
    bool m_bAligning = false;
};

// Tells the frame of a view, when it is a CMidiFrame, to bring the other pane in step.
void SyncPanePartner(CMidiViewBase* pView, void (CMidiFrame::*sync)(CMidiViewBase*));

class CMidiKaraokeFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiKaraokeFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void ActivateFrame(int nCmdShow = -1) override;

private:
    // The strip chosen before creation; the template sizes every new frame to its content before
    // showing it, so the first showing puts the strip back.
    CRect m_strip;
    bool m_bShown = false;
};

} // namespace qm
