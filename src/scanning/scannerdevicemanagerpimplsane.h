// The scanner back end over SANE: local devices by their SANE names, one open handle, settings
// written to the device's options, one frame read per scan and kept as "ScanImage.tif" in the
// application-data folder.
//
// It stands in for the Windows Image Acquisition back end, which has no Linux counterpart: the
// status texts, the signal order, the nearest-valid-value rule and the cancel behaviour are kept,
// while the COM pieces (the WIA transfer callback, COM error texts, marshalling the root item
// between threads) have nothing to do here and are not built.
#pragma once

#include "scanning/scannerdevicemanager.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace qm {

// What a device allows for one setting. A list is {count, nominal, valid values...}; a range is
// {minimum, nominal, maximum, step}.
enum : int {
    kValidValuesRange = 0x10,
    kValidValuesList = 0x20,
};

// The allowed value nearest to the wish: from a list the nearer neighbour (a tie takes the higher),
// from a range the wish clamped to it (the step is not applied). None when the flags name neither
// kind or the values are too few.
std::optional<int> FindNearestValidValue(int nFlags, std::vector<int> values, int nWish);
// The value to write for a wish: the nearest valid one; without one, the wish itself when there is
// no warning, else none after logging the warning followed by the wish.
std::optional<int> ValueToWrite(
    int nFlags, const std::vector<int>& values, int nWish, const char* lpszWarning);
// The device's scan mode for a colour mode: 1 grey, 2 colour, anything else black and white.
const char* ScanModeName(int nColorMode);

class CScannerDeviceManagerPimplSane : public CScannerDeviceManagerPimpl
{
public:
    CScannerDeviceManagerPimplSane();
    ~CScannerDeviceManagerPimplSane() override;

    std::vector<TScannerDeviceInfo> EnumerateDevices() override;
    bool ConnectDevice(const CString& id) override;
    void DisconnectDevice() override;
    CString GetConnectedDeviceId() override;
    TImage* Scan() override;
    bool IsAvailable() override { return m_bInitialised; }
    bool IsReady() override;
    bool IsSelected() override { return IsReady(); }
    bool IsCancelled() override { return m_bCancel; }
    // One handle, used by one thread at a time: nothing to prepare.
    void MarshalItem() override { }
    void ApplyScanSettings(const TScanSettings& settings) override;

private:
    struct Frame;
    // Every setting written to the open device, whose options all its sources share.
    void ApplySettingsToItem(const TScanSettings& settings);
    // One image transferred from the current source, with progress and the closing status.
    TImage* DownloadItem();
    bool ReadFrame(Frame& frame);
    // One numeric option written as the nearest value the device allows; a failing write is
    // skipped.
    void WriteItemProperty(const char* lpszName, int nValue, const char* lpszWarning);
    void SetStringOption(const char* lpszName, const char* lpszValue);
    std::vector<CString> SourceNames();
    void EmitStatus(const char* lpszText);

    // Serialises every SANE call of this back end.
    std::recursive_mutex m_mutex;
    bool m_bInitialised = false;
    // Read without the lock, so that asking whether a device is ready never waits for a scan.
    std::atomic<void*> m_hDevice { nullptr };
    CString m_strDeviceId;
    bool m_bCancel = false;
};

} // namespace qm
