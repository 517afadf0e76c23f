#pragma once

#include "framework/io/macpreferences.h"
#include "framework/windows/winapp.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>

namespace qm::test {

// A test whose application object has a profile store of its own, named after the test suite and
// test (parameterised names included), and removed when the test ends.
class OwnProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        app = std::make_unique<CWinApp>(name.c_str());
    }
    void TearDown() override
    {
        const QString path = CMacPreferences(app->GetRegistryKey(), name.c_str()).GetStorePath();
        app.reset();
        QFile::remove(path);
    }

    std::string name;
    std::unique_ptr<CWinApp> app;
};

} // namespace qm::test
