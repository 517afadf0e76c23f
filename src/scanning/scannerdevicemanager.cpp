/*
 * Forwards scanner requests to a replaceable back end and adds what is common to any of them: a
 * cached device list, a progress dialog around the scan and the stored choice of device. The list
 * is filled on a task of its own that uses the back end through a raw pointer, so whatever deletes
 * or replaces the back end waits for that task first. After Shutdown the manager object stays,
 * without a back end, and its calls answer with false, null or empty values.
 */
#include "scanning/scannerdevicemanager.h"

#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "settings/propertiesowner.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qm {

namespace {

constexpr DWORD kSelectedDeviceId = 8344;
constexpr DWORD kSelectedDeviceName = 8389;
constexpr DWORD kSelectedDeviceDescription = 8390;
constexpr double kDeviceListLifetimeSeconds = 120.0;

std::int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<CScannerDeviceManager>& InstanceSlot()
{
    static std::unique_ptr<CScannerDeviceManager> pInstance;
    return pInstance;
}

// Lets HasInstance answer without creating the manager, so that the exit hook does not start a
// back end just to shut it down. It is set after the slot is filled.
std::atomic<bool> g_bInstanceCreated { false };

} // namespace

CScannerSignals::CScannerSignals()
{
    // Qt needs these types registered by name before a queued connection can carry them to another
    // thread. The static makes it happen once, however many signal objects exist.
    static const int registered = [] {
        qRegisterMetaType<qm::CString>("qm::CString");
        qRegisterMetaType<qm::CScannerSignals::Request>("qm::CScannerSignals::Request");
        return 0;
    }();
    (void)registered;
}

CScannerDeviceManager::CScannerDeviceManager(std::unique_ptr<CScannerDeviceManagerPimpl> pImpl)
    : m_pImpl(std::move(pImpl))
    , m_clock(SteadyNanoseconds)
{
}

CScannerDeviceManager::~CScannerDeviceManager()
{
    // The task writes m_devices under m_devicesMutex, and both are destroyed before m_refresh,
    // whose own destructor would wait too late.
    WaitForRefresh();
}

CScannerDeviceManager& CScannerDeviceManager::Instance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InstanceSlot() = std::make_unique<CScannerDeviceManager>(CreatePlatformScannerBackEnd());
        g_bInstanceCreated = true;
    });
    return *InstanceSlot();
}

bool CScannerDeviceManager::HasInstance()
{
    return g_bInstanceCreated.load();
}

CScannerSignals* CScannerDeviceManager::GetSignals()
{
    return m_pImpl ? m_pImpl->GetSignals() : nullptr;
}

bool CScannerDeviceManager::IsAvailable()
{
    return m_pImpl && m_pImpl->IsAvailable();
}

bool CScannerDeviceManager::IsReady()
{
    return m_pImpl && m_pImpl->IsReady();
}

bool CScannerDeviceManager::IsSelected()
{
    return m_pImpl && m_pImpl->IsSelected();
}

bool CScannerDeviceManager::IsCancelled()
{
    // True when the dialog of the last scan was cancelled or the back end reports a cancellation
    // itself.
    return m_pImpl && (m_bCancelled || m_pImpl->IsCancelled());
}

bool CScannerDeviceManager::ConnectDevice(const CString& id)
{
    if (!m_pImpl || !m_pImpl->ConnectDevice(id))
        return false;
    emit m_pImpl->GetSignals()->deviceChanged(id);
    return true;
}

void CScannerDeviceManager::Disconnect()
{
    if (m_pImpl)
        m_pImpl->DisconnectDevice();
}

CString CScannerDeviceManager::GetConnectedDeviceId()
{
    return m_pImpl ? m_pImpl->GetConnectedDeviceId() : CString();
}

std::vector<TScannerDeviceInfo> CScannerDeviceManager::GetDeviceList() const
{
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    return m_devices;
}

void CScannerDeviceManager::ApplyScanSettings()
{
    if (m_pImpl)
        m_pImpl->ApplyScanSettings(m_settings);
}

void CScannerDeviceManager::RefreshDeviceList()
{
    if (!m_pImpl)
        return;
    // A wait of zero seconds polls the task. Assigning a new future while the old task ran would
    // block the caller in the old future's destructor.
    if (m_refresh.valid() && m_refresh.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QM_LOG(INFO) << "Refreshing device list still in progress";
        return;
    }
    // The age of the list counts from the start of the refresh, not from its end.
    m_nRefreshStart = m_clock();
    CScannerDeviceManagerPimpl* pImpl = m_pImpl.get();
    m_refresh = std::async(std::launch::async, [this, pImpl] {
        // The slow enumeration runs outside the lock, so GetDeviceList can still copy the old list
        // meanwhile.
        std::vector<TScannerDeviceInfo> devices = pImpl->EnumerateDevices();
        {
            std::lock_guard<std::mutex> lock(m_devicesMutex);
            m_devices = std::move(devices);
        }
        // Emitted on the task's thread after the lock is released, so a directly connected
        // receiver may call GetDeviceList without a deadlock.
        emit pImpl->GetSignals()->deviceListRefreshed();
    });
}

bool CScannerDeviceManager::NeedsRefresh() const
{
    {
        std::lock_guard<std::mutex> lock(m_devicesMutex);
        // An empty list needs a refresh at any age, also when the last one found no device.
        if (m_devices.empty())
            return true;
    }
    return double(m_clock() - m_nRefreshStart) / 1e9 > kDeviceListLifetimeSeconds;
}

CImage CScannerDeviceManager::Scan()
{
    if (!m_pImpl)
        return CImage();
    TImage* pResult = nullptr;
    CProgressInterface progressDlg([this, &pResult](CProgressInterface& progress) {
        if (!m_pImpl)
            return false;
        progress.BeginSteps(100);
        pResult = m_pImpl->Scan();
        progress.EndSteps();
        return pResult != nullptr;
    });
    // The connection must be direct: the receiver writes to cancelled by reference, and the back
    // end reads the answer as soon as the emit returns. It is undone after Run because the lambda
    // refers to the local dialog.
    const QMetaObject::Connection connection = QObject::connect(
        m_pImpl->GetSignals(), &CScannerSignals::progress, m_pImpl->GetSignals(),
        [&progressDlg](bool, float percentProgress, bool& cancelled) {
            progressDlg.SetStep(int(percentProgress));
            cancelled = progressDlg.IsCancelled();
        },
        Qt::DirectConnection);
    m_pImpl->MarshalItem();
    const bool bScanned = progressDlg.Run();
    m_bCancelled = progressDlg.IsCancelled();
    QObject::disconnect(connection);
    if (!bScanned) {
        // A record can be there although Run returned false; nothing else holds it, so it is freed
        // here.
        if (pResult)
            ImgFree(pResult);
        return CImage();
    }
    return CImage(pResult);
}

void CScannerDeviceManager::WaitForRefresh()
{
    if (m_refresh.valid())
        m_refresh.wait();
}

void CScannerDeviceManager::Shutdown()
{
    WaitForRefresh();
    m_pImpl.reset();
}

void CScannerDeviceManager::ReplaceBackEnd(std::unique_ptr<CScannerDeviceManagerPimpl> pImpl)
{
    WaitForRefresh();
    m_pImpl = std::move(pImpl);
    m_bCancelled = false;
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    // Emptying the list makes NeedsRefresh true for the new back end.
    m_devices.clear();
}

TScannerDeviceInfo LoadSelectedDevice()
{
    TScannerDeviceInfo info;
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        info.strId = pSettings->GetHiddenString(kSelectedDeviceId);
        info.strName = pSettings->GetHiddenString(kSelectedDeviceName);
        info.strDescription = pSettings->GetHiddenString(kSelectedDeviceDescription);
    }
    return info;
}

void SaveSelectedDevice(const TScannerDeviceInfo& info)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        pSettings->SetHiddenString(kSelectedDeviceId, info.strId);
        pSettings->SetHiddenString(kSelectedDeviceName, info.strName);
        pSettings->SetHiddenString(kSelectedDeviceDescription, info.strDescription);
    }
}

bool IsScanningAvailable()
{
    // The first call creates the manager and with it the platform back end.
    return CScannerDeviceManager::Instance().IsAvailable();
}

void ShutdownScannerDeviceManager()
{
    if (CScannerDeviceManager::HasInstance())
        CScannerDeviceManager::Instance().Shutdown();
}

} // namespace qm
