// "Metronome Settings": whether the recording metronome sounds, its port and channel, pitch and
// volume of the primary and secondary beats, lead-in measures and synchro start. The settings are
// hidden application properties, read at construction and written on OK.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CMidiMetronomeDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 20618,
        kMetronomeOn = 1431,
        kPrimaryOn = 1432,
        kSecondaryOn = 1433,
        kPrimaryKey = 1434,
        kSecondaryKey = 1435,
        kPrimaryVolume = 1436,
        kSecondaryVolume = 1437,
        kPort = 1438,
        kChannel = 1439,
        kSynchroOn = 1440,
        kLeadIn = 1441,
    };

    explicit CMidiMetronomeDialog(CWnd* pParent = nullptr);
    ~CMidiMetronomeDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void OnChannelChanged();
    void OnPortChanged();
    void OnPrimaryPitchChanged();
    void OnSecondaryPitchChanged();
    void OnSynchroClicked();
    void OnStepClicked();
    void OnMetronomeClicked();
    void OnLeadInChanged(int nValue);

private:
    void FillPitches();
    void SetCheck(const char* pName, int nCheck);
    QWidget* Find(const char* pName) const;

    int m_nMetronome, m_nPrimary, m_nSecondary, m_nSynchro, m_nStep = 0;
    int m_nPrimaryKey, m_nSecondaryKey, m_nPrimaryVolume, m_nSecondaryVolume;
    int m_nPort, m_nChannel, m_nLeadIn;
};

} // namespace qm
