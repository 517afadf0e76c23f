// CMidiTrackDialog ("Track Properties"): renames a MIDI track, transposes its notes, deletes it,
// appends a new track to its part, or opens a piano roll or an event list on it. Every change is
// one undo step of the document's edit transaction; the caller reads no result.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

#include <QPointer>

class QLineEdit;
class QSpinBox;

namespace qm {

class CEditTransaction;
class CMidiTrack;

class CMidiTrackDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20594 };
    // Transpositions the dialog offers, in semitones.
    enum : int { kMinTranspose = -64, kMaxTranspose = 64 };

    explicit CMidiTrackDialog(CMidiTrack* pTrack, CWnd* pParentWnd = nullptr);
    ~CMidiTrackDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnDeleteTrackButton();
    void OnNewTrackButton();
    void OnPianoRollButton();
    void OnEventListButton();
    void OnSetFocusName();

    CMidiTrack* GetTrack() const { return m_pTrack; }

private:
    void OpenView(int nKind);
    void UpdateAllViews();

    CString m_strName;
    int m_nTranspose = 0;
    CMidiTrack* m_pTrack;
    CEditTransaction* m_pTransaction = nullptr;
    QPointer<QSpinBox> m_pSpin;
    QPointer<QLineEdit> m_pName;
};

} // namespace qm
