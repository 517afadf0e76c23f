// CMidiSelectionDialog ("Select"): replaces the selection of a MIDI document by the events of the
// chosen tracks, voices (or channels, for a document without score) and time range. OK applies
// the choice itself; Cancel leaves the selection alone.
#pragma once

#include "framework/controls/edit.h"
#include "framework/windows/dialog.h"
#include "midi/ui/colorlistbox.h"

class QAbstractSlider;
class QCheckBox;
class QListWidget;

namespace Ui {
class CMidiSelectionDialog;
}

namespace qm {

class CMidi;
class CMidiTrack;
class CMidiView;

class CMidiSelectionDialog : public CDialog
{
public:
    enum : UINT { IDD = 20611 };

    CMidiSelectionDialog(CMidi* pMidi, CWnd* pParentWnd);
    ~CMidiSelectionDialog() override;

    // The track the tracks list marks and prefers when it selects tracks by itself.
    void SetCurrentTrack(CMidiTrack* pTrack) { m_pCurrentTrack = pTrack; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void OnAll();
    void OnSetFocusFrom();
    void OnChangeFrom();
    void OnKillFocusFrom();
    void OnSetFocusTo();
    void OnChangeTo();
    void OnKillFocusTo();
    void OnFullTime();
    void OnAllTracks();
    void OnTracksSelChange();
    void OnVoicesSelChange();
    void OnAllVoices();
    using CDialog::OnVScroll;
    // nSBCode 0 (the upper arrow) adds a step to the bar's time, 1 subtracts one; others keep it.
    void OnVScroll(UINT nSBCode, QAbstractSlider* pScrollBar);

    int GetFromTick() const { return m_nFrom; }
    int GetToTick() const { return m_nTo; }

private:
    Ui::CMidiSelectionDialog* Form() const;
    CMidiView* ParentMidiView() const;
    // Writes the tick's text into its edit, forgets the edit's history and syncs the controls.
    void UpdateFromText();
    void UpdateToText();
    void UpdateTimeText(CEdit& edit, int nTick);
    void SyncControls();
    // The edit's text as a tick; -1 when it is no time.
    long long ParseEdit(CEdit& edit) const;
    // A typed change: a bad text is undone with a beep and selected.
    void ChangeTime(CEdit& edit, int& nTick);
    // Leaving the field: the tick snapped and bounded to the piece.
    bool LeaveTime(CEdit& edit, int& nTick);
    int BoundToPiece(int nTick) const;
    bool AnyTrackSelected() const;
    void SetChecked(QCheckBox* pBox, bool bChecked);

    CColorListBox m_listVoices;
    CEdit m_editFrom;
    CEdit m_editTo;
    CMidi* m_pMidi;
    CWnd* m_pParentView;
    CMidiTrack* m_pCurrentTrack = nullptr;
    int m_nFrom = -1;
    int m_nTo = -1;
    int m_nPieceStart = -1;
    int m_nPieceEnd = -1;
    unsigned m_nVoiceMask = ~0u;
};

} // namespace qm
