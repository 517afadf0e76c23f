/*
 * Exercises IPropertiesOwner with its two maps, hidden and dialog, and the way values move between
 * items, profile and page layout. A Create call opens a map and makes it the target of the Add
 * calls that follow, so the order of calls is part of the set-up: page, group, item, then the
 * item's controls. The persistent flag belongs to the map and governs writing on set, while the
 * load flag belongs to the item and governs reading at registration. Tests look past the owner
 * into the store through app, where an entry is named by the id in lower-case hexadecimal.
 */
#include "settings/propertiesowner.h"

#include "framework/core/globals.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/winapp.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"
#include "settings/propertypagebuilder.h"

#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QFile>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace qm {
namespace {

// Passed as the default when an entry is read, so that a missing entry can be told from a stored 0
// or -1.
constexpr int kNotStored = INT_MIN;

// Every test has an application of its own name, so its profile store is its own.
class PropertiesOwnerTest : public test::OwnProfileTest
{
protected:
    int StoredInt(const char* entry) { return app->GetProfileInt("Settings", entry, kNotStored); }
};

// strncpy adds no terminating zero when the name fills the space it is given; the record starts
// zeroed and its last byte is left alone, so the name ends in any case.
LOGFONT PropertiesTestFont(const char* face, LONG height)
{
    LOGFONT font {};
    font.lfHeight = height;
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// Persistence is chosen map by map. Ids 112 and 8193 are 0x70 and 0x2001, so they are stored as
// "70" and "2001".
TEST_F(PropertiesOwnerTest, PersistentMapsWriteEachSetAtOnceOthersNever)
{
    IPropertiesOwner persistent;
    persistent.CreateHiddenProperties(true);
    persistent.AddInt(112, false, 0);
    persistent.AddDword(8193, false, 0);
    persistent.AddBool(0x2a, false, false);
    persistent.AddString(0x2b, false, "a");
    persistent.AddBinary(0x2c, false, QByteArray());
    persistent.CreateDialogProperties(true);
    persistent.AddInt(0x2d, false, 0);

    IPropertiesOwner document;
    document.CreateHiddenProperties(false);
    document.AddInt(0x30, false, 0);
    document.CreateDialogProperties(false);
    document.AddInt(0x31, false, 0);

    EXPECT_EQ(StoredInt("70"), kNotStored); // registration writes nothing
    EXPECT_TRUE(persistent.SetHiddenInt(112, 7));
    EXPECT_EQ(StoredInt("70"), 7);
    EXPECT_TRUE(persistent.SetHiddenDword(8193, 0xFF00FF00u));
    // The profile keeps a signed int, in which 0xFF00FF00 is negative; the cast back to DWORD
    // restores the same 32 bits.
    EXPECT_EQ(DWORD(StoredInt("2001")), 0xFF00FF00u);
    EXPECT_TRUE(persistent.SetHiddenBool(0x2a, true));
    EXPECT_EQ(StoredInt("2a"), 1);
    EXPECT_TRUE(persistent.SetHiddenString(0x2b, "Grüße"));
    EXPECT_STREQ(app->GetProfileString("Settings", "2b", "none"), "Grüße");
    EXPECT_TRUE(persistent.SetHiddenBinary(0x2c, QByteArray("\x01\x00\xff", 3)));
    BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app->GetProfileBinary("Settings", "2c", &data, &size));
    // GetProfileBinary hands the buffer to the caller, who must free it with delete[]; the smart
    // pointer does so even if a later check fails.
    const std::unique_ptr<BYTE[]> owned(data);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)), QByteArray("\x01\x00\xff", 3));
    EXPECT_TRUE(persistent.SetDialogInt(0x2d, -3));
    EXPECT_EQ(StoredInt("2d"), -3);

    EXPECT_TRUE(document.SetHiddenInt(0x30, 5));
    EXPECT_TRUE(document.SetDialogInt(0x31, 6));
    EXPECT_EQ(document.GetHiddenInt(0x30), 5);
    EXPECT_EQ(document.GetDialogInt(0x31), 6);
    EXPECT_EQ(StoredInt("30"), kNotStored);
    EXPECT_EQ(StoredInt("31"), kNotStored);
}

TEST_F(PropertiesOwnerTest, SettersChangeOnlyTheValue)
{
    IPropertiesOwner owner;
    owner.CreateDialogProperties(true);
    auto* item = owner.AddInt(0x40, false, 3);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(owner.SetDialogInt(0x40, 9));
    EXPECT_EQ(item->GetValue(), 9);
    // Registration gave value, working copy and default the same 3; the setter replaces the value
    // alone, so the working copy stays behind until something else sets it.
    EXPECT_EQ(item->GetWorkingCopy(), 3);
    EXPECT_EQ(item->GetDefault(), 3);
}

TEST_F(PropertiesOwnerTest, DoublesAreKeptAsHundredths)
{
    struct Case
    {
        double value;
        int stored;
        double readBack;
    };
    // A double becomes hundredths cut towards zero: 0.126 gives 12.6 and then 12, and -0.126 gives
    // -12. Floating-point noise just below a whole hundredth must not lose one, values outside the
    // int range stop at its ends, and NaN becomes 0.
    const Case cases[] = {
        { 0.4, 40, 0.4 },
        { -0.5, -50, -0.5 },
        { 0.126, 12, 0.12 },
        { -0.126, -12, -0.12 },
        { 0.57, 57, 0.57 }, // 0.57 * 100 is 56.99999999999999
        { 1e300, INT_MAX, INT_MAX / 100.0 },
        { -1e300, INT_MIN, INT_MIN / 100.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0.0 },
    };
    DWORD id = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PropertyDoubleToHundredths(c.value), c.stored);

        IPropertiesOwner writer;
        writer.CreateDialogProperties(true);
        auto* item = writer.AddDouble(id, false, 0.0);
        item->SetValue(c.value);
        item->SaveToProfile();
        EXPECT_EQ(StoredInt(GetPropertyProfileEntry(id)), c.stored);

        IPropertiesOwner reader;
        // Loading does not need a persistent map: the load flag alone brings in the stored value.
        // The default of 7.0 matches no case, so it would show if loading failed.
        reader.CreateDialogProperties(false);
        reader.AddDouble(id, true, 7.0);
        EXPECT_DOUBLE_EQ(reader.GetDialogDouble(id), c.readBack);
        ++id;
    }
    // Nothing stored: the default, through its own hundredths.
    IPropertiesOwner fresh;
    fresh.CreateDialogProperties(true);
    fresh.AddDouble(0x1ff, true, 0.126);
    EXPECT_DOUBLE_EQ(fresh.GetDialogDouble(0x1ff), 0.12);
}

TEST_F(PropertiesOwnerTest, GettersAnswerTheirFallbacksForWrongTypesAndAbsentIds)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    owner.AddInt(1, false, 5);
    owner.AddDword(2, false, 7);
    owner.AddString(3, false, "text");
    owner.AddFilePath(4, false, "/a/path");
    owner.AddBool(5, false, true);
    owner.AddBinary(6, false, QByteArray("xy"));
    owner.CreateDialogProperties(false);
    owner.AddDouble(7, false, 2.5);
    owner.AddInt(8, false, 4);

    EXPECT_EQ(owner.GetHiddenInt(1), 5);
    EXPECT_EQ(owner.GetHiddenDword(1), 0u); // int through the unsigned getter
    EXPECT_EQ(owner.GetHiddenInt(2), -1); // unsigned through the int getter
    EXPECT_STREQ(owner.GetHiddenString(3), "text");
    EXPECT_STREQ(owner.GetHiddenString(4), "error"); // a file path is not a string here
    EXPECT_STREQ(owner.GetHiddenString(99), "error");
    EXPECT_FALSE(owner.GetHiddenBool(1));
    EXPECT_TRUE(owner.GetHiddenBool(5));
    EXPECT_EQ(owner.GetHiddenBinary(6), QByteArray("xy"));
    EXPECT_TRUE(owner.GetHiddenBinary(5).isEmpty());
    // The addresses are compared because the getter returns a reference, which has to point at
    // something that outlives the call.
    EXPECT_EQ(&owner.GetHiddenBinary(5), &owner.GetHiddenBinary(99)); // one shared empty array
    EXPECT_DOUBLE_EQ(owner.GetDialogDouble(7), 2.5);
    EXPECT_DOUBLE_EQ(owner.GetDialogDouble(8), -1.0);
    EXPECT_EQ(owner.GetDialogInt(1), -1); // the other map's id
    EXPECT_STREQ(owner.GetDialogString(1), "error");

    // Setters of the wrong type or an absent id change nothing.
    EXPECT_FALSE(owner.SetHiddenInt(2, 9));
    EXPECT_EQ(owner.GetHiddenDword(2), 7u);
    EXPECT_FALSE(owner.SetHiddenString(4, "other"));
    EXPECT_FALSE(owner.SetHiddenBool(99, true));
    EXPECT_FALSE(owner.GetHiddenBool(99));

    IPropertiesOwner empty;
    EXPECT_STREQ(empty.GetHiddenString(3), "");
    EXPECT_STREQ(empty.GetDialogString(3), "");
    EXPECT_DOUBLE_EQ(empty.GetDialogDouble(7), 0.0);
    EXPECT_EQ(empty.GetHiddenInt(1), -1);
    EXPECT_EQ(empty.GetDialogDword(2), 0u);
    EXPECT_FALSE(empty.SetDialogInt(8, 1));
}

TEST_F(PropertiesOwnerTest, RegistrationLoadsTheProfileOnlyWithTheLoadFlag)
{
    // Written before the items are registered, because that is when the load flag takes effect;
    // 0x51 has a stored 12 that must be passed over.
    app->WriteProfileInt("Settings", "50", 11);
    app->WriteProfileInt("Settings", "51", 12);
    app->WriteProfileString("Settings", "52", "");
    app->WriteProfileString("Settings", "53", "");

    IPropertiesOwner owner;
    owner.CreateDialogProperties(true);
    auto* loaded = owner.AddInt(0x50, true, 1);
    owner.AddInt(0x51, false, 2);
    // The last argument decides what a stored empty string means: with true the default takes its
    // place, with false the empty text is kept. It makes no difference for 0x54, where nothing is
    // stored.
    owner.AddString(0x52, true, "default", true);
    owner.AddString(0x53, true, "default", false);
    owner.AddString(0x54, true, "missing", false);

    EXPECT_EQ(owner.GetDialogInt(0x50), 11);
    EXPECT_EQ(loaded->GetWorkingCopy(), 11);
    EXPECT_EQ(owner.GetDialogInt(0x51), 2);
    EXPECT_STREQ(owner.GetDialogString(0x52), "default"); // stored empty means default
    EXPECT_STREQ(owner.GetDialogString(0x53), "");
    EXPECT_STREQ(owner.GetDialogString(0x54), "missing");
}

// Controls registered before any item and groups registered before any page attach nothing;
// the title always goes to the dialog map.
TEST_F(PropertiesOwnerTest, ControlsWithoutAnItemAndGroupsWithoutAPageAttachNothing)
{
    IPropertiesOwner owner;
    owner.CreateDialogProperties(false);
    // Created last, which makes the hidden map the target of the item, group and control calls
    // below.
    owner.CreateHiddenProperties(false);
    owner.SetDialogTitle("Document Preferences");
    owner.AddGroup("Orphan", CRect(0, 0, 10, 10));
    owner.AddLabel("Loose", CRect(0, 0, 10, 10), 1, 0, 0);
    owner.AddCheckBox("Loose", CRect(0, 0, 10, 10), 1);
    auto* pItem = owner.AddBool(0x70, false, true);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->GetGroup(), nullptr);
    EXPECT_TRUE(pItem->GetControls().empty());
    EXPECT_TRUE(owner.GetHiddenMap()->GetPages().empty());
    EXPECT_STREQ(owner.GetDialogMap()->GetTitle(), "Document Preferences");
    EXPECT_STREQ(owner.GetHiddenMap()->GetTitle(), "");
    EXPECT_TRUE(owner.GetHiddenBool(0x70));
    EXPECT_FALSE(owner.GetDialogBool(0x70)) << "registered into the hidden map, the builder's target";
}

TEST_F(PropertiesOwnerTest, ResetToDefaultsThenReloadFromProfile)
{
    app->WriteProfileInt("Settings", "200", 10);
    app->WriteProfileInt("Settings", "203", 0);
    app->WriteProfileString("Settings", "202", "");
    const LOGFONT storedFont = PropertiesTestFont("Arial", -13);
    // A font is stored as the raw bytes of its LOGFONT, so the record layout is also the stored
    // format.
    app->WriteProfileBinary("Settings", "204", reinterpret_cast<const BYTE*>(&storedFont), sizeof storedFont);

    // A document: maps that are not persistent, items registered without the load flag.
    IPropertiesOwner document;
    document.CreateHiddenProperties(false);
    document.AddInt(0x299, false, 8);
    document.CreateDialogProperties(false);
    // The store already holds 10 for this id, but without the load flag the item starts at its
    // default 1 and meets the 10 only on reload.
    auto* stored = document.AddInt(0x200, false, 1);
    document.AddInt(0x201, false, 2);
    document.AddString(0x202, false, "d", true);
    document.AddBool(0x203, false, true);
    auto* font = document.AddFont(0x204, false, PropertiesTestFont("Times New Roman", 10));
    document.AddCommand(0x205, 33212);

    EXPECT_TRUE(document.SetDialogInt(0x200, 50));
    EXPECT_TRUE(document.SetDialogInt(0x201, 51));
    EXPECT_TRUE(document.SetHiddenInt(0x299, 52));
    stored->SetWorkingCopy(77);

    document.ResetToDefaults();
    EXPECT_EQ(document.GetDialogInt(0x200), 1);
    EXPECT_EQ(stored->GetWorkingCopy(), 1);
    EXPECT_EQ(document.GetDialogInt(0x201), 2);
    EXPECT_EQ(document.GetHiddenInt(0x299), 8);

    // Reads the profile even for items registered without the load flag, in maps that are not
    // persistent. An id with no entry, such as 0x201, ends at its default, here 2.
    document.ReloadFromProfile();
    EXPECT_EQ(document.GetDialogInt(0x200), 10);
    EXPECT_EQ(stored->GetWorkingCopy(), 10);
    EXPECT_EQ(document.GetDialogInt(0x201), 2);
    EXPECT_STREQ(document.GetDialogString(0x202), "d");
    EXPECT_FALSE(document.GetDialogBool(0x203));
    EXPECT_EQ(font->GetValue().lfHeight, -13);
    EXPECT_STREQ(font->GetValue().lfFaceName, "Arial");
    EXPECT_EQ(document.GetHiddenInt(0x299), 8);
    // Nothing of this reached the profile.
    EXPECT_EQ(StoredInt("201"), kNotStored);
}

TEST_F(PropertiesOwnerTest, StoredFontRecordsNeverOverrunTheRecord)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(true);
    auto* font = owner.AddFont(0x60, false, PropertiesTestFont("Times New Roman", 10));

    // Longer than the record and without a terminating zero.
    const QByteArray oversized(400, 'A');
    app->WriteProfileBinary("Settings", "60", reinterpret_cast<const BYTE*>(oversized.constData()), 400);
    font->LoadFromProfile(false);
    // LF_FACESIZE is 32, so the name is cut to 31 letters and the last byte stays zero; without
    // that, strlen would run past the record.
    EXPECT_EQ(std::strlen(font->GetValue().lfFaceName), std::size_t(LF_FACESIZE - 1));

    // Shorter: only the first bytes change.
    const BYTE height[] = { 0xF0, 0xFF, 0xFF, 0xFF };
    font->SetValue(PropertiesTestFont("Geneva", 10));
    // lfHeight is the first field of LOGFONT, so four bytes replace it alone. In little-endian
    // order F0 FF FF FF is 0xFFFFFFF0, which is -16.
    app->WriteProfileBinary("Settings", "60", height, sizeof height);
    font->LoadFromProfile(false);
    EXPECT_EQ(font->GetValue().lfHeight, -16);
    EXPECT_STREQ(font->GetValue().lfFaceName, "Geneva");

    // A whole record comes back as it was saved.
    const LOGFONT saved = PropertiesTestFont("Liberation Serif", -18);
    font->SetValue(saved);
    font->SaveToProfile();
    font->SetValue(PropertiesTestFont("x", 1));
    font->LoadFromProfile(false);
    EXPECT_EQ(std::memcmp(&font->GetValue(), &saved, sizeof saved), 0);
}

TEST_F(PropertiesOwnerTest, WithoutAnApplicationReadsFallBackAndNothingIsWritten)
{
    app->WriteProfileInt("Settings", "70", 4);
    // Taken while the application still exists, since its registry key is needed to find the
    // store.
    const QString path = CMacPreferences(app->GetRegistryKey(), name.c_str()).GetStorePath();
    app.reset();
    ASSERT_EQ(AfxGetApp(), nullptr);

    IPropertiesOwner owner;
    owner.CreateHiddenProperties(true);
    owner.AddInt(112, true, 3);
    EXPECT_EQ(owner.GetHiddenInt(112), 3);
    EXPECT_TRUE(owner.SetHiddenInt(112, 5));
    EXPECT_EQ(owner.GetHiddenInt(112), 5);

    // The same name opens the same store again; finding 4 there shows that neither the 3 nor the 5
    // was written.
    app = std::make_unique<CWinApp>(name.c_str());
    EXPECT_EQ(StoredInt("70"), 4);
    QFile::remove(path);
}

TEST_F(PropertiesOwnerTest, RegistrationBuildsPagesGroupsAndControlIds)
{
    IPropertiesOwner owner;
    owner.AddInt(1, false, 0); // no map yet: nothing
    EXPECT_EQ(owner.GetDialogMap(), nullptr);

    owner.CreateDialogProperties(false);
    owner.SetDialogTitle("Document Preferences");
    owner.AddGroup(1, CRect(0, 0, 1, 1)); // no page yet: nothing
    owner.AddEdit(CRect(), PROPERTY_BIND_PRIMARY, 0, 0, 1, nullptr, 0); // no item yet: nothing
    owner.AddPage(53002);
    owner.AddGroup(53003, CRect(1, 2, 3, 4));
    auto* colour = owner.AddDword(8193, false, 0);
    // A secondary binding gets the item's id plus 16384: 8193 becomes 24577, so it can stand
    // beside a primary control that uses the plain 8193.
    owner.AddEdit(CRect(), PROPERTY_BIND_SECONDARY, 7, 1, 100, nullptr, 0);
    owner.AddCheckBox("Show", CRect(), PROPERTY_BIND_PRIMARY);
    owner.AddLabel("Label", CRect(), 0, 1, 2);
    owner.AddButton(0, CRect(), 0);
    auto* choice = owner.AddInt(8240, false, 0);
    // A radio button's id is the item's id plus the last argument: 8240 + 2 = 8242.
    owner.AddRadioButton(0, CRect(), PROPERTY_BIND_PRIMARY, 2);
    owner.AddPage(53001);
    owner.AddGroup("Text group", CRect());
    auto* slider = owner.AddInt(8324, false, 5);
    const CRect valueRect(5, 6, 7, 8);
    owner.AddSlider(CRect(), 1, 50, PROPERTY_BIND_PRIMARY, 0, &valueRect, "%d%%");
    owner.AddComboBox(std::vector<CString> { "Mono", "Stereo" }, CRect(), 5, 1);
    // A second registration of an id keeps the first item; its controls attach nowhere.
    EXPECT_EQ(owner.AddInt(8324, false, 9), nullptr);
    // The refused registration left no current item, so this spin must not end up on the slider,
    // whose count of two controls is checked below.
    owner.AddSpin(CRect(), PROPERTY_BIND_PRIMARY, 0, 1);

    CPropertyMap* map = owner.GetDialogMap();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetTitle(), "Document Preferences");
    ASSERT_EQ(map->GetPageCount(), 2);
    EXPECT_EQ(map->GetPages().at(0)->nTitleId, 53002u);
    const TPropertyPage& second = *map->GetPages().at(1);
    ASSERT_EQ(second.groups.size(), 1u);
    EXPECT_EQ(second.groups.begin()->first, 1); // numbered across the map
    EXPECT_STREQ(second.groups.begin()->second->strTitle, "Text group");
    EXPECT_EQ(map->GetItems().size(), 3u);
    EXPECT_EQ(colour->GetGroup(), map->GetPages().at(0)->groups.at(0).get());
    EXPECT_EQ(colour->GetGroup()->items.count(8193), 1u);

    const auto& colourControls = colour->GetControls();
    ASSERT_EQ(colourControls.size(), 4u);
    EXPECT_EQ(colourControls[0]->nControlId, 24577u);
    EXPECT_EQ(colourControls[0]->nStyle, 7);
    EXPECT_EQ(colourControls[1]->nControlId, 8193u);
    EXPECT_EQ(colourControls[2]->nControlId, 0u); // an unbound label
    EXPECT_EQ(colourControls[2]->nLayoutB, 2);
    EXPECT_EQ(colourControls[3]->nControlId, 65535u);
    EXPECT_TRUE(colourControls[3]->texts.empty());
    // The edit was added first but is bound as secondary; the kind comes from the checkbox, which
    // has the primary binding.
    EXPECT_EQ(colour->GetPrimaryControlKind(), PROPERTY_CONTROL_CHECKBOX);
    EXPECT_EQ(colourControls[0]->nPageIndex, 0);

    ASSERT_EQ(choice->GetControls().size(), 1u);
    EXPECT_EQ(choice->GetControls()[0]->nControlId, 8242u);

    EXPECT_EQ(slider->GetValue(), 5);
    ASSERT_EQ(slider->GetControls().size(), 2u);
    const TPropertyControl& sliderControl = *slider->GetControls()[0];
    EXPECT_EQ(sliderControl.nPageIndex, 1);
    EXPECT_TRUE(sliderControl.bHasSecondRect);
    EXPECT_EQ(sliderControl.secondRect, valueRect);
    ASSERT_EQ(sliderControl.texts.size(), 1u);
    EXPECT_STREQ(sliderControl.texts[0], "%d%%");
    EXPECT_EQ(slider->GetControls()[1]->nFlag, 1);
    EXPECT_EQ(slider->GetControls()[1]->texts.size(), 2u);

    // A new map replaces the old one and starts the builder afresh.
    owner.CreateDialogProperties(true);
    EXPECT_EQ(owner.GetDialogMap()->GetPageCount(), 0);
    EXPECT_EQ(owner.GetPageBuilder().GetLastItem(), nullptr);
    EXPECT_EQ(owner.GetDialogInt(8240), -1);
}

// A scope puts back the state it found instead of clearing the flag, so the end of the inner one
// leaves true and the end of the outer one leaves false.
TEST_F(PropertiesOwnerTest, BusyScopesRestoreTheFlag)
{
    IPropertiesOwner owner;
    EXPECT_FALSE(owner.IsBusy());
    {
        CPropertiesBusyScope outer(&owner);
        EXPECT_TRUE(owner.IsBusy());
        {
            CPropertiesBusyScope inner(&owner);
            EXPECT_TRUE(owner.IsBusy());
        }
        EXPECT_TRUE(owner.IsBusy()); // the outer mark still holds
    }
    EXPECT_FALSE(owner.IsBusy());
    // A null owner is accepted, so callers need no check of their own.
    CPropertiesBusyScope none(nullptr);
}

TEST_F(PropertiesOwnerTest, SettingsAppAndDialogRunner)
{
    {
        IPropertiesOwner owner;
        SetSettingsApp(&owner);
        EXPECT_EQ(GetSettingsApp(), &owner);

        owner.CreateDialogProperties(true);
        // With no runner set there is nothing to show, and the call answers IDCANCEL.
        EXPECT_EQ(owner.RunPropertiesDialog(nullptr, FALSE, -1), IDCANCEL);
        int startPage = 0;
        // The runner is kept outside the owner and captures two locals by reference, so it has to
        // be taken away before they go out of scope. IDABORT would show that it was given another
        // owner.
        SetPropertiesDialogRunner([&](IPropertiesOwner& runOn, CView*, BOOL, int nStartPage) {
            startPage = nStartPage;
            return &runOn == &owner ? IDOK : IDABORT;
        });
        EXPECT_EQ(owner.RunPropertiesDialog(nullptr, FALSE, 50037), IDOK);
        EXPECT_EQ(startPage, 50037);
        SetPropertiesDialogRunner(nullptr);
        EXPECT_EQ(owner.RunPropertiesDialog(nullptr, FALSE, -1), IDCANCEL);

        EXPECT_EQ(owner.GetDefaultFont().lfHeight, 10);
        EXPECT_STREQ(owner.GetDefaultFont().lfFaceName, "Times New Roman");
    }
    // The owner's end has to clear the global pointer, which would otherwise dangle.
    EXPECT_EQ(GetSettingsApp(), nullptr); // the owner went
}

} // namespace
} // namespace qm
