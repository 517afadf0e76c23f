// CDrumTrackCreateDialog ("Generate Automatic Drumtrack Pattern"): turns the drum notes of a range
// of measures of a MIDI document (one track, or all) into a drum pattern and saves it as the
// user's pattern file of the given name and style.
#pragma once

#include "framework/windows/dialog.h"
#include "score/model/drumdata.h"

namespace qm {

class CMidi;

class CDrumTrackCreateDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 274,
        IDC_TRACK = 20996,
        IDC_BEGIN = 1167,
        IDC_BEGIN_SPIN = 1168,
        IDC_LENGTH = 1169,
        IDC_LENGTH_SPIN = 1170,
        IDC_STYLE = 1171,
        IDC_NAME = 1172,
    };

    explicit CDrumTrackCreateDialog(CMidi* pMidi, CWnd* pParentWnd = nullptr);
    ~CDrumTrackCreateDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Generates and saves the pattern; the dialog stays open on an empty or unusable name, a "No"
    // to overwriting, a range without drum notes or a file that cannot be written.
    void OnOK() override;
    void UpdateRanges();

    // The pattern of the measures begin to begin + length - 1 (1-based) of the track (null: all).
    CDrumData MakePattern() const;
    const CDrumData& GetPattern() const { return m_pattern; }

    int m_nBegin = 1;
    int m_nLength = 1;
    int m_nTrack = -1;
    CString m_strName;
    int m_nStyle = 0;

private:
    CMidi* m_pMidi;
    CDrumData m_pattern;
    bool m_bInitialised = false;
};

} // namespace qm
