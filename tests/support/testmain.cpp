// The main of every test executable: one QApplication for the whole run, on the offscreen
// platform, with settings and standard folders redirected to test locations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName("Tirvane");
    QApplication::setApplicationName("QuavermontTests");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
