// SANE configured for tests: only its "test" back end, with two devices.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace qm::test {

// SANE reads the name of its configuration folder once per process, whoever initialises it first
// (the application object does), so the folder is set before main: every test of the executable
// shares it, no real scanner is probed, and each SANE test rewrites test.conf, which the test back
// end reads at each initialisation.
inline QTemporaryDir& SaneConfigFolder()
{
    static QTemporaryDir folder;
    static const bool bConfigured = [] {
        QFile dll(folder.filePath("dll.conf"));
        if (!folder.isValid() || !dll.open(QIODevice::WriteOnly))
            return false;
        dll.write("test\n");
        setenv("SANE_CONFIG_DIR", folder.path().toUtf8().constData(), 1);
        // SANE's test back end leaks the frame of a cancelled scan; kept loaded, its leak names
        // the library, which the sanitizer's suppressions list.
        dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_LOCAL);
        return true;
    }();
    (void)bConfigured;
    return folder;
}

inline const bool g_bSaneConfigured = SaneConfigFolder().isValid();

// Two grey 80 x 100 mm devices showing the grid picture; extra lines go to test.conf.
inline bool WriteSaneTestConfig(const std::vector<std::string>& extraLines = {})
{
    if (!g_bSaneConfigured)
        return false;
    QFile test(SaneConfigFolder().filePath("test.conf"));
    if (!test.open(QIODevice::WriteOnly))
        return false;
    test.write("number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Grid\"\n"
               "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n");
    for (const std::string& line : extraLines)
        test.write((line + "\n").c_str());
    return true;
}

} // namespace qm::test
