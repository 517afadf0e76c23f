// "Playback Setup": which MIDI output devices playback uses, with the settings page of the selected
// software synthesizer. The enabled devices are stored by name in "Midi Devs"/"OutDevNames" once
// the device manager has taken the new set.
#pragma once

#include "framework/controls/scrolllistbox.h"
#include "framework/windows/dialog.h"
#include "midi/playback/devices/mididevicemanager.h"

#include <vector>

class QListWidget;

namespace qm {

class CMidiDeviceDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20602, kListId = 20978 };
    static constexpr int kFirstVstDevice = 4;

    explicit CMidiDeviceDialog(CWnd* pParent = nullptr);
    ~CMidiDeviceDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    void LoadDevices();
    void FillDeviceList();
    void OnSelectionChanged();
    void OnRefresh();
    // Stores and applies the checked devices; false when the device manager refused them.
    bool Apply();

    DWORD GetPortMask() const { return m_dwPortMask; }
    // Whether a new device set was taken while the dialog was open (OK or Apply), so that the
    // documents move their instruments to it.
    bool HasAppliedDevices() const { return m_bAppliedDevices; }
    QListWidget* GetList() const;
    // The list's one tab stop stands at the "Sound Source" header, so the names line up under it.
    void UpdateNameTabStop();
    // The settings ids the SoundFont page is bound to (0 when another page shows).
    std::pair<DWORD, DWORD> GetBoundSoundFontSettings() const { return m_bound; }

protected:
    // Hands the device set to the manager (made when there is none yet).
    virtual bool ApplyDevices(const std::vector<CMidiDeviceInfo>& devices, DWORD dwPortMask);

private:
    CCheckScrollListBox m_list;
    DWORD m_dwPortMask = 0;
    bool m_bAppliedDevices = false;
    std::vector<CMidiDeviceInfo> m_devices;
    std::pair<DWORD, DWORD> m_bound {};
};

} // namespace qm
