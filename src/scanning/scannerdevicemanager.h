// The scanner device manager as the application sees it at start-up and exit: whether scanning is
// available, and the shut-down that waits for its device-list task. No scanner back end is
// connected yet, so scanning is reported unavailable.
#pragma once

namespace qm {

bool IsScanningAvailable();
void ShutdownScannerDeviceManager();

} // namespace qm
