#pragma once

#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include "ownprofiletest.h"

namespace qm::test {

// A test with a profile store of its own whose registered settings are the program's settings
// while it runs.
class OwnSettingsTest : public OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        RegisterSettings(settings);
        SetSettingsApp(&settings);
    }
    void TearDown() override
    {
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }

    IPropertiesOwner settings;
};

} // namespace qm::test
