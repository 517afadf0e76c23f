// CFluidSynthPlaybackSetupWidget: the setup page of the SoundFont devices. It edits one device's
// synthesiser settings (gain, bank-select mode, chorus) and picks its SoundFont from the library;
// the device takes them up on its next open or reset.
#pragma once

#include "framework/core/wintypes.h"
#include "framework/windows/dialog.h"
#include "midi/playback/setup/playbacksetupwidget.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"

#include <memory>

namespace Ui {
class CFluidSynthPlaybackSetupWidget;
}

namespace qm {

class CFluidSynthPlaybackSetupWidget : public QMQtFormWidget, public IPlaybackSetupWidget
{
    Q_OBJECT
public:
    // Edits "Soundfont A" until SetDevice names another device.
    explicit CFluidSynthPlaybackSetupWidget(QWidget* pParent = nullptr);
    ~CFluidSynthPlaybackSetupWidget() override;

    // The controls' ranges and options from FluidSynth, their values from the stored settings, the
    // library into the list with the device's SoundFont selected.
    void Reload() override;
    // Stores the controls; the selected SoundFont becomes the device's only one.
    void Apply() override;
    void SetDevice(DWORD nSettingsId, DWORD nListId);
    // Runs the library dialog; after OK the list shows the library again.
    void OnSoundfontLibrary();

private:
    void SelectDeviceSoundfont();

    Ui::CFluidSynthPlaybackSetupWidget* m_pForm; // the form the base owns
    std::unique_ptr<CFluidSynthSettingsManager> m_pSettings;
    CFluidSynthSoundfontsManager m_library;
    std::unique_ptr<CFluidSynthSoundfontsManager> m_pDeviceList;
};

} // namespace qm
