#include "scanning/scannerdevicemanager.h"

namespace qm {

bool IsScanningAvailable()
{
    return false;
}

void ShutdownScannerDeviceManager() { }

} // namespace qm
