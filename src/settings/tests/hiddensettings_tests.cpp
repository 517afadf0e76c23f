/*
 * Checks what RegisterHiddenSettings puts into a fresh IPropertiesOwner, reading it back through
 * the typed getters. One owner plays one run of the program: once it is destroyed and a second
 * owner registers, a changed value can only have come across through the profile. The last test
 * sets hooks that add rows of their own during registration. A hook has to be set before the
 * register call and is not tied to an owner, so the test clears it itself.
 */
#include "settings/hiddensettings.h"

#include "framework/io/macpreferences.h"
#include "framework/io/paths.h"
#include "framework/windows/winapp.h"
#include "settings/propertiesowner.h"
#include "settings/propertymap.h"

#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>

namespace qm {
namespace {

using HiddenSettingsTest = test::OwnProfileTest;

// The rows are split by type because a getter answers only for a setting registered as its own
// type. The fixture gives the test a profile store of its own, so nothing stored earlier can stand
// in for a default.
TEST_F(HiddenSettingsTest, FreshStoreGivesEveryDefault)
{
    IPropertiesOwner owner;
    RegisterHiddenSettings(owner);
    const struct
    {
        DWORD id;
        int value;
    } ints[] = {
        { 146, 0 },
        { 177, 0 },
        { 225, 2 },
        { 227, 317 },
        { 228, 400 },
        { 229, 50 },
        { 194, 1 },
        { 209, 300 },
        { 210, -25 },
        { 216, 8 },
        { 525, 1 },
        { 1027, 25 },
        { 1030, 8 },
        { 1060, 210 },
        { 1062, 32 },
        { 1280, 100 },
        { 1283, 1 },
        { 1436, 120 },
        { 1439, 9 },
        { 1441, 2 },
        { 784, 6 },
        { 8376, 0 },
    };
    for (const auto& row : ints)
        EXPECT_EQ(owner.GetHiddenInt(row.id), row.value) << row.id;
    const struct
    {
        DWORD id;
        bool value;
    } bools[] = {
        { 96, true },
        { 214, true },
        { 215, true },
        { 8367, true },
        { 82, true },
        { 517, true },
        { 547, false },
        { 1429, true },
        { 1430, false },
        { 1809, true },
        { 8350, false },
        { 8360, true },
        { 8362, false },
        { 8365, true },
        { 1825, false },
        { 1827, true },
    };
    for (const auto& row : bools)
        EXPECT_EQ(owner.GetHiddenBool(row.id), row.value) << row.id;
    EXPECT_EQ(owner.GetHiddenDword(160), 1u);
    EXPECT_EQ(owner.GetHiddenDword(196), 0x00CC0020u);
    EXPECT_EQ(owner.GetHiddenDword(208), 406u);
    EXPECT_EQ(owner.GetHiddenString(147), CString());
    EXPECT_EQ(owner.GetHiddenString(266), GetStandardFolder(0));
    EXPECT_EQ(owner.GetHiddenString(269), GetStandardFolder(0) + "/Quavermont Sample Files");
    EXPECT_TRUE(owner.GetHiddenBinary(8346).isEmpty());
}

// A setting asked for as another type than it was registered with is not converted: the typed
// getter answers its fallback.
TEST_F(HiddenSettingsTest, ASettingReadAsAnotherTypeGivesTheGettersFallback)
{
    // Profile entries are named by the id in hexadecimal: 146 is 9 * 16 + 2, hence "92". The value
    // has to be written before registration, which is when it is loaded.
    app->WriteProfileInt("Settings", "92", 12); // 146, the run counter
    IPropertiesOwner owner;
    RegisterHiddenSettings(owner);
    EXPECT_EQ(owner.GetHiddenInt(146), 12);
    // The stored 12 is not zero, so a getter that converted would answer true here; false is the
    // fallback for a bool.
    EXPECT_FALSE(owner.GetHiddenBool(146));
    EXPECT_STREQ(owner.GetHiddenString(146), "error");
    EXPECT_EQ(owner.GetHiddenInt(96), -1); // a bool
    EXPECT_TRUE(owner.GetHiddenBool(96));
    EXPECT_EQ(owner.GetHiddenInt(208), -1); // a dword
}

TEST_F(HiddenSettingsTest, UnsavedSettingsStartEveryRunAtTheirDefaults)
{
    {
        // The block ends this owner before the next one registers, so no value can pass between
        // them in memory.
        IPropertiesOwner previousRun;
        RegisterHiddenSettings(previousRun);
        ASSERT_TRUE(previousRun.SetHiddenInt(146, 7)); // saved
        // The setter answers true here as well: the result tells that the item was found and set,
        // not that it was saved.
        ASSERT_TRUE(previousRun.SetHiddenInt(525, 0)); // not saved
        ASSERT_TRUE(previousRun.SetHiddenBool(517, false));
        ASSERT_TRUE(previousRun.SetHiddenBool(8350, true));
    }
    IPropertiesOwner nextRun;
    RegisterHiddenSettings(nextRun);
    EXPECT_EQ(nextRun.GetHiddenInt(146), 7);
    EXPECT_TRUE(nextRun.GetHiddenBool(8350));
    EXPECT_EQ(nextRun.GetHiddenInt(525), 1);
    EXPECT_TRUE(nextRun.GetHiddenBool(517));

    // Every setting kept for one run only, changed in one run, is back at its default in the next.
    struct Unsaved
    {
        DWORD nId;
        bool bInt;
        int nDefault;
    };
    const Unsaved unsaved[] = {
        { 513, true, 0 },
        { 525, true, 1 },
        { 8359, true, 0 },
        { 524, true, 0 },
        { 515, false, 0 },
        { 8391, false, 0 },
        { 517, false, 1 },
        { 533, false, 1 },
        { 547, false, 0 },
        { 522, false, 0 },
        { 520, false, 0 },
        { 523, false, 0 },
        { 529, false, 0 },
    };
    {
        IPropertiesOwner changingRun;
        RegisterHiddenSettings(changingRun);
        for (const Unsaved& u : unsaved) {
            SCOPED_TRACE(u.nId);
            if (u.bInt) {
                EXPECT_EQ(changingRun.GetHiddenInt(u.nId), u.nDefault);
                // Any value other than the default will do: 0 becomes 5 and 1 becomes 6. For a
                // bool the default is negated instead.
                EXPECT_TRUE(changingRun.SetHiddenInt(u.nId, u.nDefault + 5));
            } else {
                EXPECT_EQ(changingRun.GetHiddenBool(u.nId), u.nDefault != 0);
                EXPECT_TRUE(changingRun.SetHiddenBool(u.nId, u.nDefault == 0));
            }
        }
    }
    IPropertiesOwner laterRun;
    RegisterHiddenSettings(laterRun);
    for (const Unsaved& u : unsaved) {
        SCOPED_TRACE(u.nId);
        if (u.bInt)
            EXPECT_EQ(laterRun.GetHiddenInt(u.nId), u.nDefault);
        else
            EXPECT_EQ(laterRun.GetHiddenBool(u.nId), u.nDefault != 0);
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST_F(HiddenSettingsTest, OtherSubsystemsRegisterTheirRowsAtTheirPlaces)
{
    const struct
    {
        HiddenSettingsHookPlace place;
        DWORD nBefore;
        DWORD nAfter;
        DWORD nOwnId;
    } cases[] = { { kHiddenSettingsPalettes, 8348, 8350, 90001 },
        { kHiddenSettingsSoundFonts, 8362, 8365, 90002 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nOwnId);
        bool bPlaced = false;
        // Both locals are captured by reference, so the hook must not outlive this pass of the
        // loop. bPlaced turns true only if the hook runs after nBefore was registered and before
        // nAfter was, for instance between 8348 and 8350.
        SetHiddenSettingsHook(c.place, [&](IPropertiesOwner& target) {
            bPlaced = target.GetHiddenMap()->Lookup(c.nBefore) && !target.GetHiddenMap()->Lookup(c.nAfter);
            target.AddInt(c.nOwnId, false, 17);
        });
        IPropertiesOwner owner;
        RegisterHiddenSettings(owner);
        // Cleared before the checks, so that later registrations do not call a hook whose captured
        // locals are gone.
        SetHiddenSettingsHook(c.place, {});
        EXPECT_TRUE(bPlaced);
        EXPECT_EQ(owner.GetHiddenInt(c.nOwnId), 17);
    }
}

} // namespace
} // namespace qm
