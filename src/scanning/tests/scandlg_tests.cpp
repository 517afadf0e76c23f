/*
 * Drives the scan dialog with a fake scanner whose pages have a known staff spacing, so that the
 * expected resolution, skew and crop can be worked out beforehand. Most tests build the dialog
 * without running it and call its handlers directly; the others run it modally while queued
 * answers click the buttons. Settings, back end and dialog depend on one another, and the fixture
 * sets them up and takes them down in that order. The last test replaces the fake with SANE's own
 * test device.
 */
#include "scanning/scandlg.h"

#include "fakescannerbackend.h"
#include "framework/windows/cursor.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/windowfunctions.h"
#include "imaging/imageops.h"
#include "modalanswers.h"
#include "modalcloser.h"
#include "ownprofiletest.h"
#include "sanetestconfig.h"
#include "scanning/scanestimation.h"
#include "scanning/scannerdevicemanagerpimplsane.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <QCursor>

#include <cmath>
#include <deque>

namespace qm {
namespace {

// Both functions get the same value, and each limits it to its own range: 150 to 600 for the
// resolution, up to 100 for the brightness. A page step takes the resolution to the next multiple
// of 25, so 310 goes to 325 or 300, but moves the brightness by 10. Only the thumb code uses the
// position; SB_ENDSCROLL ignores its 7.
TEST(ScanDlgValues, SlidersStepAndClamp)
{
    const struct
    {
        int nValue;
        UINT nCode;
        int nPos;
        int nResolution;
        int nBrightness;
    } cases[] = {
        { 310, SB_PAGERIGHT, 0, 325, 100 },
        { 310, SB_PAGELEFT, 0, 300, 100 },
        { 300, SB_PAGELEFT, 0, 275, 100 },
        { 590, SB_PAGERIGHT, 0, 600, 100 },
        { 150, SB_LINELEFT, 0, 150, 100 },
        { 95, SB_PAGERIGHT, 0, 150, 100 },
        { 0, SB_PAGELEFT, 0, 150, -10 },
        { 0, SB_THUMBTRACK, 42, 150, 42 },
        { 200, SB_RIGHT, 0, 201, 100 },
        { 200, SB_ENDSCROLL, 7, 200, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nValue << " code " << c.nCode);
        EXPECT_EQ(ScrollResolution(c.nValue, c.nCode, c.nPos), c.nResolution);
        EXPECT_EQ(ScrollBrightness(c.nValue, c.nCode, c.nPos), c.nBrightness);
    }
    EXPECT_EQ(BrightnessText(0), CString("0"));
    EXPECT_EQ(BrightnessText(5), CString("+5 %"));
    EXPECT_EQ(BrightnessText(-25), CString("-25 %"));
}

// The suggestion is dpi x 23 / spacing, cut to a multiple of 10 and held within 150 to 600: 300 x
// 23 / 60 = 115 becomes 110 and then 150. A spacing of 0 keeps the page's own resolution.
TEST(ScanDlgValues, StaffSpacingSuggestsAResolution)
{
    const struct
    {
        int nSpacing;
        int nDpi;
        int nExpected;
    } cases[] = {
        { 8, 100, 280 }, // 100 x 23 / 8 = 287
        { 25, 100, 100 }, // near 23: the page's own
        { 2, 300, 600 }, // 3450 capped
        { 60, 300, 150 }, // 110 raised
        { 30, 300, 230 },
        { 24, 300, 300 },
        { 0, 300, 300 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolutionForSpacing(c.nSpacing, c.nDpi, c.nDpi), c.nExpected) << c.nSpacing;
}

// A page a scanner would give: 1 bit, set bits black, five-line staves across its width.
TImage* NewStaffScan(int nWidth, int nHeight, int nDpi, int nSpacing)
{
    // The caller receives the bare image at the end and has to free it or hand it on.
    CImage page(nWidth, nHeight);
    page.Fill(0);
    ImgSetDpiX(page.GetImage(), nDpi);
    ImgSetDpiY(page.GetImage(), nDpi);
    const int nThickness = nSpacing < 10 ? 1 : 2;
    // A tenth of the height stays free above and below, and staves start every ten spacings plus
    // 10 rows. With height 1169 and spacing 8 the first is at row 116, the next at 206, ten in
    // all.
    for (int top = nHeight / 10; top + 5 * nSpacing < nHeight - nHeight / 10; top += 10 * nSpacing + 10)
        for (int line = 0; line < 5; ++line)
            for (int t = 0; t < nThickness; ++t)
                for (int x = nWidth / 20; x < nWidth - nWidth / 20; ++x)
                    page.SetPixel(x, top + line * nSpacing + t, 1);
    return page.Detach();
}

// Keeps the event loop turning while it waits, since timers and deferred calls would otherwise
// never run. After 60 seconds it gives up, and the last look at the condition decides the result.
template <typename Condition> bool WaitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}

// Gives each test its own profile, a set of hidden settings and a fake scanner that is already the
// saved device.
class ScanDlgTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        GlobalEventFilter::Install(); // runs the dialog's deferred calls
        owner.CreateHiddenProperties(true);
        owner.AddDword(208, true, 406);
        owner.AddInt(209, true, 300);
        owner.AddInt(210, true, -25);
        owner.AddInt(216, true, 8);
        for (DWORD id : { 8344u, 8389u, 8390u })
            owner.AddString(id, true, CString());
        // The settings have to be reachable before SaveSelectedDevice below, which writes the
        // device into them.
        SetSettingsApp(&owner);
        auto pFake = std::make_unique<test::FakeScannerBackEnd>();
        // The manager takes over the back end; this plain pointer only lets the tests steer it and
        // is valid until the back end is replaced.
        fake = pFake.get();
        fake->devices = { { "flatbed", "Flatbed One", "flatbed" } };
        CScannerDeviceManager::Instance().ReplaceBackEnd(std::move(pFake));
        SaveSelectedDevice(fake->devices.front());
    }
    void TearDown() override
    {
        // The dialog goes first because it disconnects its device on the way out and so still
        // needs the fake back end and the settings.
        dialog.reset();
        CScannerDeviceManager::Instance().ReplaceBackEnd(CreatePlatformScannerBackEnd());
        SetSettingsApp(nullptr);
        GlobalEventFilter::Remove();
        OwnProfileTest::TearDown();
    }
    // Builds the dialog without running it; the options are those of setting 208.
    CScanDlg& Open(DWORD dwOptions)
    {
        // Written before the new dialog is built, which takes its options from this setting.
        owner.SetHiddenDword(208, dwOptions);
        dialog.reset(); // it disconnects the device when it goes
        dialog = std::make_unique<CScanDlg>();
        EXPECT_TRUE(dialog->Create(CScanDlg::IDD));
        return *dialog;
    }
    template <class T> T* Child(const char* lpszName) const
    {
        return dialog->GetDialogWidget()->findChild<T*>(QString::fromLatin1(lpszName));
    }
    QString Text(const char* lpszName) const { return Child<QLabel>(lpszName)->text(); }
    void ScanStaves(int nDpi, int nSpacing)
    {
        // An A4 page of 8.27 x 11.69 inches in whole numbers: 827 x 1169 pixels at 100 dpi, 2481 x
        // 3507 at 300. The values are captured by copy because the function is called long after
        // this one has returned.
        fake->makeImage
            = [nDpi, nSpacing] { return NewStaffScan(nDpi * 827 / 100, nDpi * 1169 / 100, nDpi, nSpacing); };
    }

    IPropertiesOwner owner;
    test::FakeScannerBackEnd* fake = nullptr;
    std::unique_ptr<CScanDlg> dialog;
};

// Without the automatic preview no scan runs until a test asks for one, which keeps the scan
// counts predictable.
constexpr DWORD kNoAutoPreview = 406 & ~DWORD(CScanDlg::kOptionAutoPreview);
// Clearing the multi-page bit as well lets a final scan end without the question for a next page.
constexpr DWORD kSinglePage = kNoAutoPreview & ~DWORD(CScanDlg::kOptionMultiPage);

TEST_F(ScanDlgTest, OptionsComeFromTheSettingAndTheDeviceEnablesTheControls)
{
    CScanDlg& dlg = Open(406);
    EXPECT_EQ(dlg.m_bDeskew, 1);
    EXPECT_TRUE(Child<QCheckBox>("checkBox2")->isChecked()); // automatic preview
    EXPECT_TRUE(Child<QCheckBox>("checkBox3")->isChecked()); // automatic cropping
    EXPECT_FALSE(Child<QCheckBox>("checkBox4")->isChecked()); // invert
    EXPECT_EQ(dlg.m_bAutoResolution, 1);
    EXPECT_EQ(dlg.m_bMultiPage, 1);
    EXPECT_EQ(dlg.m_nPagesToScan, 1);
    EXPECT_EQ(Text("label2"), QString("300 dpi"));
    EXPECT_EQ(Text("labelDevice"), QString("Flatbed One"));
    EXPECT_TRUE(Child<QPushButton>("pushButton1")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("checkBox3")->isEnabled()); // no preview yet
    EXPECT_TRUE(Child<QLabel>("labelBrightnessValue")->isHidden());
    EXPECT_EQ(fake->strConnected, CString("flatbed"));

    // The status line animates texts ending in dots only.
    EXPECT_EQ(Text("labelStatus"), QString("Selecting device..."));
    // The timer handler is called by hand, so the test need not wait for the real timer; three
    // dots become four.
    dlg.OnTimer(CScanDlg::kAnimationTimer);
    EXPECT_EQ(Text("labelStatus"), QString("Selecting device...."));
    emit CScannerDeviceManager::Instance().GetSignals()->status("Device is ready");
    dlg.OnTimer(CScanDlg::kAnimationTimer);
    EXPECT_EQ(Text("labelStatus"), QString("Device is ready"));

    // Saving writes the dialog's bits and keeps the command's 0x8.
    owner.SetHiddenDword(208, 406 | 0x8);
    Child<QCheckBox>("checkBox4")->setChecked(true);
    Child<QCheckBox>("checkBox2")->setChecked(false);
    dlg.SaveSettings();
    // Traced: 406 with 0x8 is 414, checking "Invert" adds 0x20 for 446, and dropping the automatic
    // preview takes 0x4 away for 442.
    EXPECT_EQ(owner.GetHiddenDword(208), DWORD((406 | 0x8 | 0x20) & ~0x4));
}

TEST_F(ScanDlgTest, ScannerSignalsDriveTheControlsAndTheDeviceName)
{
    fake->devices.push_back({ "second", "Second", "sheet feeder" });
    // The label's name is looked up by device id in the manager's list, so the list has to contain
    // "second" before the signal names it. The refresh runs in the background and is therefore
    // waited for.
    CScannerDeviceManager::Instance().RefreshDeviceList();
    CScannerDeviceManager::Instance().WaitForRefresh();
    Open(kNoAutoPreview);
    CScannerSignals* pSignals = CScannerDeviceManager::Instance().GetSignals();
    ASSERT_TRUE(Child<QPushButton>("pushButton1")->isEnabled());

    emit pSignals->unready();
    for (const char* lpszButton : { "pushButton1", "pushButton2", "pushButton3" })
        EXPECT_FALSE(Child<QPushButton>(lpszButton)->isEnabled()) << lpszButton;
    emit pSignals->ready();
    for (const char* lpszButton : { "pushButton1", "pushButton2", "pushButton3" })
        EXPECT_TRUE(Child<QPushButton>(lpszButton)->isEnabled()) << lpszButton;

    // While the device is asked something, another scanner cannot be chosen.
    emit pSignals->deviceRequested(3);
    EXPECT_FALSE(Child<QPushButton>("selectScanner")->isEnabled());
    emit pSignals->deviceAnswered(3);
    EXPECT_TRUE(Child<QPushButton>("selectScanner")->isEnabled());

    emit pSignals->deviceChanged(CString("second"));
    EXPECT_EQ(Text("labelDevice"), QString("Second"));
    emit pSignals->deviceChanged(CString("unknown"));
    EXPECT_EQ(Text("labelDevice"), QString());
}

TEST_F(ScanDlgTest, AutomaticResolutionLocksTheSliderAndSettingsReachTheScanner)
{
    CScanDlg& dlg = Open(kNoAutoPreview);
    EXPECT_FALSE(Child<QWidget>("scrollBar2")->isEnabled());
    EXPECT_FALSE(Child<QWidget>("label2")->isEnabled());
    Child<QCheckBox>("checkBox6")->setChecked(false);
    EXPECT_EQ(dlg.m_bAutoResolution, 0);
    EXPECT_TRUE(Child<QWidget>("scrollBar2")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("label2")->isEnabled());

    // Brightness is clamped, contrast 0, the range -100 to 100; a preview at 100 dpi, the final
    // scan at the chosen resolution; colour mode 1 only for more than 1 bit per pixel.
    dlg.m_nBrightness = 150;
    // Differs from the 100 dpi of a preview, so the two kinds of scan cannot be confused below.
    dlg.m_nResolution = 450;
    dlg.ApplyScanSettings(true);
    ASSERT_FALSE(fake->applied.empty());
    TScanSettings applied = fake->applied.back();
    EXPECT_EQ(applied.fBrightness, 100.f);
    EXPECT_EQ(applied.fContrast, 0.f);
    EXPECT_EQ(applied.fRangeMin, -100.f);
    EXPECT_EQ(applied.fRangeMax, 100.f);
    EXPECT_EQ(applied.fXResolution, 100.f);
    EXPECT_EQ(applied.fYResolution, 100.f);
    EXPECT_EQ(applied.nBitsPerPixel, 8);
    EXPECT_EQ(applied.nColorMode, 1);
    owner.SetHiddenInt(216, 1);
    // Starts again from mode 0, so a 1 in the last check could only have been put there by
    // ApplyScanSettings.
    TScanSettings blackAndWhite = CScannerDeviceManager::Instance().GetScanSettings();
    blackAndWhite.nColorMode = 0;
    CScannerDeviceManager::Instance().SetScanSettings(blackAndWhite);
    dlg.m_nBrightness = -140;
    dlg.ApplyScanSettings(false);
    applied = fake->applied.back();
    EXPECT_EQ(applied.fBrightness, -100.f);
    EXPECT_EQ(applied.fXResolution, 450.f);
    EXPECT_EQ(applied.nBitsPerPixel, 1);
    EXPECT_EQ(applied.nColorMode, 0);
}

TEST_F(ScanDlgTest, WithoutAConnectableDeviceTheSourceSelectionOpensAtOnce)
{
    SaveSelectedDevice({ "gone", "Gone Scanner", "flatbed" });
    owner.SetHiddenInt(216, 1);
    QString title;
    {
        // The source dialog opens while Open is still creating the scan dialog, and blocks it. The
        // closer therefore has to be in place before that call.
        test::ModalCloser closer([&](QWidget* pModal) {
            title = pModal->objectName();
            pModal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        Open(kNoAutoPreview);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_EQ(title, QString("CScanSelectSourceDlg"));
    // Failing to connect also puts the bit depth, set to 1 above, back to 8.
    EXPECT_EQ(owner.GetHiddenInt(216), 8);
    EXPECT_EQ(Text("labelDevice"), QString());
    EXPECT_FALSE(Child<QPushButton>("pushButton1")->isEnabled());
    EXPECT_TRUE(fake->strConnected.IsEmpty());
}

TEST_F(ScanDlgTest, AutomaticPreviewRunsOnceTheDeviceIsReady)
{
    ScanStaves(100, 8);
    CScanDlg& manual = Open(kNoAutoPreview);
    // Several rounds of events give a deferred preview every chance to run, so a count of 0 means
    // that none was queued.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(manual.m_bPreviewPresent, 0);
    EXPECT_EQ(fake->nScans, 0);

    // Open destroys the previous dialog, so the reference "manual" must not be used from here on.
    CScanDlg& automatic = Open(406);
    EXPECT_EQ(automatic.m_bPreviewPresent, 0); // deferred until the dialog's caller returns
    EXPECT_TRUE(WaitFor([&] { return automatic.m_bPreviewPresent == 1; }));
    EXPECT_EQ(fake->nScans, 1);
}

TEST_F(ScanDlgTest, ResetToDefaultKeepsInvertAndShowsThreeHundredDpi)
{
    // Automatic resolution is off so that the slider value counts, and deskew is off so that the
    // reset visibly turns it on again.
    CScanDlg& dlg = Open(kNoAutoPreview & ~DWORD(CScanDlg::kOptionAutoResolution | CScanDlg::kOptionDeskew));
    Child<QCheckBox>("checkBox4")->setChecked(true);
    dlg.OnHScroll(SB_PAGERIGHT, 0, CScanDlg::IDC_RESOLUTION);
    // A page step adds 10 to the -25 from setting 210, giving -15; the reset returns to -25.
    dlg.OnHScroll(SB_PAGERIGHT, 0, CScanDlg::IDC_BRIGHTNESS);
    EXPECT_EQ(Text("label2"), QString("325 dpi"));
    EXPECT_EQ(Text("labelBrightnessValue"), QString("-15 %"));
    dlg.OnResetToDefault();
    EXPECT_EQ(Text("label2"), QString("300 dpi"));
    EXPECT_EQ(Text("labelBrightnessValue"), QString("-25 %"));
    EXPECT_TRUE(Child<QCheckBox>("checkBox1")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("checkBox3")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("checkBox4")->isChecked());
    EXPECT_EQ(dlg.m_nResolution, 300);
    EXPECT_EQ(dlg.m_bDeskew, 1);
}

TEST_F(ScanDlgTest, PreviewSpacingProposesTheResolution)
{
    CScanDlg& dlg = Open(kNoAutoPreview);
    ScanStaves(100, 8);
    dlg.OnPreview();
    ASSERT_EQ(dlg.m_bPreviewPresent, 1);
    EXPECT_EQ(fake->applied.back().fXResolution, 100.f);
    // 100 x 23 / 8 = 287, cut to 280.
    EXPECT_EQ(dlg.m_nAutoResolution, 280);
    EXPECT_TRUE(Child<QCheckBox>("checkBox6")->isEnabled());
    EXPECT_EQ(dlg.m_nResolution, 280); // automatic resolution is on
    EXPECT_EQ(Text("label2"), QString("280 dpi"));
    EXPECT_FALSE(Child<QWidget>("scrollBar2")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>("checkBox3")->isEnabled());
    EXPECT_FALSE(dlg.m_pCropRect->IsRectEmpty()); // the automatic crop around the staves
    EXPECT_EQ(dlg.m_wndPreview.GetSelection(), *dlg.m_pCropRect);
    // The option works on the preview already taken: unchecking clears both the rectangle and the
    // shown selection, and checking it again brings the crop back without a new scan.
    Child<QCheckBox>("checkBox3")->setChecked(false);
    EXPECT_TRUE(dlg.m_pCropRect->IsRectEmpty());
    EXPECT_TRUE(dlg.m_wndPreview.GetSelection().IsRectEmpty());
    Child<QCheckBox>("checkBox3")->setChecked(true);
    EXPECT_FALSE(dlg.m_pCropRect->IsRectEmpty());

    // Spacing 25 is so near 23 that the page's own resolution would do. With nothing to propose,
    // the option is switched off and disabled.
    ScanStaves(100, 25);
    dlg.OnPreview();
    EXPECT_EQ(dlg.m_bAutoResolution, 0);
    EXPECT_FALSE(Child<QCheckBox>("checkBox6")->isEnabled());
}

// The final pages are inverted when "Invert" is checked; the preview shows them so, also when the
// option was saved on before the first preview of the dialog.
TEST_F(ScanDlgTest, PreviewInversionFollowsTheInvertOption)
{
    for (bool bSavedOn : { true, false }) {
        SCOPED_TRACE(bSavedOn ? "invert saved on" : "invert saved off");
        CScanDlg& dlg = Open(bSavedOn ? kNoAutoPreview | CScanDlg::kOptionInvert : kNoAutoPreview);
        // A fixed size keeps the sampled part of the picture the same in each round.
        dlg.GetDialogWidget()->resize(661, 445);
        ScanStaves(100, 20);
        dlg.OnPreview();
        ASSERT_EQ(dlg.m_bPreviewPresent, 1);
        // What the preview frame paints: the middle of a mostly white page, dark when inverted.
        auto shownInverted = [this] {
            // The widget is rendered anew at each call, so the check sees what would be painted
            // and not just the dialog's flags; the window need not be visible.
            const QImage picture = Child<QWidget>("previewFrame")->grab().toImage();
            // The middle quarter in each direction, from 3/8 to 5/8, keeps the frame's border out
            // of the average. Staff lines are thin, so the paper decides whether the mean is above
            // or below 128.
            const QRect middle(
                picture.width() * 3 / 8, picture.height() * 3 / 8, picture.width() / 4, picture.height() / 4);
            long sum = 0;
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    sum += qGray(picture.pixel(x, y));
            return sum / (long(middle.width()) * middle.height()) < 128;
        };
        EXPECT_EQ(shownInverted(), bSavedOn);
        Child<QCheckBox>("checkBox4")->setChecked(!bSavedOn);
        EXPECT_EQ(shownInverted(), !bSavedOn);
        Child<QCheckBox>("checkBox4")->setChecked(bSavedOn);
        EXPECT_EQ(shownInverted(), bSavedOn);
        dlg.OnPreview(); // a new preview keeps showing the option
        EXPECT_EQ(shownInverted(), bSavedOn);
    }
}

// The window is the scan dialog's own; growing it refits the preview rectangle to the grown frame.
TEST_F(ScanDlgTest, ResizingTheWindowRefitsThePreview)
{
    CScanDlg& dlg = Open(kNoAutoPreview);
    ASSERT_NE(dynamic_cast<QMQtScanDlg*>(dlg.GetDialogWidget()), nullptr);
    dlg.GetDialogWidget()->resize(661, 445);
    // A hidden window would get its resize events only when shown, so it is put on screen for this
    // test.
    dlg.GetDialogWidget()->show();
    ScanStaves(100, 20);
    dlg.OnPreview();
    ASSERT_EQ(dlg.m_bPreviewPresent, 1);
    QWidget* pFrame = Child<QWidget>("previewFrame");
    // Layout and refit happen through events, so the starting state is waited for before the width
    // is noted.
    ASSERT_TRUE(WaitFor([&] { return dlg.m_pPreviewRect->Width() == pFrame->width(); }));
    const int nBefore = pFrame->width();
    dlg.GetDialogWidget()->resize(961, 645);
    EXPECT_TRUE(
        WaitFor([&] { return pFrame->width() > nBefore && dlg.m_pPreviewRect->Width() == pFrame->width(); }));
    EXPECT_EQ(dlg.m_pPreviewRect->Height(), pFrame->height());
    dlg.GetDialogWidget()->hide();
}

TEST_F(ScanDlgTest, PreviewOfASkewedPageIsShownDeskewed)
{
    CScanDlg& dlg = Open(kNoAutoPreview);
    fake->makeImage = [] {
        TImage* pPage = NewStaffScan(827, 1169, 100, 20);
        ImgRotate(pPage, 2.0);
        return pPage;
    };
    dlg.OnPreview();
    // Only the size of the angle is checked, leaving its sign to the convention of the estimation.
    EXPECT_NEAR(std::abs(dlg.m_dSkewAngle), 2.0, 0.5);
    // The scanned and the straightened page are kept as two images, and m_current points to the
    // one shown. Unchecking deskew therefore just moves the pointer and needs no new scan.
    EXPECT_NE(dlg.m_processed, dlg.m_acquired);
    EXPECT_EQ(dlg.m_current, dlg.m_processed);
    Child<QCheckBox>("checkBox1")->setChecked(false);
    EXPECT_EQ(dlg.m_current, dlg.m_acquired);
    int nSpacing = 0;
    // Measured again on the straightened page, the remaining skew has to be close to 0.
    EXPECT_NEAR(EstimateSkewAndSpacing(dlg.m_processed->GetImage(), &nSpacing), 0.0, 0.3);
}

TEST_F(ScanDlgTest, ResolutionQuestionAfterAFinalPage)
{
    struct Case
    {
        const char* what;
        int nSpacing;
        std::deque<QString> answers;
        size_t nPages;
        int nScans;
        int nResolution;
    };
    // Spacing 24 is near enough to 23 to pass. Spacing 30 gives 300 x 23 / 30 = 230, hence the
    // question. The fake returns the same page whatever resolution is set, so the scan after Reset
    // raises the question again and Ignore has to end it.
    const Case cases[] = {
        { "spacing 24: no question", 24, {}, 1, 1, 300 },
        { "spacing 30, Ignore keeps the page", 30, { "Ignore" }, 1, 1, 300 },
        // Reset drops the page scanned at 300 dpi before scanning again at 230.
        { "spacing 30, Reset then Ignore", 30, { "Reset", "Ignore" }, 1, 2, 230 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With automatic resolution off the first scan uses the 300 dpi of setting 209.
        CScanDlg& dlg = Open(kSinglePage & ~DWORD(CScanDlg::kOptionAutoResolution));
        ScanStaves(300, c.nSpacing);
        test::ModalAnswers answers(c.answers);
        dlg.OnFinalScan();
        EXPECT_TRUE(WaitFor([&] { return answers.AllGiven() && fake->nScans == c.nScans; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.m_pages.size(), c.nPages);
        EXPECT_EQ(fake->applied.back().fXResolution, float(c.nResolution));
        if (!c.answers.empty()) {
            EXPECT_TRUE(answers.texts.front().contains("scanned at 230 dpi"))
                << answers.texts.front().toStdString();
        }
        // The fake outlives the dialogs of the cases, so its count has to start afresh for the
        // next one.
        fake->nScans = 0;
    }
}

TEST_F(ScanDlgTest, APreviewWithoutAReadyDeviceWaitsForItOrSaysSo)
{
    CScanDlg& dlg = Open(kNoAutoPreview);
    ScanStaves(100, 8);
    // The dialog connected the scanner while opening; emptying the id makes the fake report that
    // it is no longer ready.
    fake->strConnected.Empty();

    // Chosen but not ready: the preview waits for the device, then runs.
    fake->bSelected = true;
    dlg.OnPreview();
    EXPECT_EQ(Text("labelStatus"), QString(" Prescanning image ..."));
    EXPECT_FALSE(Child<QPushButton>("pushButton2")->isEnabled());
    // The preview settings are applied before the wait begins, not when the device turns ready.
    EXPECT_EQ(fake->applied.back().fXResolution, 100.f);
    // Each call stands for one round of polling; the preview starts in the round that finds the
    // device ready.
    dlg.OnTimer(CScanDlg::kReadyTimer);
    EXPECT_EQ(dlg.m_bPreviewPresent, 0); // still not ready
    fake->strConnected = "flatbed";
    dlg.OnTimer(CScanDlg::kReadyTimer);
    EXPECT_EQ(dlg.m_bPreviewPresent, 1);
    EXPECT_EQ(fake->nScans, 1);

    // No device at all: the preview is dropped and the user is told, unless the last transfer
    // was cancelled.
    fake->strConnected.Empty();
    fake->bSelected = false;
    {
        test::ModalAnswers answers({ "OK" });
        dlg.OnPreview();
        EXPECT_TRUE(answers.AllGiven());
        ASSERT_FALSE(answers.texts.isEmpty());
        EXPECT_TRUE(answers.texts.front().contains("Scanner not ready."));
    }
    EXPECT_EQ(dlg.m_current, nullptr);
    EXPECT_TRUE(Child<QPushButton>("pushButton2")->isEnabled());
    fake->bScanCancelled = true;
    {
        test::ModalAnswers answers({ "OK" });
        dlg.OnPreview();
        // The unused answer shows that no message box came up.
        EXPECT_FALSE(answers.AllGiven());
    }

    // A page count outside 1 to 128 scans nothing.
    fake->strConnected = "flatbed";
    const size_t nApplied = fake->applied.size();
    // These are the nearest counts outside the allowed range. Neither settings nor a scan may
    // reach the device, so the scan count stays at the 1 of the earlier preview.
    for (int nPages : { 0, 129 }) {
        dlg.m_nPagesToScan = nPages;
        dlg.OnFinalScan();
        EXPECT_EQ(fake->applied.size(), nApplied) << nPages;
        EXPECT_EQ(fake->nScans, 1) << nPages;
    }
}

TEST_F(ScanDlgTest, FinalPagesAreInvertedWhenAsked)
{
    for (bool bInvert : { false, true }) {
        SCOPED_TRACE(bInvert);
        owner.SetHiddenDword(208, bInvert ? kSinglePage | CScanDlg::kOptionInvert : kSinglePage);
        fake->nScanWidth = 64;
        fake->nScanHeight = 48;
        CScanDlg dlg;
        // The answers must exist before DoModal blocks. Having only this one also shows that a
        // blank page raises no question about its resolution.
        test::ModalAnswers answers({ "Final Scan" });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        std::vector<CImage> pages = dlg.TakePages();
        ASSERT_EQ(pages.size(), 1u);
        // A blank scan is white grey; inverted it is black.
        EXPECT_EQ(ImgGetRow(pages[0].GetImage(), 10)[10], bInvert ? 0 : 255);
    }
}

TEST_F(ScanDlgTest, OnePageWithoutFurtherPagesEndsWithOk)
{
    owner.SetHiddenDword(208, kSinglePage);
    fake->nScanWidth = 600;
    fake->nScanHeight = 800;
    CScanDlg dlg;
    test::ModalAnswers answers({ "Final Scan" });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    std::vector<CImage> pages = dlg.TakePages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].GetWidth(), 600);
    EXPECT_EQ(ImgGetBitCount(pages[0].GetImage()), 8);
    // The header counts pixels per metre: 300 / 0.0254 = 11811.
    EXPECT_EQ(ImgGetHeader(pages[0].GetImage())->biXPelsPerMeter, 11811); // 300 dpi
    EXPECT_EQ(fake->applied.back().nColorMode, 1);
    EXPECT_EQ(dlg.m_nPagesTotal, 1); // planned although the device was ready at once
}

TEST_F(ScanDlgTest, DeviceNotReadyAtFinalScanRetriesOrDiscardsAndCloses)
{
    CScanDlg& dlg = Open(kNoAutoPreview);
    fake->strConnected.Empty(); // the scanner went away
    // Retry finds the device still missing and brings the same question back; Cancel then ends the
    // batch.
    test::ModalAnswers answers({ "Retry", "Cancel" });
    dlg.OnFinalScan();
    EXPECT_TRUE(WaitFor([&] { return answers.AllGiven(); }));
    // An answer counts as given before its click is delivered, so one more round of events lets
    // the last click take effect.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.texts.front().contains("Scanner not ready."));
    EXPECT_EQ(fake->nScans, 0);
    EXPECT_EQ(dlg.m_bBatchActive, 0);
    EXPECT_EQ(dlg.m_nPagesTotal, 1);
    EXPECT_TRUE(dlg.m_pages.empty());
    EXPECT_EQ(dlg.m_pPreviewRect, nullptr); // OnCancel ran
}

TEST_F(ScanDlgTest, FurtherPagesAreAskedForUntilFinish)
{
    owner.SetHiddenDword(208, kNoAutoPreview);
    fake->nScanWidth = 400;
    fake->nScanHeight = 500;
    CScanDlg dlg;
    // The answers are taken strictly in order. "Cancel" waits for a message box, so it cannot hit
    // the scan dialog's own button and end the test early.
    test::ModalAnswers answers({ "Final Scan", "Next Page", "Final Scan", "Cancel", "Final Scan", "Finish" });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(answers.AllGiven());
    // Cancel in the next-page box dropped the first two pages; the dialog stayed open.
    EXPECT_EQ(dlg.TakePages().size(), 1u);
    // The count starts again after the dropped pages, so the last box speaks of one page, not
    // three.
    EXPECT_TRUE(answers.texts.back().contains("Number of pages scanned: 1"))
        << answers.texts.back().toStdString();
}

TEST_F(ScanDlgTest, CancelledTransferDiscardsTheBatchAndCloses)
{
    owner.SetHiddenDword(208, kNoAutoPreview);
    fake->nScanWidth = 400;
    fake->nScanHeight = 500;
    // The fake then returns no image and reports the transfer as cancelled. The dialog must close
    // without a message, as no answer is left to dismiss one, and must not scan again.
    fake->bCancelDuringScan = true;
    CScanDlg dlg;
    test::ModalAnswers answers({ "Final Scan" });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.TakePages().empty());
    EXPECT_EQ(fake->nScans, 1);
}

TEST_F(ScanDlgTest, DraggingTheCropRectangle)
{
    // Automatic cropping is off, so the rectangle placed by hand below is the only one in play.
    CScanDlg& dlg = Open(kNoAutoPreview & ~DWORD(CScanDlg::kOptionAutoCrop));
    dlg.GetDialogWidget()->show();
    QCoreApplication::processEvents();
    ScanStaves(100, 8);
    dlg.OnPreview();
    ASSERT_EQ(dlg.m_bPreviewPresent, 1);
    dlg.GetDialogWidget()->repaint();
    const CRect& preview = *dlg.m_pPreviewRect;
    // A dialog point for a point of the preview picture.
    auto at = [&](int x, int y) {
        return CPoint(
            preview.left + dlg.m_wndPreview.GetPosX() + x, preview.top + dlg.m_wndPreview.GetPosY() + y);
    };
    *dlg.m_pCropRect = CRect(20, 20, 220, 120);

    dlg.OnMouseMove(0, at(22, 23));
    EXPECT_EQ(dlg.m_hCurrentCursor, UINT(IDC_SIZENWSE));
    dlg.OnLButtonDown(MK_LBUTTON, at(22, 23));
    // The point is 2 and 3 pixels from the corner at (20, 20), inside both bands, so the left bit
    // 1 and the top bit 2 are set.
    EXPECT_EQ(dlg.m_nDragHandle, 3);
    dlg.OnLButtonUp(MK_LBUTTON, at(22, 23));

    // A press inside, away from the edges, starts a new rectangle there.
    dlg.OnLButtonDown(MK_LBUTTON, at(120, 70));
    EXPECT_EQ(dlg.m_nDragHandle, 0);
    // The rectangle starts empty at the pressed point and grows with the next move.
    EXPECT_EQ(*dlg.m_pCropRect, CRect(120, 70, 120, 70));
    dlg.OnMouseMove(MK_LBUTTON, at(180, 100));
    dlg.OnLButtonUp(0, at(180, 100));
    EXPECT_EQ(*dlg.m_pCropRect, CRect(120, 70, 180, 100));

    // The left edge dragged past the right one: inverted while dragging, normal after.
    dlg.OnLButtonDown(MK_LBUTTON, at(121, 85));
    EXPECT_EQ(dlg.m_nDragHandle, 1);
    dlg.OnMouseMove(MK_LBUTTON, at(200, 85));
    // Left is now greater than right, and the preview is given the rectangle as it stands;
    // releasing the button swaps the two.
    EXPECT_EQ(*dlg.m_pCropRect, CRect(200, 70, 180, 100));
    EXPECT_EQ(dlg.m_wndPreview.GetSelection(), CRect(200, 70, 180, 100));
    dlg.OnLButtonUp(0, at(200, 85));
    EXPECT_EQ(*dlg.m_pCropRect, CRect(180, 70, 200, 100));
    EXPECT_EQ(dlg.m_bDragging, 0);

    // Activation with the mouse resting on the rectangle's corner shows that corner's cursor.
    dlg.m_hCurrentCursor = 0;
    // Activation brings no mouse position with it, so the real pointer is moved to the corner for
    // the dialog to find.
    QCursor::setPos(dlg.GetDialogWidget()->mapToGlobal(QPoint(at(180, 70).x, at(180, 70).y)));
    dlg.OnActivate(1, nullptr, FALSE);
    EXPECT_EQ(dlg.m_bMouseOverPreview, 1);
    EXPECT_EQ(dlg.m_hCurrentCursor, UINT(IDC_SIZENWSE));

    // A press outside the preview starts nothing.
    dlg.OnLButtonDown(MK_LBUTTON, CPoint(preview.right + 5, preview.top));
    EXPECT_EQ(dlg.m_bDragging, 0);
}

// The scan command's save for recognition: grey pages become 1-bit pages of one TIFF file, which
// libtiff's own reader accepts.
TEST(ScanCommandSave, ScannedPagesBecomeOneG4TiffFile)
{
    QTemporaryDir dir;
    const CString strPath(dir.filePath("scan.tif"));
    std::vector<CImage> pages;
    for (int i = 0; i < 2; ++i) {
        TImage* pPage = NewStaffScan(300, 200, 300, 12);
        // Grey input makes the save do the reduction to 1 bit that Group 4 compression requires.
        ImgToGray(pPage);
        pages.emplace_back(pPage);
    }
    ASSERT_TRUE(CQuavermont4App::SaveScannedPages(strPath, pages, IMG_KIND_TIFF_G4));
    QProcess tiffinfo;
    tiffinfo.start("tiffinfo", { strPath.ToQString() });
    // Also fails when the tiffinfo program is not installed, so a missing tool shows up here and
    // not as a wrong count.
    ASSERT_TRUE(tiffinfo.waitForFinished(20000));
    const QString info = QString::fromUtf8(tiffinfo.readAllStandardOutput());
    // tiffinfo prints this once per page, so 2 means that both pages are in the one file.
    EXPECT_EQ(info.count("Compression Scheme: CCITT Group 4"), 2) << info.toStdString();
    EXPECT_EQ(info.count("Bits/Sample: 1"), 2) << info.toStdString();
    // Nothing to write keeps what is there.
    EXPECT_FALSE(CQuavermont4App::SaveScannedPages(strPath, {}, IMG_KIND_TIFF_G4));
    EXPECT_TRUE(QFile::exists(strPath.ToQString()));
}

// The dialog over SANE's test device: Final Scan at 300 dpi gives one grey page of the device's
// size.
TEST_F(ScanDlgTest, FinalScanFromTheSaneTestDevice)
{
    // Written before the back end is created, because SANE's test back end reads the file when it
    // is initialised.
    ASSERT_TRUE(test::WriteSaneTestConfig());
    // Emptied first, because the argument of the next call is constructed before that call could
    // drop the old back end. The fixture's fake is gone from here on and must not be used.
    CScannerDeviceManager::Instance().ReplaceBackEnd(nullptr);
    CScannerDeviceManager::Instance().ReplaceBackEnd(std::make_unique<CScannerDeviceManagerPimplSane>());
    SaveSelectedDevice({ "test:0", "Noname frontend-tester", "virtual device" });
    // Automatic resolution and deskew are off so that neither can change the size checked below.
    owner.SetHiddenDword(
        208, kSinglePage & ~DWORD(CScanDlg::kOptionAutoResolution | CScanDlg::kOptionDeskew));
    CScanDlg dlg;
    test::ModalAnswers answers({ "Final Scan" });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    std::vector<CImage> pages = dlg.TakePages();
    ASSERT_EQ(pages.size(), 1u);
    // 80 x 100 mm at 300 dpi.
    EXPECT_NEAR(pages[0].GetWidth(), 945, 1);
    // 100 mm / 25.4 x 300 = 1181.1, and 80 mm gives 944.9 in the same way; the one pixel allowed
    // covers the rounding.
    EXPECT_NEAR(pages[0].GetHeight(), 1181, 1);
    EXPECT_EQ(ImgGetBitCount(pages[0].GetImage()), 8);
    EXPECT_EQ(ImgGetHeader(pages[0].GetImage())->biXPelsPerMeter, 11811); // 300 dpi
}

} // namespace
} // namespace qm
