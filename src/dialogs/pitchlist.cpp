/*
 * Refills a combo box with 128 keys, highest first, so key 60 sits in row 67; the device manager
 * decides between drum and note names.
 */
#include "dialogs/pitchlist.h"

#include "midi/model/midinote.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "resources/instrumentnaming.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace qm {

namespace {

constexpr int kDrumNameScheme = 8;
constexpr int kDefaultDrumChannel = 9;

bool IsDrumChannelOf(int nPort, int nChannel)
{
    // Without a manager, or with a port outside its device list, the channel number alone decides.
    if (CMidiDeviceManager* pManager = CMidiDeviceManager::GetInstance())
        if (nPort >= 0 && std::size_t(nPort) < pManager->GetDevices().size())
            return pManager->IsDrumChannel(nPort, nChannel);
    return nChannel == kDefaultDrumChannel;
}

} // namespace

void FillPitchList(QComboBox* pBox, int nPort, int nChannel)
{
    if (!pBox)
        return;
    // The box's listeners hear neither the clearing nor the final selection of row 0.
    const QSignalBlocker blocker(pBox);
    pBox->clear();
    const bool bDrums = IsDrumChannelOf(nPort, nChannel);
    for (int key = 127; key >= 0; --key)
        pBox->addItem(
            QString::fromUtf8(bDrums ? GetDrumName(key, kDrumNameScheme) : CMidiNote::GetNoteName(key)), key);
    pBox->setCurrentIndex(0);
}

} // namespace qm
