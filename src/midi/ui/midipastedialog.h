// CMidiPasteDialog ("Paste Special"): how the MIDI clipboard is pasted into a part: the paste
// mode, the track that receives the material (or the first of them), the repetitions and the
// start tick. It changes nothing itself; the callers paste with its answers.
#pragma once

#include "framework/controls/edit.h"
#include "framework/windows/dialog.h"

#include <vector>

class QAbstractSlider;
class QComboBox;
class QScrollBar;

namespace qm {

class CMidiPart;
class CMidiTrack;
class CMidiView;

class CMidiPasteDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20610 };
    enum : UINT {
        kStartTimeEditId = 20993,
        kStartFromId = 20994,
        kAllToTrackId = 20995,
        kTrackListId = 20996,
        kStartTimeBarId = 21000,
        kRepetitionsEditId = 21001,
        kRepetitionsBarId = 21002,
        kNewTrackId = 21007,
    };
    // The paste modes, the radio order of the form.
    enum : int { kModeNewTrack = 0, kModeAdd = 1, kModeReplace = 2, kModeMakeRoom = 3 };
    enum : UINT { kMaxRepetitions = 100 };

    // A parent that is a MIDI view snaps the start time to its grid.
    CMidiPasteDialog(CMidiPart* pPart, CWnd* pParentWnd);
    ~CMidiPasteDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void OnSetFocusRepetitions() { m_editRepetitions.SetSel(0, -1); }
    void OnSetFocusStartTime() { m_editStartTime.SetSel(0, -1); }
    void OnChangeRepetitions();
    void OnChangeStartTime();
    void OnKillFocusStartTime();
    void OnTrackChoice(UINT nId);
    using CDialog::OnVScroll;
    // 0 the upper arrow (one more repetition, one step later), 1 the lower arrow; others nothing.
    void OnVScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar);

    // Set before DoModal.
    void SetInitialStartTick(int nTick) { m_nInitialStartTick = nTick; }
    void SetTrack(CMidiTrack* pTrack) { m_pTrack = pTrack; }
    void SetTrackChoice(int nChoice) { m_nTrackChoice = nChoice; }
    void EnableTrackChoice(bool bEnable) { m_bTrackChoiceEnabled = bEnable; }

    // The answers after OK.
    int GetPasteMode() const { return m_nPasteMode; }
    int GetStartTick() const { return m_nStartTick; }
    UINT GetRepetitions() const { return m_nRepetitions; }
    // 0 start from the track, 1 everything to the track.
    int GetTrackChoice() const { return m_nTrackChoice; }
    // The chosen track; null when the list had no selection.
    CMidiTrack* GetTrack() const { return m_pTrack; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // The form's widget of the name and class; null before the window exists.
    template <class W> W* FormChild(const char* lpszName) const;
    QScrollBar* ScrollBar(UINT nId) const;
    QComboBox* TrackList() const;
    // The tick on the parent view's grid, or the initial tick when that is strictly nearer.
    int Snapped(int nTick);
    void ShowStartTick();

    CEdit m_editStartTime;
    CEdit m_editRepetitions;
    CString m_strStartTime;
    UINT m_nRepetitions = 1;
    int m_nStartTick = 0;
    int m_nInitialStartTick = 0;
    int m_nPasteMode = kModeAdd;
    int m_nTrackChoice = 0;
    bool m_bTrackChoiceEnabled = true;
    CMidiTrack* m_pTrack = nullptr;
    CMidiPart* m_pPart;
    CMidiView* m_pParentView;
    // The tracks of the list, in its order.
    std::vector<CMidiTrack*> m_tracks;
};

} // namespace qm
