// The modeless "Set Playback Range" tool window: the first and last measure playback covers
// (counted from 1) and whether it loops. At most one is open; document activations refill it.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CMidi;

class CMidiPlayRangeDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 168,
        kFromEdit = 1152,
        kToEdit = 1153,
        kFromSpin = 1168,
        kToSpin = 1169,
        kLoopBox = 1040,
    };
    // The spins' limits (16-bit values).
    static constexpr int kMaxMeasure = 32767;

    explicit CMidiPlayRangeDialog(CMidi* pMidi, CWnd* pParent = nullptr);
    ~CMidiPlayRangeDialog() override;

    static CMidiPlayRangeDialog* GetOpen();
    // The playback-range command: refills the open dialog or opens one for the document.
    static void ShowFor(CMidi* pMidi);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnClose() override;
    // Enter plays, as the Play button does.
    void OnOK() override;
    void OnCancel() override;

    BOOL SetMidi(CMidi* pMidi);
    CMidi* GetMidi() const { return m_pMidi; }
    // Stores the shown range in the document; false (with its message) for a refused entry.
    bool ApplyRange();
    void OnPlay();
    void OnCloseButton();
    void OnCancelButton();
    void OnFirstMeasure();
    void OnLastMeasure();

    int GetFromMeasure() const { return m_nFrom; }
    int GetToMeasure() const { return m_nTo; }

private:
    bool Fill();
    void NotifyRangeChanged();

    CMidi* m_pMidi;
    int m_nFrom = 0;
    int m_nTo = 0;
    int m_nLoop = 0;
    int m_nFirst = 0;
    int m_nLast = 0;
};

} // namespace qm
