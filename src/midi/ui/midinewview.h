// CMidiNewView ("MIDI Views"): chooses the kind of a new MIDI view of a score document (piano
// roll, event list or overview) and the track it shows (for the overview: the part, through its
// first track). It creates nothing; the caller reads the type and the track after OK.
#pragma once

#include "framework/controls/combobox.h"
#include "framework/controls/listbox.h"
#include "framework/windows/dialog.h"

namespace qm {

class CMidi;
class CMidiTrack;
class CQuavermont4Doc;

class CMidiNewView : public CDialog
{
public:
    enum : UINT { IDD = 20777 };
    // The view kinds, the indexes of the MIDI view templates.
    enum : int { kPianoRoll = 0, kEventList = 1, kOverview = 2, kKaraoke = 3 };

    CMidiNewView(CQuavermont4Doc* pDocument, CWnd* pParentWnd);
    ~CMidiNewView() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    // The type's default track, then the list filled anew.
    void OnSelChangeType();
    void UpdateValues();
    void FillTrackList();

    int GetType() const { return m_nType; }
    void SetType(int nType) { m_nType = nType; }
    CMidiTrack* GetTrack() const { return m_pTrack; }
    int GetSelectedRow() const { return m_nSelectedRow; }

private:
    CMidi* GetMidi() const;
    CMidiTrack* DefaultTrack() const;

    CListBox m_listTracks;
    CComboBox m_comboType;
    int m_nType = kPianoRoll;
    CMidiTrack* m_pTrack = nullptr;
    CQuavermont4Doc* m_pDocument;
    int m_nSelectedRow = -1;
};

} // namespace qm
