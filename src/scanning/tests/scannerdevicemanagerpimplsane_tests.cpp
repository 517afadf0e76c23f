/*
 * Drives the SANE scanner back end against the library's own virtual test device, so listing,
 * connecting, scanning and cancelling run without hardware. The first tests are tables for the
 * helpers that turn a wished setting into a value the device accepts. The others share a fixture:
 * Configure must come first, since it writes the SANE configuration, creates the back end and
 * hooks its signals. What the signals report lands in the lists events and progress, which the
 * tests compare with the expected order. TearDown destroys the back end before the application
 * gets a platform one again.
 */
#include "scanning/scannerdevicemanagerpimplsane.h"

#include "sanetestconfig.h"

#include "framework/io/paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sane/sane.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(FindNearestValidValue, SnapsToAListOrClampsToARange)
{
    const struct
    {
        int nFlags;
        // For a list: the number of valid values, the nominal value, then the values themselves.
        // For a range: minimum, nominal, maximum and step, and with fewer than four entries it
        // gives no result. When both flags are set the list wins: 290 gives 300, where reading the
        // same numbers as a range would clamp to 150.
        std::vector<int> values;
        int nWish;
        std::optional<int> expected;
    } cases[] = {
        { kValidValuesList, { 3, 300, 600, 150, 300 }, 225, 300 }, // a tie takes the higher value
        { kValidValuesList, { 3, 300, 600, 150, 300 }, 200, 150 },
        { kValidValuesList, { 3, 300, 600, 150, 300 }, 700, 600 },
        { kValidValuesList, { 3, 300, 600, 150, 300 }, 100, 150 },
        { kValidValuesList | kValidValuesRange, { 3, 300, 150, 300, 600 }, 290, 300 },
        { kValidValuesList, { 0, 300 }, 100, 300 }, // no valid values: the nominal one
        { kValidValuesList, { 0 }, 100, std::nullopt },
        { kValidValuesRange, { 75, 300, 1200, 1 }, 50, 75 },
        { kValidValuesRange, { 75, 300, 1200, 1 }, 2400, 1200 },
        { kValidValuesRange, { 75, 300, 1200, 100 }, 450, 450 }, // the step is not applied
        { kValidValuesRange, { 75, 300, 1200 }, 450, std::nullopt },
        { 0, { 75, 300, 1200, 1 }, 450, std::nullopt },
    };
    for (const auto& c : cases) {
        // The cases share one EXPECT line, so the wish is put into the failure message to tell
        // them apart.
        SCOPED_TRACE(c.nWish);
        EXPECT_EQ(FindNearestValidValue(c.nFlags, c.values, c.nWish), c.expected);
    }
}

TEST(FindNearestValidValue, AResolutionWithoutValidValuesIsKeptWithAWarning)
{
    // The warning goes to stderr, so the capture spans just the one call expected to write it.
    testing::internal::CaptureStderr();
    // A setting that passes a warning text is left unset when the device names no valid values;
    // with a null text, as below, the wish goes through unchanged.
    EXPECT_EQ(ValueToWrite(0, {}, 300, "X resolution not set to "), std::nullopt);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("X resolution not set to 300"), std::string::npos) << log;
    // Other settings without valid values are written as wished.
    EXPECT_EQ(ValueToWrite(0, {}, 128, nullptr), 128);
    // 12 lies 4 away from both 8 and 16, and the tie goes up.
    EXPECT_EQ(ValueToWrite(kValidValuesList, { 3, 8, 1, 8, 16 }, 12, nullptr), 16);
}

TEST(FindNearestValidValue, ColourModesNameTheDevicesScanModes)
{
    EXPECT_STREQ(ScanModeName(0), "Lineart");
    EXPECT_STREQ(ScanModeName(1), "Gray");
    EXPECT_STREQ(ScanModeName(2), "Color");
    // A mode outside 0 to 2 falls back to Lineart.
    EXPECT_STREQ(ScanModeName(5), "Lineart");
}

// SANE configured to load only its "test" back end, with two devices; extra lines go to test.conf.
class SaneTestDevice : public ::testing::Test
{
protected:
    void Configure(const std::vector<std::string>& extraLines = {})
    {
        // SANE is one per process: the application's own back end leaves first.
        if (CScannerDeviceManager::HasInstance())
            CScannerDeviceManager::Instance().ReplaceBackEnd(nullptr);
        // Written before the back end is created, so that the configuration is in place by the
        // time SANE is started.
        ASSERT_TRUE(test::WriteSaneTestConfig(extraLines));
        backEnd = std::make_unique<CScannerDeviceManagerPimplSane>();
        CScannerSignals* pSignals = backEnd->GetSignals();
        // Direct connections run the handlers inside the emission. The events are therefore
        // recorded in the order emitted, and no event loop has to turn.
        QObject::connect(
            pSignals, &CScannerSignals::status, pSignals,
            [this](const CString& text) { events.push_back(std::string("status:") + text.GetString()); },
            Qt::DirectConnection);
        QObject::connect(
            pSignals, &CScannerSignals::ready, pSignals, [this] { events.push_back("ready"); },
            Qt::DirectConnection);
        QObject::connect(
            pSignals, &CScannerSignals::unready, pSignals, [this] { events.push_back("unready"); },
            Qt::DirectConnection);
        // Here the direct call is also what makes cancelling work: cancelled refers to the
        // emitter's variable and has to be set before the emission returns.
        QObject::connect(
            pSignals, &CScannerSignals::progress, pSignals,
            [this](bool bDone, float percent, bool& cancelled) {
                progress.push_back({ bDone, percent });
                // The closing report, with bDone set, is recorded but never answered with a
                // cancel.
                if (!bDone && bCancelOnProgress)
                    cancelled = true;
            },
            Qt::DirectConnection);
    }
    void TearDown() override
    {
        // This back end goes before the application's is created, because the two would share the
        // one SANE of the process.
        backEnd.reset();
        if (CScannerDeviceManager::HasInstance())
            CScannerDeviceManager::Instance().ReplaceBackEnd(CreatePlatformScannerBackEnd());
    }
    // Mode 1 is Gray, here with 8 bits per pixel and the same resolution both ways; fields not set
    // here keep the defaults of TScanSettings.
    static TScanSettings GreyAt(int nDpi)
    {
        TScanSettings settings;
        settings.nColorMode = 1;
        settings.nBitsPerPixel = 8;
        settings.fXResolution = float(nDpi);
        settings.fYResolution = float(nDpi);
        return settings;
    }

    std::unique_ptr<CScannerDeviceManagerPimplSane> backEnd;
    // Status texts carry the prefix "status:", while ready and unready stand bare, so one list
    // shows how they interleave.
    std::vector<std::string> events;
    std::vector<std::pair<bool, float>> progress;
    bool bCancelOnProgress = false;
};

TEST_F(SaneTestDevice, ListsAndConnectsDevicesInTheSignalOrder)
{
    Configure();
    ASSERT_TRUE(backEnd->IsAvailable());
    const std::vector<TScannerDeviceInfo> devices = backEnd->EnumerateDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].strId, CString("test:0"));
    EXPECT_EQ(devices[1].strId, CString("test:1"));
    EXPECT_EQ(devices[0].strName, CString("Noname frontend-tester"));
    EXPECT_EQ(devices[0].strDescription, CString("virtual device"));

    EXPECT_FALSE(backEnd->ConnectDevice("test:7"));
    // For an unknown id unready comes before the status; when a listed device fails to open, the
    // order is the reverse.
    EXPECT_EQ(events, (std::vector<std::string> { "unready", "status:Device not found" }));
    EXPECT_FALSE(backEnd->IsReady());
    events.clear();
    EXPECT_TRUE(backEnd->ConnectDevice("test:1"));
    EXPECT_EQ(events, (std::vector<std::string> { "status:Device is ready", "ready" }));
    EXPECT_TRUE(backEnd->IsReady());
    EXPECT_EQ(backEnd->GetConnectedDeviceId(), CString("test:1"));
    backEnd->DisconnectDevice();
    EXPECT_FALSE(backEnd->IsSelected());
    EXPECT_TRUE(backEnd->GetConnectedDeviceId().IsEmpty());
}

TEST_F(SaneTestDevice, AFailingConnectGivesItsStatusBeforeUnready)
{
    Configure();
    ASSERT_TRUE(backEnd->IsAvailable());
    ASSERT_EQ(backEnd->EnumerateDevices().size(), 2u);
    // The test device opens once at a time: held here, it refuses the back end.
    SANE_Handle hHeld = nullptr;
    // sane_open needs a SANE that is already initialized, which the enumeration above has ensured.
    ASSERT_EQ(sane_open("test:0", &hHeld), SANE_STATUS_GOOD);
    events.clear();
    EXPECT_FALSE(backEnd->ConnectDevice("test:0"));
    EXPECT_EQ(events, (std::vector<std::string> { "status:Failed to connect to device", "unready" }));
    EXPECT_FALSE(backEnd->IsReady());
    // The same back end must connect once the device is free again: a failed attempt may not leave
    // it unusable.
    sane_close(hHeld);
    events.clear();
    EXPECT_TRUE(backEnd->ConnectDevice("test:0"));
    EXPECT_EQ(events, (std::vector<std::string> { "status:Device is ready", "ready" }));
}

TEST_F(SaneTestDevice, GreyScanGivesAnEightBitPageAndATiffFile)
{
    Configure();
    // No enumeration comes first: connecting by id has to work without one.
    ASSERT_TRUE(backEnd->ConnectDevice("test:0"));
    const CString strPath = GetAppDataPath("ScanImage.tif");
    // Removes the file of an earlier run, so that the tiffinfo check below can only pass on what
    // this scan writes.
    QFile::remove(strPath.ToQString());
    backEnd->ApplyScanSettings(GreyAt(300));
    events.clear();
    TImage* pImage = backEnd->Scan();
    ASSERT_NE(pImage, nullptr);
    // 80 x 100 mm at 300 dpi.
    EXPECT_NEAR(ImgGetWidth(pImage), 945, 1);
    // 100 / 25.4 x 300 is 1181.1 rows and 80 / 25.4 x 300 is 944.9 columns; one pixel of tolerance
    // covers either way of rounding.
    EXPECT_NEAR(ImgGetHeight(pImage), 1181, 1);
    EXPECT_EQ(ImgGetBitCount(pImage), 8);
    EXPECT_EQ(ImgGetDpiX(pImage), 300);
    EXPECT_FALSE(backEnd->IsCancelled());
    // The whole list is compared, so a ready or unready signal during the scan would fail here
    // too.
    EXPECT_EQ(events, (std::vector<std::string> { "status:Scanning...", "status:Scanning completed" }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(true, 100.f));
    // The last report before the closing one must already have reached 100 percent.
    EXPECT_EQ(progress[progress.size() - 2].second, 100.f);
    // The flatbed delivered: the feeder after it is not scanned.
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const auto& p) { return p.first; }), 1);

    QProcess tiffinfo;
    // A separate program reads the file back, so the TIFF is not judged by the code that wrote it.
    // The wait below also fails when tiffinfo is not installed.
    tiffinfo.start("tiffinfo", { strPath.ToQString() });
    ASSERT_TRUE(tiffinfo.waitForFinished(20000));
    const QString info = QString::fromUtf8(tiffinfo.readAllStandardOutput());
    EXPECT_EQ(tiffinfo.exitCode(), 0);
    EXPECT_TRUE(info.contains(
        QString("Image Width: %1 Image Length: %2").arg(ImgGetWidth(pImage)).arg(ImgGetHeight(pImage))))
        << info.toStdString();
    EXPECT_TRUE(info.contains("Bits/Sample: 8")) << info.toStdString();
    // The image returned by Scan belongs to the caller.
    ImgFree(pImage);
}

TEST_F(SaneTestDevice, LineartScanSetsInkBits)
{
    Configure();
    ASSERT_TRUE(backEnd->ConnectDevice("test:0"));
    TScanSettings settings = GreyAt(100);
    // Lineart needs both fields changed: the mode, and the depth of one bit per pixel.
    settings.nColorMode = 0;
    settings.nBitsPerPixel = 1;
    backEnd->ApplyScanSettings(settings);
    TImage* pImage = backEnd->Scan();
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(ImgGetBitCount(pImage), 1);
    // The grid test picture starts with a white 10 mm square and a black one right of it; black
    // is a set bit.
    const BYTE* pTop = ImgGetRow(pImage, 0);
    ASSERT_NE(pTop, nullptr);
    EXPECT_EQ(pTop[0] & 0x80, 0);
    // At 100 dpi a 10 mm square is about 39 pixels wide. The top bit of byte 0 is pixel 0, in the
    // white square; that of byte 7 is pixel 56, in the black one, which spans about 39 to 78.
    EXPECT_EQ(pTop[7] & 0x80, 0x80);
    ImgFree(pImage);
}

TEST_F(SaneTestDevice, CancellingASlowedScanGivesNoImage)
{
    // At 300 dpi the grey page has about 945 x 1181 bytes. With at most 1024 bytes a read that
    // takes over a thousand delayed reads, so progress is reported long before the page is
    // complete.
    Configure({ "read-limit true", "read-limit-size 1024", "read-delay true", "read-delay-duration 20000" });
    ASSERT_TRUE(backEnd->ConnectDevice("test:0"));
    backEnd->ApplyScanSettings(GreyAt(300));
    events.clear();
    bCancelOnProgress = true;
    EXPECT_EQ(backEnd->Scan(), nullptr);
    EXPECT_TRUE(backEnd->IsCancelled());
    EXPECT_EQ(events.back(), "status:Scanning cancelled");
    ASSERT_FALSE(progress.empty());
    // A cancelled scan still closes with a done report: one running report, which the handler
    // answers with the cancel, then this one.
    EXPECT_TRUE(progress.back().first);
    // The first source gave up cancelled; the feeder was not tried.
    EXPECT_EQ(progress.size(), 2u);
}

} // namespace
} // namespace qm
