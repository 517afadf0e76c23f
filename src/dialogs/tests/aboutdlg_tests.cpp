/*
 * Runs CAboutDlg modally and inspects it from inside its own event loop. DoModal blocks the test,
 * so timers or a ModalCloser callback do the looking and closing, and the checks on what they
 * recorded follow once it returns. The cases cover closing by itself, closing early by OK or
 * Escape, staying open without auto-close, and the embedded banners and sound.
 */
#include "dialogs/aboutdlg.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace qm {
namespace {

TEST(AboutDlgTest, AutoCloseEndsWithOkAfterTheIntervalAndPlaysTheChime)
{
    CAboutDlg dialog(TRUE);
    // Short enough for a quick test, yet later than the 20 ms at which the title is read, so the
    // dialog should still be showing then.
    dialog.SetAutoCloseInterval(50);
    QString title;
    // The timers end with the test: a late one must not close a later test's dialog.
    QObject timersScope;
    QTimer::singleShot(20, &timersScope, [&] {
        if (QWidget* pModal = QApplication::activeModalWidget())
            title = pModal->windowTitle();
    });
    // A safety net: a dialog that never closes itself fails instead of hanging.
    bool bClosedByTheNet = false;
    // At 5000 ms against an interval of 50 ms, this acts only when auto-close has failed, and the
    // flag then tells that closing apart from the dialog's own.
    QTimer::singleShot(5000, &timersScope, [&bClosedByTheNet] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            bClosedByTheNet = true;
            pModal->close();
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(bClosedByTheNet) << "the dialog did not close itself";
    EXPECT_TRUE(dialog.IsSoundPlayed());
    EXPECT_TRUE(title.startsWith(QStringLiteral("About "))) << title.toStdString();
}

// Closing an auto-close dialog before its interval ends it with the user's answer and stops the
// timer there: the timer belongs to the dialog object, which a later showing reuses.
TEST(AboutDlgTest, ClosingAnAutoCloseDialogEarlyStopsItsTimer)
{
    // One way of closing and the DoModal result it must give.
    struct Case
    {
        bool bEscape;
        INT_PTR nResult;
    };
    for (const Case& c : { Case { false, IDOK }, Case { true, IDCANCEL } }) {
        SCOPED_TRACE(c.bEscape ? "Escape" : "OK");
        CAboutDlg dialog(TRUE);
        // Starts as true so that the test also fails when the callback never runs.
        bool bTimerLeft = true;
        // The timer is probed inside the callback, right after the closing and before DoModal
        // returns, so the closing itself must have stopped it.
        test::ModalCloser closer([&](QWidget* pModal) {
            if (c.bEscape)
                dialog.OnCancel();
            else
                pModal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                    ->button(QDialogButtonBox::Ok)
                    ->click();
            // Killing a timer that is still running answers true.
            bTimerLeft = dialog.KillTimer(CAboutDlg::kAutoCloseTimer) != FALSE;
        });
        EXPECT_EQ(dialog.DoModal(), c.nResult);
        EXPECT_TRUE(closer.acted());
        EXPECT_FALSE(bTimerLeft) << "the auto-close timer outlived the closing";
    }
}

TEST(AboutDlgTest, WithoutAutoCloseItStaysUntilClosedAndShowsBannerAndVersion)
{
    struct Case
    {
        bool bEscape;
        INT_PTR nResult;
    };
    for (const Case& c : { Case { false, IDOK }, Case { true, IDCANCEL } }) {
        CAboutDlg dialog(FALSE);
        dialog.SetAutoCloseInterval(10); // no effect without auto-close
        // These start as failures, so a callback that never runs cannot pass the checks.
        bool bStillOpen = false;
        bool bBanner = false;
        QString version;
        test::ModalCloser closer([&](QWidget* pModal) {
            QElapsedTimer wait;
            wait.start();
            // Processing events instead of sleeping lets a timer fire during the wait; 80 ms is
            // well past the 10 ms interval, so a wrongly started auto-close would show.
            while (wait.elapsed() < 80)
                QApplication::processEvents();
            bStillOpen = pModal->isVisible();
            auto* pLogo = pModal->findChild<QLabel*>(QStringLiteral("aboutLogo"));
            bBanner = pLogo && !pLogo->pixmap(Qt::ReturnByValue).isNull();
            if (auto* pVersion = pModal->findChild<QLabel*>(QStringLiteral("versionLabel")))
                version = pVersion->text();
            if (c.bEscape) // what the dialog's Escape shortcut runs; the window's reject() does nothing
                dialog.OnCancel();
            else
                pModal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        EXPECT_EQ(dialog.DoModal(), c.nResult);
        EXPECT_TRUE(closer.acted());
        EXPECT_TRUE(bStillOpen);
        EXPECT_TRUE(bBanner);
        EXPECT_TRUE(version.startsWith(QStringLiteral("Version "))) << version.toStdString();
    }
}

TEST(AboutDlgTest, BannersExistPerLanguageAndTheChimeIsAWaveFile)
{
    EXPECT_EQ(CAboutDlg::BannerPath("std", "en"), QStringLiteral(":/logo/banner_std_en.png"));
    CAboutDlg loadsResources; // registers the compiled-in data
    for (const char* language : { "en", "de" })
        EXPECT_FALSE(QPixmap(CAboutDlg::BannerPath("std", language)).isNull()) << language;
    // A path is returned for a language without a banner too; only the file behind it is absent.
    EXPECT_FALSE(QFile::exists(CAboutDlg::BannerPath("std", "fr"))) << "no banner: the label stays empty";

    const QString soxi = QStandardPaths::findExecutable(QStringLiteral("soxi"));
    // Skipping ends the test here, after the banner checks above have already run.
    if (soxi.isEmpty())
        GTEST_SKIP() << "soxi (sox) is not installed";
    // A resource path is readable only through Qt inside this process, so the external tool needs
    // a real file; the directory is removed with the object.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("About.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/About.wav"), copy));
    QProcess process;
    process.start(soxi, { QStringLiteral("-t"), copy });
    // The exit code and the output mean something only once the process has finished, so a timeout
    // ends the test here.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // soxi -t prints the detected file type with a line break, which trimmed() removes.
    EXPECT_EQ(QString::fromLatin1(process.readAllStandardOutput()).trimmed(), QStringLiteral("wav"));
}

} // namespace
} // namespace qm
