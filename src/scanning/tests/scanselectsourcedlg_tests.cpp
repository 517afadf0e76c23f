/*
 * Tests the scanner selection dialog by opening it modally over a fake back end, together with the
 * function that animates the dots of its status line. The fixture installs its own settings owner
 * and the fake before each test and takes both out afterwards. A test sets the fake's devices and
 * calls Run, which blocks in the dialog while a callback waits for the refresh, notes the status
 * and presses a button. The test then compares the dialog's result with the strings stored in the
 * settings.
 */
#include "scanning/scanselectsourcedlg.h"

#include "fakescannerbackend.h"
#include "modalcloser.h"
#include "ownprofiletest.h"
#include "settings/propertiesowner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Turns the event loop until the condition holds or a minute, a hang guard, has passed.
template <typename Condition> bool WaitUntil(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) {
        // The refresh can only show in the widgets while events are processed; the short sleep
        // after it leaves time to other threads.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Asked once more, so a condition met just as the time ran out still counts.
    return condition();
}

// Text ending in a dot gains one, and five dots turn back into one. Text without a final dot is
// left alone, so a finished status such as "Device list refreshed" stands still.
TEST(AnimateStatusDots, CyclesOneToFiveDots)
{
    const struct
    {
        const char* before;
        const char* after;
    } cases[] = {
        { "Refreshing device list.", "Refreshing device list.." },
        { "Scanning....", "Scanning....." },
        { "Scanning.....", "Scanning." },
        { "Device list refreshed", "Device list refreshed" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnimateStatusDots(c.before), CString(c.after)) << c.before;
}

class ScanSelectSourceDlgTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        owner.CreateHiddenProperties(true);
        // The strings the dialog writes on Ok: 8344 the device id, 8389 its name, 8390 its
        // description. They start empty, which is how the tests recognise that nothing was stored.
        for (DWORD id : { 8344u, 8389u, 8390u })
            owner.AddString(id, true, CString());
        SetSettingsApp(&owner);
        auto pFake = std::make_unique<test::FakeScannerBackEnd>();
        // Kept as a plain pointer because the manager takes ownership below; it is valid until
        // TearDown replaces the back end.
        fake = pFake.get();
        CScannerDeviceManager::Instance().ReplaceBackEnd(std::move(pFake));
    }
    void TearDown() override
    {
        CScannerDeviceManager::Instance().ReplaceBackEnd(CreatePlatformScannerBackEnd());
        // The settings pointer refers to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed.
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }
    // Opens the dialog, waits until the refresh it started has filled the list, then runs the
    // action on the open dialog; the dialog's result.
    INT_PTR Run(size_t nExpectedItems, std::function<void(QDialog*, QListWidget*)> action)
    {
        // Set up before DoModal, which does not return until the dialog closes; the callback runs
        // while it is open.
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<QDialog*>(pModal);
            auto* pList = pModal->findChild<QListWidget*>("listWidget");
            // The count alone is not enough: with no devices expected, the list matches before the
            // refresh has finished. The enabled refresh button marks the end.
            EXPECT_TRUE(WaitUntil([&] {
                return size_t(pList->count()) == nExpectedItems
                    && pModal->findChild<QPushButton*>("btnRefresh")->isEnabled();
            }));
            status = pModal->findChild<QLabel*>("status")->text();
            bRefreshEnabled = pModal->findChild<QPushButton*>("btnRefresh")->isEnabled();
            action(pDialog, pList);
        });
        CScanSelectSourceDlg dialog;
        const INT_PTR nResult = dialog.DoModal();
        // Without this, a dialog that closed by itself would pass with the checks inside the
        // action never run.
        EXPECT_TRUE(closer.acted());
        return nResult;
    }
    static void Press(QDialog* pDialog, QDialogButtonBox::StandardButton button)
    {
        pDialog->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
    }
    std::string Stored(DWORD nId) const { return owner.GetHiddenString(nId).GetString(); }

    IPropertiesOwner owner;
    test::FakeScannerBackEnd* fake = nullptr;
    QString status;
    bool bRefreshEnabled = false;
};

TEST_F(ScanSelectSourceDlgTest, EmptyCacheIsRefreshedAndOkStoresTheFirstDevice)
{
    fake->devices = { { "dev-1", "First", "flatbed" }, { "dev-2", "Second", "feeder" } };
    const INT_PTR nResult = Run(2, [](QDialog* pDialog, QListWidget* pList) {
        EXPECT_EQ(pList->item(1)->data(Qt::ToolTipRole).toString(), QString("feeder"));
        EXPECT_TRUE(pList->selectedItems().isEmpty());
        // Nothing is selected at this point, so Ok falls back to the first device of the list.
        Press(pDialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(status, QString("Device list refreshed"));
    EXPECT_TRUE(bRefreshEnabled);
    // Opening the dialog with an empty cache must enumerate exactly once.
    EXPECT_EQ(fake->nEnumerations.load(), 1);
    EXPECT_EQ(Stored(8344), "dev-1");
    EXPECT_EQ(Stored(8389), "First");
    EXPECT_EQ(Stored(8390), "flatbed");
}

TEST_F(ScanSelectSourceDlgTest, LaterOfTwoEqualIdsIsPreselectedAndStored)
{
    fake->devices = { { "a", "Alpha", "" }, { "dup", "Early", "" }, { "dup", "Late", "late one" } };
    // The connected id is what the dialog preselects; it matches rows 1 and 2, and row 2 is
    // expected.
    ASSERT_TRUE(CScannerDeviceManager::Instance().ConnectDevice("dup"));
    const INT_PTR nResult = Run(3, [](QDialog* pDialog, QListWidget* pList) {
        EXPECT_EQ(pList->currentRow(), 2);
        Press(pDialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(Stored(8389), "Late");
    EXPECT_EQ(Stored(8390), "late one");
}

TEST_F(ScanSelectSourceDlgTest, CancelOrAnEmptyListStoresNothing)
{
    fake->devices = { { "dev-1", "First", "flatbed" } };
    // The dialog's result is 2 for Cancel and 1 for Ok.
    EXPECT_EQ(Run(1, [](QDialog* pDialog, QListWidget*) { Press(pDialog, QDialogButtonBox::Cancel); }), 2);
    EXPECT_EQ(Stored(8344), "");

    fake->devices.clear();
    // The manager still holds dev-1 from the first run. Refreshing and waiting here empties its
    // list before the dialog opens again.
    CScannerDeviceManager::Instance().RefreshDeviceList();
    CScannerDeviceManager::Instance().WaitForRefresh();
    // Ok still answers 1 with an empty list; only the storing is left out.
    EXPECT_EQ(Run(0, [](QDialog* pDialog, QListWidget*) { Press(pDialog, QDialogButtonBox::Ok); }), 1);
    EXPECT_EQ(Stored(8344), "");
}

} // namespace
} // namespace qm
