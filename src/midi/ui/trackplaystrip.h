// The lower half of the MIDI console: one row of controls per instrument that a track of the
// console's MIDI document uses (voice, name, channel, port, lock, program, mute, solo, volume, pan,
// transposition), placed in the console's channel grid. Volume and pan act live while playing and
// become undoable controller events at tick 0 while stopped.
#pragma once

#include "framework/windows/wnd.h"
#include "midi/ui/consolecontrols.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace Ui {
class CTrPlayCtrls;
}

namespace qm {

class CMidi;
class CMidiInstrument;
class CMidiTrack;
class CScrollBar;
class CTrPlDlg;
class QMQtMidiConsoleChannelsWidget;

// The letter of an output port in the channel rows and the metronome: 'A' for port 1, running on
// past 'Z' ('[' for port 27) so that no two ports share a letter.
char PortLetter(int nPort);
// The letter of a device in the device list: the same, capped at 'Z'.
char DeviceListLetter(int nPort);

class CTrPlRow
{
public:
    enum Control {
        kTrack,
        kVoice,
        kNameLabel,
        kNameEdit,
        kNameCombo,
        kChannel,
        kPort,
        kLock,
        kProgram,
        kMute,
        kSolo,
        kVolume,
        kVolumeLabel,
        kPan,
        kPanLabel,
        kTranspose,
        kControlCount
    };
    static constexpr UINT kFirstControlId = 21200;

    CTrPlRow(int nGridRow, QMQtMidiConsoleChannelsWidget* pParent);
    ~CTrPlRow();
    CTrPlRow(const CTrPlRow&) = delete;
    CTrPlRow& operator=(const CTrPlRow&) = delete;

    void Init(CMidiTrack* pTrack, CMidiInstrument* pInstrument, CTrPlDlg* pStrip);
    void ConnectSignals();
    void Refresh(int nFirst, int nLast);
    void OnControl(int nControl, int nPosition = 0);
    void FillInstrumentList();
    void FillPartNameList();

    CMidiTrack* GetTrack() const { return m_pTrack; }
    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    CTrPlDlg* GetStrip() const { return m_pStrip; }
    int GetGridRow() const { return m_nGridRow; }
    QWidget* GetWidget(int nControl) const { return m_widgets[nControl]; }
    // The row's designer form: what no grid cell took stays in it.
    QWidget* GetForm() const { return m_pForm.get(); }
    CChanBox& GetVoiceBox() { return m_voice; }

    // The process-wide list of rows, newest first.
    static CTrPlRow* GetFirst() { return s_pFirst; }
    CTrPlRow* GetNext() const { return m_pNext; }

private:
    // Colours by part: the staff's instrument template takes the chosen colour (not an undoable
    // edit); otherwise a message says why not.
    void ChangeVoiceColor();
    void ApplyPartName(const CString& strName);
    void SetSlider(int nControl, int nValue);
    bool IsPlaying() const;
    void UpdateViews() const;
    void WriteVolumeAt0(CMidiInstrument* pInstrument) const;
    void MoveInstrument(int nPort, int nChannel);

    static CTrPlRow* s_pFirst;
    CTrPlRow* m_pNext = nullptr;
    CTrPlRow* m_pPrev = nullptr;
    CMidiTrack* m_pTrack = nullptr;
    CMidiInstrument* m_pInstrument = nullptr;
    CTrPlDlg* m_pStrip = nullptr;
    QMQtMidiConsoleChannelsWidget* m_pGrid;
    // The designer form the row's widgets come from; it keeps the widgets no grid cell holds.
    std::unique_ptr<QWidget> m_pForm;
    std::unique_ptr<Ui::CTrPlayCtrls> m_pUi;
    QWidget* m_widgets[kControlCount] = {};
    QWidget* m_pVolumeGroup = nullptr;
    QWidget* m_pPanGroup = nullptr;
    CChanBox m_voice;
    CMCCheckBox m_lock, m_mute, m_solo;
    CScrollBar* m_pVolumeBar = nullptr;
    CScrollBar* m_pPanBar = nullptr;
    CMCScrollBar m_volumeAdapter, m_panAdapter;
    int m_nGridRow;
};

class CTrPlDlg : public CWnd
{
public:
    explicit CTrPlDlg(CMidi* pMidi);
    ~CTrPlDlg() override;

    void SetMidi(CMidi* pMidi) { m_pMidi = pMidi; }
    CMidi* GetMidi() const { return m_pMidi; }
    // Builds one row per instrument of every track (staff-bound instruments first).
    void CreateRows();
    void OnDestroy() override;
    void SetRecordingLock(int nLocked);
    int GetRecordingLock() const { return m_nRecordingLock; }
    const std::vector<std::unique_ptr<CTrPlRow>>& GetRows() const { return m_rows; }
    QMQtMidiConsoleChannelsWidget* GetChannels() const;

    static void RefreshRows(const CMidiInstrument* pInstrument, int nFirst, int nLast);
    static void RefreshTrackRows(
        const CMidiTrack* pTrack, const CMidiInstrument* pInstrument, int nFirst, int nLast);

private:
    CMidi* m_pMidi;
    std::vector<std::unique_ptr<CTrPlRow>> m_rows;
    int m_nRecordingLock = 0;
};

// Clears the lock-all flag of the console's document and the console's lock-all button.
void UnlockMidiConsole();

} // namespace qm
