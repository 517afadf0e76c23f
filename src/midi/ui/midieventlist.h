// CMidiEventList: the MIDI view that shows one track's events as a table (CMidiEventListBox)
// under a row of buttons (previous and next track, New, Delete, Apply, Cancel), the filter boxes
// of the event kinds, "Scroll when playing" and the column headers. It answers the per-track
// clipboard and editing commands and follows the document's hints.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/static.h"
#include "framework/gdi/brush.h"
#include "midi/ui/midieventlistbox.h"
#include "midi/ui/midiview.h"

#include <array>
#include <memory>

namespace Ui {
class CMidiEventList;
}

namespace qm {

class CMidiEventList : public CMidiFormView, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiEventList)
public:
    enum : UINT { IDD = 20779 };
    enum : UINT {
        kListId = 20891,
        kNewId = 20901,
        kDeleteId = 20905,
        kApplyId = 20900,
        kCancelId = 20904,
        kScrollWhenPlayingId = 1109,
        kFilterNotesOnId = 20920,
        kFilterNotesOffId = 20921,
        kFilterControlId = 20922,
        kFilterMetaId = 20923,
        kFilterSysExId = 20924,
    };
    // The commands of the arrow buttons.
    enum : int { kNextTrackId = 32808, kPrevTrackId = 32807 };

    CMidiEventList();
    ~CMidiEventList() override;

    CMidiEventListBox& GetListBox() { return m_list; }
    // Header label of a column (0 to 9); its window rectangle places the column.
    CWnd* GetColumnHeader(int nColumn);
    bool IsInitialised() const { return m_bInitialised; }
    bool ScrollsWhenPlaying() const { return m_bScrollWhenPlaying; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnSnap(UINT nId) override;
    // The framework erases no form view: the form's free area is painted here.
    void OnDraw(CDC* pDC) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    // Static controls draw their text over the form's background.
    CBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override;
    // A click on the free area clears the whole document's range selection.
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    CMidiTrack* GetTrack() override { return m_pTrack; }
    void SetTrack(CMidiTrack* pTrack) override;
    bool Copy() override;

    // Tells the document's other views the tick the list scrolled to, when they follow each other.
    void SendSyncHint(int nTick);
    void SendSynchronizeHint(int nTick) { SendSyncHint(nTick); }

    virtual void OnNewEvent() { m_list.OnNewEvent(); }
    virtual void OnDeleteEvents();
    virtual void OnApplyEdit() { m_list.OnApply(); }
    virtual void OnCancelEdit() { m_list.OnCancel(); }
    virtual void OnFilterNotesOn();
    virtual void OnFilterNotesOff();
    virtual void OnFilterControl();
    virtual void OnFilterMeta();
    virtual void OnFilterSysEx();
    virtual bool OnScrollWhenPlaying();
    virtual void OnListSelChange();
    virtual void OnCopy() { Copy(); }
    virtual void OnPaste();
    virtual void OnCut();
    virtual void OnErase();
    virtual void OnSelectAll();
    virtual void OnDeleteTrack();
    virtual void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    virtual void OnPasteSpecial();
    virtual void OnUpdateCopy(CCmdUI* pCmdUI);
    virtual void OnUpdateEditSelection(CCmdUI* pCmdUI);
    virtual void OnUpdatePaste(CCmdUI* pCmdUI);
    virtual void OnVelocityDuration();
    virtual void OnNextTrack();
    virtual void OnUpdateNextTrack(CCmdUI* pCmdUI);
    virtual void OnPrevTrack();
    virtual void OnUpdatePrevTrack(CCmdUI* pCmdUI);
    virtual void OnGlobalSettings();
    virtual void OnUndo() { UndoOrRedoMidiView(*this, true); }
    virtual void OnUndoList();
    virtual void OnUpdateUndo(CCmdUI* pCmdUI);
    virtual void OnRedo() { UndoOrRedoMidiView(*this, false); }
    virtual void OnRedoList();
    virtual void OnUpdateRedo(CCmdUI* pCmdUI);

    static void RegisterCommands(QMQtActionManager& manager);

private:
    void UpdateTitle();
    // Sets or clears the filter bits from the box's state, then refills.
    void ApplyFilterBox(CButton& box, WORD wBits);
    void Refill();
    void CloseFrame();

    CMidiEventListBox m_list;
    CButton m_buttonNew;
    CButton m_buttonDelete;
    CButton m_buttonApply;
    CButton m_buttonCancel;
    CButton m_checkScroll;
    CButton m_checkNotesOn;
    CButton m_checkNotesOff;
    CButton m_checkControl;
    CButton m_checkMeta;
    CButton m_checkSysEx;
    std::array<std::unique_ptr<CStatic>, CMidiEventListBox::kColumns> m_headers;
    std::unique_ptr<Ui::CMidiEventList> m_pForm;
    CBrush m_backgroundBrush;
    bool m_bInitialised = false;
    bool m_bScrollWhenPlaying = false;
    bool m_bSendingSelection = false;
};

} // namespace qm
