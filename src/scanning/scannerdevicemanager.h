// The one process-wide way to a scanner: a back end behind CScannerDeviceManagerPimpl, the cached
// device list (refreshed on a task of its own), the settings to apply before a preview or scan, and
// the outcome of the last scan. The back end reports through the signals of its CScannerSignals.
#pragma once

#include "framework/core/afxstr.h"
#include "imaging/image.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

struct TScannerDeviceInfo
{
    CString strId;
    CString strName;
    CString strDescription;
};

struct TScanSettings
{
    std::int32_t nColorMode = 0; // 0 black and white by threshold, 1 grey levels, 2 colour
    std::int32_t nBitsPerPixel = 0;
    float fThreshold = 0;
    float fBrightness = 0;
    float fContrast = 0;
    float fXResolution = 0;
    float fYResolution = 0;
    float fRangeMin = 0;
    float fRangeMax = 0;
};

class CScannerSignals : public QObject
{
    Q_OBJECT
public:
    using Request = std::int32_t;
    CScannerSignals();

signals:
    void status(const qm::CString& statusMessage);
    // Emitted from the scan thread; a directly connected receiver may set cancelled.
    void progress(bool done, float percentProgress, bool& cancelled);
    void ready();
    void unready();
    void deviceChanged(const qm::CString& id);
    void deviceRequested(qm::CScannerSignals::Request request);
    void deviceAnswered(qm::CScannerSignals::Request request);
    void deviceListRefreshed();
};

class CScannerDeviceManagerPimpl
{
public:
    virtual ~CScannerDeviceManagerPimpl() = default;
    // May block; runs on the refresh task's thread.
    virtual std::vector<TScannerDeviceInfo> EnumerateDevices() = 0;
    virtual bool ConnectDevice(const CString& id) = 0;
    virtual void DisconnectDevice() = 0;
    virtual CString GetConnectedDeviceId() = 0;
    // A new record owned by the caller, or null; runs on a worker thread.
    virtual TImage* Scan() = 0;
    virtual bool IsAvailable() = 0;
    virtual bool IsReady() = 0;
    virtual bool IsSelected() = 0;
    virtual bool IsCancelled() = 0;
    virtual void MarshalItem() = 0;
    virtual void ApplyScanSettings(const TScanSettings& settings) = 0;

    CScannerSignals* GetSignals() { return &m_signals; }

protected:
    CScannerSignals m_signals;
};

// The back end of this platform (SANE); defined beside it.
std::unique_ptr<CScannerDeviceManagerPimpl> CreatePlatformScannerBackEnd();

class CScannerDeviceManager
{
public:
    // Nanoseconds of a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    explicit CScannerDeviceManager(std::unique_ptr<CScannerDeviceManagerPimpl> pImpl);
    ~CScannerDeviceManager();
    CScannerDeviceManager(const CScannerDeviceManager&) = delete;
    CScannerDeviceManager& operator=(const CScannerDeviceManager&) = delete;

    // Created with the platform back end on the first call, from any thread.
    static CScannerDeviceManager& Instance();
    static bool HasInstance();

    CScannerSignals* GetSignals();
    bool IsAvailable();
    bool IsReady();
    bool IsSelected();
    bool IsCancelled();
    bool ConnectDevice(const CString& id);
    void Disconnect();
    CString GetConnectedDeviceId();
    std::vector<TScannerDeviceInfo> GetDeviceList() const;
    const TScanSettings& GetScanSettings() const { return m_settings; }
    void SetScanSettings(const TScanSettings& settings) { m_settings = settings; }
    void ApplyScanSettings();

    void RefreshDeviceList();
    bool NeedsRefresh() const;
    // Acquires one image behind a progress dialog; empty when the scan failed or was cancelled.
    CImage Scan();
    // Waits for a running refresh, then deletes the back end.
    void Shutdown();

    // Tests: another clock, another back end (after waiting for a running refresh).
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void ReplaceBackEnd(std::unique_ptr<CScannerDeviceManagerPimpl> pImpl);
    // Tests: waits for the running refresh, if any.
    void WaitForRefresh();

private:
    std::unique_ptr<CScannerDeviceManagerPimpl> m_pImpl;
    TScanSettings m_settings;
    bool m_bCancelled = false;
    std::int64_t m_nRefreshStart = 0;
    std::future<void> m_refresh;
    mutable std::mutex m_devicesMutex;
    std::vector<TScannerDeviceInfo> m_devices;
    Clock m_clock;
};

TScannerDeviceInfo LoadSelectedDevice();
void SaveSelectedDevice(const TScannerDeviceInfo& info);

// The application's start-up and exit hooks.
bool IsScanningAvailable();
void ShutdownScannerDeviceManager();

} // namespace qm

Q_DECLARE_METATYPE(qm::CString)
