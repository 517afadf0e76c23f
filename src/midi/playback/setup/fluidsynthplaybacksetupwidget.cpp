/*
 * Fills a setup form from two sources and writes it back to the store. FluidSynth itself supplies
 * the ranges and the bank-select options, while the stored settings of one device supply the
 * values. Reload runs the whole path from store to controls, and Apply runs the opposite way. The
 * SoundFont list shows the library shared by the devices, and the row selected in it stands for
 * the first entry of the device's own list. SetDevice swaps the two per-device stores and reloads,
 * so the controls and the stores name the same device.
 */
#include "midi/playback/setup/fluidsynthplaybacksetupwidget.h"

#include "framework/windows/eventguard.h"
#include "midi/playback/setup/fluidsynthsoundfontslibrarydlg.h"

#include "ui_fluidsynthplaybacksetupwidget.h"

#include <QComboBox>

#include <fluidsynth.h>

#include <cstdlib>

namespace qm {

namespace {

// Gives the box the range FluidSynth reports for the setting, or 0 to 1 when the query fails. Both
// limits are set again after a failure, so nothing the call may have written is used.
void SetNumberRange(QDoubleSpinBox* pBox, fluid_settings_t* pSettings, const char* pszName)
{
    double fMin = 0, fMax = 1;
    if (fluid_settings_getnum_range(pSettings, pszName, &fMin, &fMax) != FLUID_OK) {
        fMin = 0;
        fMax = 1;
    }
    pBox->setRange(fMin, fMax);
}

// Callback for fluid_settings_foreach_option, called once per option. pData must have been passed
// as a QComboBox*, since the cast from void* checks nothing.
void AddComboOption(void* pData, const char*, const char* pszOption)
{
    static_cast<QComboBox*>(pData)->addItem(QString::fromUtf8(pszOption));
}

// Text that does not start with a number, the empty string included, reads as 0.
double StoredNumber(const CFluidSynthSettingsManager& settings, const char* pszName)
{
    return std::strtod(settings.GetValue(pszName).c_str(), nullptr);
}

// Reads decimal digits up to the first other character, so "3.7" gives 3 and "yes" gives 0.
int StoredInt(const CFluidSynthSettingsManager& settings, const char* pszName)
{
    return int(std::strtol(settings.GetValue(pszName).c_str(), nullptr, 10));
}

} // namespace

// Only builds the stores and wires the button; the controls get their values in Reload.
CFluidSynthPlaybackSetupWidget::CFluidSynthPlaybackSetupWidget(QWidget* pParent)
    : QMQtFormWidget(new QMQtUIImpl<Ui::CFluidSynthPlaybackSetupWidget>, pParent)
    , m_pForm(GetFormUi<Ui::CFluidSynthPlaybackSetupWidget>())
    , m_pSettings(std::make_unique<CFluidSynthSettingsManager>(8364))
    , m_library(kSoundfontLibraryProperty)
    , m_pDeviceList(std::make_unique<CFluidSynthSoundfontsManager>(8363))
{
    m_pForm->tabWidget->setCurrentIndex(0);
    connect(m_pForm->btnSoundfontLibrary, &QPushButton::clicked, this,
        GuardedSlot("OnSoundfontLibrary", [this] { OnSoundfontLibrary(); }));
}

CFluidSynthPlaybackSetupWidget::~CFluidSynthPlaybackSetupWidget() = default;

void CFluidSynthPlaybackSetupWidget::Reload()
{
    // A settings object made only to be asked for ranges and options; no stored value goes into
    // it. If it cannot be made, the controls keep the ranges and options they had and the stored
    // values are still shown.
    fluid_settings_t* pDefaults = new_fluid_settings();
    if (pDefaults) {
        SetNumberRange(m_pForm->spinBoxSynthGain, pDefaults, "synth.gain");
        SetNumberRange(m_pForm->spinBoxChorusDepth, pDefaults, "synth.chorus.depth");
        SetNumberRange(m_pForm->spinBoxChorusLevel, pDefaults, "synth.chorus.level");
        SetNumberRange(m_pForm->spinBoxChorusSpeed, pDefaults, "synth.chorus.speed");
        int nMin = 0, nMax = 1;
        if (fluid_settings_getint_range(pDefaults, "synth.chorus.nr", &nMin, &nMax) != FLUID_OK) {
            nMin = 0;
            nMax = 1;
        }
        m_pForm->spinBoxChorusVoices->setRange(nMin, nMax);
        // A chorus setting that the FluidSynth in use does not have reports FLUID_NO_TYPE, and its
        // box is greyed out.
        const auto known = [pDefaults](const char* pszName) {
            return fluid_settings_get_type(pDefaults, pszName) != FLUID_NO_TYPE;
        };
        m_pForm->spinBoxChorusDepth->setEnabled(known("synth.chorus.depth"));
        m_pForm->spinBoxChorusLevel->setEnabled(known("synth.chorus.level"));
        m_pForm->spinBoxChorusSpeed->setEnabled(known("synth.chorus.speed"));
        m_pForm->spinBoxChorusVoices->setEnabled(known("synth.chorus.nr"));
        // Filled afresh on every reload, so the options are not listed twice.
        m_pForm->comboBoxMidiBank->clear();
        fluid_settings_foreach_option(
            pDefaults, "synth.midi-bank-select", m_pForm->comboBoxMidiBank, AddComboOption);
    }

    const CFluidSynthSettingsManager& settings = *m_pSettings;
    // The values must follow the ranges, because a Qt spin box clamps what it is given to its
    // current range. With the fallback range of 0 to 1, a stored 1.5 would show as 1.
    m_pSettings->Load();
    m_pForm->spinBoxSynthGain->setValue(StoredNumber(settings, "synth.gain"));
    m_pForm->spinBoxChorusDepth->setValue(StoredNumber(settings, "synth.chorus.depth"));
    m_pForm->spinBoxChorusLevel->setValue(StoredNumber(settings, "synth.chorus.level"));
    m_pForm->spinBoxChorusSpeed->setValue(StoredNumber(settings, "synth.chorus.speed"));
    // A combo box that is not editable can only take a text already in its list, so the options
    // have to be filled in first.
    m_pForm->comboBoxMidiBank->setCurrentText(
        QString::fromStdString(settings.GetValue("synth.midi-bank-select")));
    m_pForm->checkChorusEnable->setChecked(StoredInt(settings, "synth.chorus.active") > 0);
    m_pForm->spinBoxChorusVoices->setValue(StoredInt(settings, "synth.chorus.nr"));
    if (pDefaults)
        delete_fluid_settings(pDefaults);

    // Filling clears the list and its selection with it, so the device's SoundFont is selected
    // afterwards.
    FillSoundfontList(m_library, m_pForm->listWidgetSoundfonts);
    SelectDeviceSoundfont();
}

// Looks for the device's first SoundFont among the library items by comparing whole paths, case
// included. The first match wins. Without a match the first row becomes current, and an empty list
// is left alone.
void CFluidSynthPlaybackSetupWidget::SelectDeviceSoundfont()
{
    m_pDeviceList->Load();
    const QString path = QString::fromUtf8(m_pDeviceList->GetPath(0).GetString());
    QListWidget* pList = m_pForm->listWidgetSoundfonts;
    for (int i = 0; i < pList->count(); ++i) {
        if (pList->item(i)->data(Qt::UserRole).toString() == path) {
            pList->setCurrentRow(i);
            return;
        }
    }
    if (pList->count() > 0)
        pList->setCurrentRow(0);
}

// The setting names must stay the same as those Reload reads, or a stored value would not come
// back into its control.
void CFluidSynthPlaybackSetupWidget::Apply()
{
    m_pSettings->SetFloat("synth.gain", m_pForm->spinBoxSynthGain->value());
    m_pSettings->SetValue("synth.midi-bank-select", m_pForm->comboBoxMidiBank->currentText().toStdString());
    m_pSettings->SetInt("synth.chorus.active", m_pForm->checkChorusEnable->isChecked() ? 1 : 0);
    m_pSettings->SetFloat("synth.chorus.depth", m_pForm->spinBoxChorusDepth->value());
    m_pSettings->SetFloat("synth.chorus.level", m_pForm->spinBoxChorusLevel->value());
    m_pSettings->SetInt("synth.chorus.nr", m_pForm->spinBoxChorusVoices->value());
    m_pSettings->SetFloat("synth.chorus.speed", m_pForm->spinBoxChorusSpeed->value());
    m_pSettings->Save();

    // With nothing selected, the device keeps the SoundFont list it has stored. Otherwise the list
    // is emptied before the add, which makes the chosen path entry 0, the one
    // SelectDeviceSoundfont looks up.
    const QList<QListWidgetItem*> selected = m_pForm->listWidgetSoundfonts->selectedItems();
    if (!selected.isEmpty()) {
        m_pDeviceList->Clear();
        m_pDeviceList->Add(CString(selected.front()->data(Qt::UserRole).toString().toUtf8().constData()));
        m_pDeviceList->Save();
    }
}

// Both ids must belong to the same device. The former stores go without being saved and Reload
// overwrites the controls, so call Apply first if edits are to be kept. The library is not
// replaced, as it does not depend on the device.
void CFluidSynthPlaybackSetupWidget::SetDevice(DWORD nSettingsId, DWORD nListId)
{
    m_pSettings = std::make_unique<CFluidSynthSettingsManager>(nSettingsId);
    m_pDeviceList = std::make_unique<CFluidSynthSoundfontsManager>(nListId);
    Reload();
}

// The dialog edits the library through a store object of its own, so after OK this page has to
// load it again. The refill also drops a pick not yet applied: the row of the stored SoundFont
// becomes current again.
void CFluidSynthPlaybackSetupWidget::OnSoundfontLibrary()
{
    CFluidSynthSoundfontsLibraryDlg dialog;
    if (dialog.DoModal() == IDOK) {
        FillSoundfontList(m_library, m_pForm->listWidgetSoundfonts);
        SelectDeviceSoundfont();
    }
}

} // namespace qm
