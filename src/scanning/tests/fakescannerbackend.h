// A scanner back end for tests: a device list it is given, connects only to ids in that list,
// and scans the image it holds. Enumeration can be held at a gate to keep a refresh running.
#pragma once

#include "scanning/scannerdevicemanager.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qm::test {

class FakeScannerBackEnd : public CScannerDeviceManagerPimpl
{
public:
    std::vector<TScannerDeviceInfo> EnumerateDevices() override
    {
        ++nEnumerations;
        std::unique_lock<std::mutex> lock(gateMutex);
        gateChanged.wait(lock, [this] { return bGateOpen; });
        return devices;
    }
    bool ConnectDevice(const CString& id) override
    {
        for (const TScannerDeviceInfo& device : devices) {
            if (device.strId == id) {
                strConnected = id;
                emit m_signals.ready();
                return true;
            }
        }
        emit m_signals.unready();
        return false;
    }
    void DisconnectDevice() override { strConnected.Empty(); }
    CString GetConnectedDeviceId() override { return strConnected; }
    TImage* Scan() override
    {
        bool bCancel = false;
        emit m_signals.progress(false, 50.f, bCancel);
        bScanCancelled = bCancel || bCancelDuringScan;
        ++nScans;
        if (bScanCancelled)
            return nullptr;
        if (makeImage)
            return makeImage();
        if (nScanWidth <= 0)
            return nullptr;
        TImage* pImage = ImgNewBlank(nScanHeight, nScanWidth);
        ImgSetDpiX(pImage, 300);
        ImgSetDpiY(pImage, 300);
        return pImage;
    }
    bool IsAvailable() override { return true; }
    bool IsReady() override { return !strConnected.IsEmpty(); }
    bool IsSelected() override { return bSelected || IsReady(); }
    bool IsCancelled() override { return bScanCancelled; }
    void MarshalItem() override { ++nMarshalled; }
    void ApplyScanSettings(const TScanSettings& settings) override { applied.push_back(settings); }

    void SetGateOpen(bool bOpen)
    {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            bGateOpen = bOpen;
        }
        gateChanged.notify_all();
    }

    std::vector<TScannerDeviceInfo> devices;
    CString strConnected;
    int nScanWidth = 0;
    int nScanHeight = 0;
    bool bScanCancelled = false;
    bool bSelected = false; // chosen but not (yet) ready
    bool bCancelDuringScan = false; // as if the user cancelled the transfer
    int nMarshalled = 0;
    std::vector<TScanSettings> applied;
    // When set, makes every scanned image in place of a blank one.
    std::function<TImage*()> makeImage;
    int nScans = 0;
    std::atomic<int> nEnumerations { 0 };

private:
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool bGateOpen = true;
};

} // namespace qm::test
