/*
 * Passes the MIDI document's requests about instruments and channels on to the output device
 * manager, held by reference in m_manager, which therefore has to outlive this object. Channel
 * colours and whole-number settings come from the program's settings owner instead, fetched anew
 * on each call, so a replaced owner takes effect at once. Sending a message and asking for a
 * native device go around the manager as well.
 */
#include "midi/playback/devices/mididevicemanagerservices.h"

#include "midi/model/midiinstrument.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "settings/propertiesowner.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"

namespace qm {

// Hands the manager the transposition that the instrument already carries, through the same setter
// as SetTranspose.
void CMidiDeviceManagerServices::NewInstrument(CMidiInstrument& instrument)
{
    m_manager.SetChannelTranspose(instrument.GetTranspose(), &instrument);
}

void CMidiDeviceManagerServices::SetPan(CMidiInstrument& instrument, int nPan)
{
    m_manager.SetChannelPan(nPan, &instrument);
}

void CMidiDeviceManagerServices::SetVolume(CMidiInstrument& instrument, int nVolume)
{
    m_manager.SetChannelVolume(nVolume, &instrument);
}

void CMidiDeviceManagerServices::SetTranspose(CMidiInstrument& instrument, int nTranspose)
{
    m_manager.SetChannelTranspose(nTranspose, &instrument);
}

void CMidiDeviceManagerServices::SetCurrentProgram(CMidiInstrument& instrument, int nProgram)
{
    m_manager.SetChannelProgram(nProgram, &instrument);
}

bool CMidiDeviceManagerServices::IsActive(const CMidiInstrument& instrument) const
{
    return m_manager.IsInstrumentActive(&instrument);
}

bool CMidiDeviceManagerServices::AssignInstruments(CMidi& midi)
{
    return m_manager.AssignInstruments(midi);
}

int CMidiDeviceManagerServices::GetFirstEnabledPort() const
{
    return m_manager.GetFirstEnabledPort();
}

bool CMidiDeviceManagerServices::IsDrumChannel(int nPort, int nChannel) const
{
    return m_manager.IsDrumChannel(nPort, nChannel);
}

COLORREF CMidiDeviceManagerServices::GetChannelColor(int nChannel) const
{
    // Colours are unsigned settings: the whole-number getter would read every channel as black.
    const IPropertiesOwner* pSettings = GetSettingsApp();
    // The double modulo keeps the index within 0 to 15 for negative channels too, since % keeps
    // the sign of its left operand: -1 stays -1, becomes 15 after adding 16, and selects setting
    // 1299.
    return pSettings ? COLORREF(pSettings->GetDialogDword(DWORD(1284 + ((nChannel % 16) + 16) % 16))) : 0;
}

TMidiChannelState CMidiDeviceManagerServices::GetChannelState(int nPort, int nChannel) const
{
    // A channel without a slot gets this state back just as it was constructed.
    TMidiChannelState state;
    if (const TMidiChannelSlot* pSlot = m_manager.GetChannelSlot(nPort, nChannel)) {
        state.nProgram = pSlot->bProgram;
        state.nPan = pSlot->nPan;
        state.nVolume = pSlot->nVolume;
        state.nTranspose = pSlot->nTranspose;
    }
    return state;
}

void CMidiDeviceManagerServices::SendNow(DWORD word)
{
    MidiMessage16(word, 0);
}

bool CMidiDeviceManagerServices::IsNativeDeviceOpen(int nDevice) const
{
    return NativeDeviceAt(nDevice) != nullptr;
}

int CMidiDeviceManagerServices::GetSettingInt(UINT nId, int nDefault) const
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (!pSettings)
        return nDefault;
    // The first map that holds the id decides. If its item is neither int nor dword, the default
    // is returned and a dialog item with the same id is not consulted.
    for (const CPropertyMap* pMap : { pSettings->GetHiddenMap(), pSettings->GetDialogMap() }) {
        if (!pMap)
            continue;
        const auto it = pMap->GetItems().find(DWORD(nId));
        if (it == pMap->GetItems().end())
            continue;
        // The getter has to match both the map and the stored type.
        const bool bHidden = pMap == pSettings->GetHiddenMap();
        if (dynamic_cast<const CPropertyItem_int*>(it->second.get()))
            return bHidden ? pSettings->GetHiddenInt(nId) : pSettings->GetDialogInt(nId);
        // Colours and mode words are stored unsigned (the voice colours 1554 on, the colour mode 160).
        if (dynamic_cast<const CPropertyItem_dword*>(it->second.get()))
            return int(bHidden ? pSettings->GetHiddenDword(nId) : pSettings->GetDialogDword(nId));
        return nDefault;
    }
    return nDefault;
}

} // namespace qm
