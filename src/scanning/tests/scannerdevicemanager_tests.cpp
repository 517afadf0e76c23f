/*
 * Drives the scanner device manager against a fake back end, so that no real scanner is needed.
 * The fixture hands the fake to the manager but keeps a raw pointer to it, through which tests set
 * up devices and scan results and read back what was called. Time comes from a counter the tests
 * advance by hand. Device lists are refreshed asynchronously, so a test calls WaitForRefresh
 * before it looks at the outcome.
 */
#include "scanning/scannerdevicemanager.h"

#include "fakescannerbackend.h"
#include "framework/progress/progressinterface.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

// The manager's clock counts in nanoseconds.
constexpr std::int64_t kSecond = 1000000000;

class ScannerDeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto pFake = std::make_unique<test::FakeScannerBackEnd>();
        // Taken before the move below, which leaves pFake empty.
        fake = pFake.get();
        fake->devices = { { "dev-1", "First", "flatbed" }, { "dev-2", "Second", "feeder" } };
        manager = std::make_unique<CScannerDeviceManager>(std::move(pFake));
        // The lambda reads the member at each call, so adding to now moves the manager's time
        // forward.
        manager->SetClock([this] { return now; });
        SetSynchronousProgress(true);
    }
    // The switch is global rather than part of the fixture, so it is put back for tests that run
    // later.
    void TearDown() override { SetSynchronousProgress(false); }

    std::int64_t now = 1000 * kSecond;
    // Not owned: the manager holds the back end, so this must not be used after Shutdown.
    test::FakeScannerBackEnd* fake = nullptr;
    std::unique_ptr<CScannerDeviceManager> manager;
};

TEST_F(ScannerDeviceManagerTest, DeviceListGoesStaleAfterTwoMinutes)
{
    EXPECT_TRUE(manager->NeedsRefresh());
    manager->RefreshDeviceList();
    manager->WaitForRefresh();
    ASSERT_EQ(manager->GetDeviceList().size(), 2u);
    EXPECT_EQ(manager->GetDeviceList()[1].strName, CString("Second"));
    now += 119 * kSecond;
    EXPECT_FALSE(manager->NeedsRefresh());
    // The list is now 121 seconds old, just past the limit, where 119 was still fresh.
    now += 2 * kSecond;
    EXPECT_TRUE(manager->NeedsRefresh());

    // An empty list is stale however fresh.
    fake->devices.clear();
    manager->RefreshDeviceList();
    manager->WaitForRefresh();
    EXPECT_TRUE(manager->GetDeviceList().empty());
    EXPECT_TRUE(manager->NeedsRefresh());
}

TEST_F(ScannerDeviceManagerTest, RefreshWhileOneRunsIsRefused)
{
    int nRefreshed = 0;
    QObject::connect(
        manager->GetSignals(), &CScannerSignals::deviceListRefreshed, manager->GetSignals(),
        [&nRefreshed] { ++nRefreshed; }, Qt::DirectConnection);
    // The closed gate holds the first refresh inside the back end, so the second call is certain
    // to find it running. It has to open again before WaitForRefresh, or the wait could not end.
    fake->SetGateOpen(false);
    manager->RefreshDeviceList();
    testing::internal::CaptureStderr();
    manager->RefreshDeviceList();
    const std::string log = testing::internal::GetCapturedStderr();
    fake->SetGateOpen(true);
    manager->WaitForRefresh();
    EXPECT_NE(log.find("Refreshing device list still in progress"), std::string::npos) << log;
    EXPECT_EQ(fake->nEnumerations.load(), 1);
    EXPECT_EQ(nRefreshed, 1);
    // A refusal must not block later refreshes: once the first has finished, a new one runs and
    // signals again.
    manager->RefreshDeviceList();
    manager->WaitForRefresh();
    EXPECT_EQ(nRefreshed, 2);
}

TEST_F(ScannerDeviceManagerTest, DeviceChangedOnlyForAConnectedDevice)
{
    std::vector<CString> changed;
    QObject::connect(
        manager->GetSignals(), &CScannerSignals::deviceChanged, manager->GetSignals(),
        [&changed](const CString& id) { changed.push_back(id); }, Qt::DirectConnection);
    EXPECT_FALSE(manager->ConnectDevice("missing"));
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(manager->ConnectDevice("dev-2"));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], CString("dev-2"));
    EXPECT_EQ(manager->GetConnectedDeviceId(), CString("dev-2"));
    manager->Disconnect();
    EXPECT_FALSE(manager->IsReady());
}

TEST_F(ScannerDeviceManagerTest, ScanReturnsTheBackEndsImageOrNothing)
{
    fake->nScanWidth = 40;
    fake->nScanHeight = 30;
    CImage image = manager->Scan();
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(fake->nMarshalled, 1);
    EXPECT_FALSE(manager->IsCancelled());

    // A worker without an image: empty, and the back end's cancel state answers IsCancelled.
    fake->nScanWidth = 0;
    EXPECT_TRUE(manager->Scan().IsEmpty());
    EXPECT_FALSE(manager->IsCancelled());
    // With the width restored the fake has an image to give again, so the empty result comes from
    // the cancel and not from the size.
    fake->nScanWidth = 40;
    fake->bCancelDuringScan = true;
    EXPECT_TRUE(manager->Scan().IsEmpty());
    EXPECT_TRUE(manager->IsCancelled());
}

TEST_F(ScannerDeviceManagerTest, AfterShutdownEverythingAnswersAsWithoutABackEnd)
{
    TScanSettings settings;
    settings.fXResolution = 300;
    manager->SetScanSettings(settings);
    manager->ApplyScanSettings();
    ASSERT_EQ(fake->applied.size(), 1u);
    EXPECT_EQ(fake->applied[0].fXResolution, 300.f);

    manager->Shutdown();
    // Cleared so that a later use by mistake fails at once instead of reaching a back end the
    // manager has given up.
    fake = nullptr;
    EXPECT_EQ(manager->GetSignals(), nullptr);
    EXPECT_TRUE(manager->Scan().IsEmpty());
    EXPECT_FALSE(manager->ConnectDevice("dev-1"));
    EXPECT_FALSE(manager->IsAvailable());
    EXPECT_FALSE(manager->IsCancelled());
    EXPECT_TRUE(manager->GetConnectedDeviceId().IsEmpty());
    // These two return nothing to check; the test only requires that they come back without a back
    // end.
    manager->RefreshDeviceList();
    manager->ApplyScanSettings();
}

} // namespace
} // namespace qm
