/*
 * Checks what RegisterSettings and RegisterDocumentProperties put into an owner's dialog map,
 * against tables of expected ids, types, values and controls written out by hand. The program
 * table and the document table both end with the same score page rows, so those defaults must
 * agree in the two owners. RegistrationCheck looks up each row in the map and compares it, while
 * separate cases cover combo texts and number ranges. The last test writes profile values first
 * and registers afterwards, to see which properties start from a stored value and which keep their
 * default.
 */
#include "settings/settingsregistration.h"

#include "framework/io/macpreferences.h"
#include "framework/windows/winapp.h"
#include "settings/propertiesowner.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"

#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

using SettingsRegistrationTest = test::OwnProfileTest;

// One registered property: its type code, its value on a fresh profile (numbers as double,
// strings in text) and the kind of its main control (0: none).
struct RegistrationExpected
{
    DWORD nId;
    int nType;
    // One field serves bools, ints, DWORDs and doubles. A double holds every 32-bit integer
    // exactly, so a colour such as 0xFFFFFF survives the trip here and back through the cast in
    // RegistrationCheck. String and command rows put 0 here and it is not compared.
    double fValue;
    // Compared for string rows; the other rows leave it null.
    const char* pszText;
    int nControl;
};

// Short names for the table columns: kB to kC go into nType, kCheck to kSpin into nControl. Kinds
// that few rows use are written out in full.
constexpr int kB = PROPERTY_TYPE_BOOL;
constexpr int kI = PROPERTY_TYPE_INT;
constexpr int kD = PROPERTY_TYPE_DWORD;
constexpr int kF = PROPERTY_TYPE_DOUBLE;
constexpr int kS = PROPERTY_TYPE_STRING;
constexpr int kC = PROPERTY_TYPE_COMMAND;
constexpr int kCheck = PROPERTY_CONTROL_CHECKBOX;
constexpr int kCombo = PROPERTY_CONTROL_COMBOBOX;
constexpr int kEdit = PROPERTY_CONTROL_EDIT;
constexpr int kButton = PROPERTY_CONTROL_BUTTON;
constexpr int kSpin = PROPERTY_CONTROL_SPIN;

// Rows that both table functions append. A default changed for one owner alone therefore fails the
// other owner's check; a property meant for one owner belongs in that owner's own table.
const std::vector<RegistrationExpected> kRegistrationScorePages = {
    { 8240, kI, 5, nullptr, kCombo },
    { 8241, kB, 1, nullptr, kCheck },
    { 8242, kI, 1, nullptr, kEdit },
    { 8243, kI, 2, nullptr, kCombo },
    { 8254, kI, 0, nullptr, kCombo },
    { 8247, kI, 0, nullptr, kCombo },
    { 8248, kI, 0, nullptr, kCombo },
    { 8352, kB, 1, nullptr, kCheck },
    { 8251, kB, 1, nullptr, kCheck },
    { 8252, kB, 1, nullptr, kCheck },
    { 8253, kB, 1, nullptr, kCheck },
    { 8208, kI, 0, nullptr, kCombo },
    { 8209, kB, 0, nullptr, kCheck },
    { 8213, kS, 0, "Times New Roman", kCombo },
    { 8214, kI, 100, nullptr, kEdit },
    { 8225, kB, 1, nullptr, kCheck },
    { 8244, kI, 2, nullptr, kCombo },
    { 8245, kI, 2, nullptr, kCombo },
    { 8246, kI, 1, nullptr, kCombo },
    { 8300, kI, 1, nullptr, kEdit },
};

// Expected contents of the program's dialog map: the literal rows, three runs of consecutive ids
// built by loops, then the score page rows. Row order is free, since RegistrationCheck finds items
// by id, but an id must not appear twice.
std::vector<RegistrationExpected> RegistrationProgramTable()
{
    // Colours keep red in the low byte, so 0x0000FF is red and 0x00A5FF, with red FF and green A5,
    // is orange.
    std::vector<RegistrationExpected> table = {
        // User interface
        { 83, kB, 0, nullptr, kCheck },
        { 8366, kB, 0, nullptr, kCheck },
        { 65, kB, 0, nullptr, kCheck },
        { 66, kB, 0, nullptr, kCheck },
        { 73, kB, 1, nullptr, kCheck },
        { 8377, kB, 0, nullptr, kCheck },
        { 67, kB, 1, nullptr, kCheck },
        { 8249, kB, 1, nullptr, kCheck },
        { 8250, kB, 1, nullptr, kCheck },
        { 530, kB, 1, nullptr, kCheck },
        { 8372, kI, 1, nullptr, kCombo },
        { 8373, kI, 0, nullptr, kCombo },
        // Page type, units
        { 50, kI, 0, nullptr, kCombo },
        { 51, kI, 0, nullptr, kCombo },
        { 48, kI, 0, nullptr, kCombo },
        { 49, kF, 4.3, nullptr, kEdit },
        // Colours
        { 1552, kD, 0x000000, nullptr, kButton },
        { 1553, kD, 0xCCFFFF, nullptr, kButton },
        { 1554, kD, 0x000000, nullptr, kButton },
        { 1555, kD, 0x0000CC, nullptr, kButton },
        { 1556, kD, 0x00CC00, nullptr, kButton },
        { 1557, kD, 0xCC0000, nullptr, kButton },
        { 1558, kD, 0x999999, nullptr, kButton },
        { 1569, kD, 0x86C888, nullptr, kButton },
        { 1570, kD, 0xA44142, nullptr, kButton },
        { 1559, kD, 0x999999, nullptr, kButton },
        { 1560, kD, 0x9999FF, nullptr, kButton },
        { 1562, kD, 0x99FF99, nullptr, kButton },
        { 1563, kD, 0xFF9999, nullptr, kButton },
        { 1564, kD, 0x6DA4F4, nullptr, kButton },
        { 1568, kD, 0xF9EDD7, nullptr, kButton },
        { 1565, kD, 0x1FCD63, nullptr, kButton },
        { 1567, kD, 0xFF008E, nullptr, kButton },
        { 1566, kD, 0xFFFFFF, nullptr, kButton },
        { 1561, kD, 0xC0FFFF, nullptr, kButton },
        { 1539, kB, 0, nullptr, kCheck },
        // Autosave
        { 112, kI, 0, nullptr, PROPERTY_CONTROL_RADIO },
        { 116, kI, 5, nullptr, kEdit },
        { 118, kI, 30, nullptr, kEdit },
        // Notifications
        { 769, kI, 0, nullptr, kCombo },
        { 770, kB, 1, nullptr, kCheck },
        { 539, kB, 1, nullptr, 0 },
        { 80, kB, 1, nullptr, kCheck },
        { 1061, kB, 1, nullptr, kCheck },
        { 1063, kB, 1, nullptr, kCheck },
        { 1442, kI, 1, nullptr, kCombo },
        { 1443, kB, 1, nullptr, kCheck },
        { 81, kB, 1, nullptr, kCheck },
        // Scanning, MP3 export
        { 217, kC, 0, nullptr, kButton },
        { 8368, kI, 2, nullptr, kCombo },
        { 8369, kI, 1, nullptr, kCombo },
        { 8370, kI, 1, nullptr, kCombo },
        { 8371, kF, 0.4, nullptr, PROPERTY_CONTROL_DOUBLESPIN },
        // Dynamics
        { 1028, kI, 70, nullptr, kSpin },
        { 1029, kI, 130, nullptr, kSpin },
        { 1023, kI, 70, nullptr, kSpin },
        { 1024, kI, 130, nullptr, kSpin },
        // The karaoke view's options and colours, set from its own menu (no controls): light
        // theme white, red, black; dark theme dark grey, orange, light grey.
        { 1448, kB, 1, nullptr, 0 },
        { 1449, kI, 0, nullptr, 0 },
        { 1451, kI, 0, nullptr, 0 },
        { 1452, kI, 2, nullptr, 0 },
        { 1445, kD, 0xFFFFFF, nullptr, 0 },
        { 1446, kD, 0x0000FF, nullptr, 0 },
        { 1447, kD, 0x000000, nullptr, 0 },
        { 8385, kD, 0x202020, nullptr, 0 },
        { 8386, kD, 0x00A5FF, nullptr, 0 },
        { 8387, kD, 0xF0F0F0, nullptr, 0 },
        { 70, kI, 0, nullptr, 0 },
    };
    // Position gives the id: entry i belongs to 1872 + i, so the 24 at index 3 is the default of
    // 1875. Inserting a value in the middle would shift the rest to wrong ids, and the loop bound
    // has to match the array length.
    const int midi[] = { 9, 0, 1, 24, 0, 1, 66, 67, 0, 1 };
    for (int i = 0; i < 10; ++i)
        table.push_back({ DWORD(1872 + i), kI, double(midi[i]), nullptr, kCombo });
    // Sixteen colours for ids 1284 to 1299. They are kButton rows of DWORD type, so
    // RegistrationCheck also looks for a swatch control on each.
    const DWORD voices[] = { 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x0080FF,
        0x808080, 0x000080, 0x008000, 0x800000, 0x808000, 0x800080, 0x008080, 0xC0C0C0 };
    for (int i = 0; i < 16; ++i)
        table.push_back({ DWORD(1284 + i), kD, double(voices[i]), nullptr, kButton });
    // Defaults for ids 1031 to 1046; for example k = 9 gives id 1040 with 100, which lies inside
    // the 10 to 200 range checked for that id further down.
    const int dynamics[] = { 0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 110, 110, 110, 30, 120, 75 };
    for (int k = 0; k < 16; ++k)
        table.push_back({ DWORD(1031 + k), kI, double(dynamics[k]), nullptr, kSpin });
    table.insert(table.end(), kRegistrationScorePages.begin(), kRegistrationScorePages.end());
    return table;
}

// Expected contents of the document's dialog map: 7 literal rows, 7 text styles of 5 properties
// each and the 20 score page rows, 62 in total.
std::vector<RegistrationExpected> RegistrationDocumentTable()
{
    std::vector<RegistrationExpected> table = {
        { 8292, kC, 0, nullptr, kButton },
        { 8321, kI, 0, nullptr, kCombo },
        { 8322, kB, 0, nullptr, kCheck },
        { 8323, kB, 0, nullptr, kCheck },
        { 8324, kI, 5, nullptr, PROPERTY_CONTROL_SLIDER },
        { 8326, kI, 15, nullptr, PROPERTY_CONTROL_SLIDER },
        { 8388, kB, 0, nullptr, kCheck },
    };
    // One text style per row. The face id starts a run: 8256 is the face, 8257 bold, 8258 italic,
    // 8259 underline and 8260 the size. The runs start 6 apart except the last, which starts at
    // 8293 because 8292 is already the command in the table above.
    const struct
    {
        DWORD nFont;
        const char* pszFace;
        bool bBold, bItalic, bUnderline;
        DWORD nSize;
    } rows[] = { { 8256, "Times New Roman", true, true, false, 8260 },
        { 8262, "Times New Roman", true, true, false, 8266 },
        { 8268, "Times New Roman", true, true, false, 8272 },
        { 8274, "Times New Roman", true, true, false, 8278 },
        { 8280, "Times New Roman", true, true, false, 8284 },
        { 8286, "Times New Roman", false, true, false, 8290 }, { 8293, "Arial", false, false, false, 8297 } };
    for (const auto& row : rows) {
        table.push_back({ row.nFont, kS, 0, row.pszFace, kCombo });
        table.push_back({ row.nFont + 1, kB, double(row.bBold), nullptr, kCheck });
        table.push_back({ row.nFont + 2, kB, double(row.bItalic), nullptr, kCheck });
        table.push_back({ row.nFont + 3, kB, double(row.bUnderline), nullptr, kCheck });
        // The size default is 100 for each style, whatever its face.
        table.push_back({ row.nSize, kI, 100, nullptr, kEdit });
    }
    table.insert(table.end(), kRegistrationScorePages.begin(), kRegistrationScorePages.end());
    return table;
}

// Compares in both directions: every row must be found in the map, and equal counts then leave no
// room for an unexpected item, provided the ids in the table are distinct. It returns void because
// the ASSERT macros need that; a failed ASSERT leaves this function and skips the remaining rows,
// but the calling test goes on.
void RegistrationCheck(const CPropertyMap& map, const std::vector<RegistrationExpected>& table)
{
    // EXPECT rather than ASSERT, so after a wrong count the loop still runs and can name the id
    // that is missing.
    EXPECT_EQ(map.GetItems().size(), table.size());
    for (const RegistrationExpected& expected : table) {
        SCOPED_TRACE(expected.nId);
        CPropertyItem* pItem = map.Lookup(expected.nId);
        ASSERT_NE(pItem, nullptr);
        // Must stay fatal and ahead of the switch: the static_casts below pick the item class from
        // the expected type, so a mismatch would read the item as a class it is not.
        ASSERT_EQ(pItem->GetTypeCode(), expected.nType);
        EXPECT_EQ(pItem->GetPrimaryControlKind(), expected.nControl);
        switch (expected.nType) {
        case PROPERTY_TYPE_BOOL:
            EXPECT_EQ(static_cast<CPropertyItem_bool*>(pItem)->GetValue(), expected.fValue != 0);
            break;
        case PROPERTY_TYPE_INT:
            EXPECT_EQ(static_cast<CPropertyItem_int*>(pItem)->GetValue(), int(expected.fValue));
            break;
        case PROPERTY_TYPE_DWORD:
            EXPECT_EQ(static_cast<CPropertyItem_dword*>(pItem)->GetValue(), DWORD(expected.fValue));
            // The swatch beside the colour button.
            if (expected.nControl == kButton) {
                // The swatch is the last control of the item and its id is the property id plus
                // 16384, so 1552 has swatch 17936. Colours without a button, such as 1445, skip
                // this step. The emptiness check protects the back() call.
                ASSERT_FALSE(pItem->GetControls().empty());
                EXPECT_EQ(pItem->GetControls().back()->nControlId, expected.nId + 16384);
            }
            break;
        case PROPERTY_TYPE_DOUBLE:
            EXPECT_DOUBLE_EQ(static_cast<CPropertyItem_double*>(pItem)->GetValue(), expected.fValue);
            break;
        case PROPERTY_TYPE_STRING:
            EXPECT_STREQ(static_cast<CPropertyItem_string*>(pItem)->GetValue(), expected.pszText);
            break;
        // Commands carry no value to compare; their presence, type and control kind were checked
        // above.
        default:
            break;
        }
    }
}

// Collects the title ids in the order in which the map yields its pages, so comparing the result
// checks the page order as well as the set.
std::vector<UINT> RegistrationPageIds(const CPropertyMap& map)
{
    std::vector<UINT> ids;
    for (const auto& entry : map.GetPages())
        ids.push_back(entry.second->nTitleId);
    return ids;
}

TEST_F(SettingsRegistrationTest, FreshProfileGivesTheRegisteredDefaults)
{
    IPropertiesOwner program;
    RegisterSettings(program);
    ASSERT_NE(program.GetDialogMap(), nullptr);
    EXPECT_TRUE(program.GetDialogMap()->IsPersistent());
    EXPECT_STREQ(program.GetDialogMap()->GetTitle(), "Program Preferences");
    // The parentheses around the expected vector keep the macro from splitting its argument at the
    // commas inside the braces.
    EXPECT_EQ(RegistrationPageIds(*program.GetDialogMap()),
        (std::vector<UINT> {
            50002, 50028, 50000, 50001, 50005, 50020, 50004, 50037, 64778, 54008, 53002, 53001, 54019 }));
    RegistrationCheck(*program.GetDialogMap(), RegistrationProgramTable());

    IPropertiesOwner document;
    RegisterDocumentProperties(document);
    ASSERT_NE(document.GetDialogMap(), nullptr);
    // Not persistent, yet the last test shows that stored values still reach the document's score
    // page properties at registration.
    EXPECT_FALSE(document.GetDialogMap()->IsPersistent());
    EXPECT_EQ(RegistrationPageIds(*document.GetDialogMap()),
        (std::vector<UINT> { 54005, 53002, 53001, 54019, 53017 }));
    RegistrationCheck(*document.GetDialogMap(), RegistrationDocumentTable());
}

TEST_F(SettingsRegistrationTest, ComboTextsAndRangesAreRegistered)
{
    IPropertiesOwner program;
    RegisterSettings(program);
    IPropertiesOwner document;
    RegisterDocumentProperties(document);
    struct Case
    {
        const IPropertiesOwner* pOwner;
        DWORD nId;
        size_t nCount;
        size_t nIndex;
        const char* pszText;
    };
    // nIndex counts from 0, so the text at index 2 of 3 is the last choice.
    for (const Case& c : { Case { &program, 8368, 3, 2, "Joint Stereo" },
             Case { &program, 8369, 3, 1, "224 kbit/s (High quality)" },
             Case { &program, 8370, 3, 1, "Good quality, fast" },
             Case { &program, 50, 3, 1, "A4 (210 x 297 mm)" }, Case { &program, 8245, 5, 2, "Middle" },
             Case { &program, 8246, 2, 1, "Bottom" }, Case { &program, 8244, 3, 2, "None" },
             Case { &program, 8372, 4, 3, "Long View" }, Case { &program, 1872, 69, 2, "Electric Piano" },
             Case { &program, 48, 2, 1, "cm" },
             Case { &document, 8321, 2, 1, "Play all measures as written" } }) {
        SCOPED_TRACE(c.nId);
        const CPropertyItem* pItem = c.pOwner->GetDialogMap()->Lookup(c.nId);
        ASSERT_NE(pItem, nullptr);
        const TPropertyControl& control = *pItem->GetControls().front();
        // Fatal, because the next line indexes texts; each nIndex above is below its nCount, so a
        // matching count keeps it in range.
        ASSERT_EQ(control.texts.size(), c.nCount);
        EXPECT_STREQ(control.texts[c.nIndex], c.pszText);
    }
    struct RangeCase
    {
        const IPropertiesOwner* pOwner;
        DWORD nId;
        int nStyle;
        int nMinimum;
        int nMaximum;
    };
    // Limits sit on the first control, not on the item. 8214 appears once per owner because both
    // register it, and 49 is a double property whose limits are still whole numbers.
    for (const RangeCase& c :
        { RangeCase { &program, 116, 7, 1, 100 }, RangeCase { &program, 8300, 7, 1, 10000 },
            RangeCase { &program, 1040, 0, 10, 200 }, RangeCase { &program, 8214, 7, 10, 300 },
            RangeCase { &document, 8214, 7, 10, 300 }, RangeCase { &document, 8326, 1, 1, 50 },
            RangeCase { &document, 8297, 7, 10, 300 }, RangeCase { &program, 49, 0, 0, 100 } }) {
        SCOPED_TRACE(c.nId);
        const TPropertyControl& control = *c.pOwner->GetDialogMap()->Lookup(c.nId)->GetControls().front();
        EXPECT_EQ(control.nStyle, c.nStyle);
        EXPECT_EQ(control.nMinimum, c.nMinimum);
        EXPECT_EQ(control.nMaximum, c.nMaximum);
    }
    const TPropertyControl& slider = *document.GetDialogMap()->Lookup(8324)->GetControls().front();
    // The slider's text is a printf-style pattern, compared here unformatted; its default of 5
    // would come out as 5%.
    EXPECT_STREQ(slider.texts.front(), "%d%%");
}

TEST_F(SettingsRegistrationTest, StoredValuesReachProgramAndScorePagesButNotDocumentOnlyPages)
{
    // Profile keys are the property id in lowercase hex without a prefix: 0x70 is 112, and 0x20a0
    // is 8192 + 160 = 8352. Each stored value differs from the default in the tables, so a match
    // cannot come from the default. The writes have to precede registration, as the results are
    // read straight after it.
    app->WriteProfileInt("Settings", "70", 1); // 112
    app->WriteProfileInt("Settings", "2034", 0); // 8244
    app->WriteProfileInt("Settings", "2044", 9); // 8260
    app->WriteProfileInt("Settings", "46", 3); // 70
    app->WriteProfileInt("Settings", "2010", 3); // 8208
    app->WriteProfileInt("Settings", "2016", 150); // 8214
    app->WriteProfileInt("Settings", "2030", 0); // 8240
    app->WriteProfileInt("Settings", "20a0", 0); // 8352
    IPropertiesOwner program;
    RegisterSettings(program);
    EXPECT_EQ(program.GetDialogInt(112), 1);
    EXPECT_EQ(program.GetDialogInt(70), 3);
    EXPECT_EQ(program.GetDialogInt(8244), 0);
    IPropertiesOwner document;
    RegisterDocumentProperties(document);
    EXPECT_EQ(document.GetDialogInt(8244), 0);
    EXPECT_EQ(document.GetDialogInt(8208), 3);
    EXPECT_EQ(document.GetDialogInt(8214), 150);
    EXPECT_EQ(document.GetDialogInt(8240), 0);
    // The bool was stored as the integer 0 and its default is true, so false shows that the stored
    // value was taken.
    EXPECT_FALSE(document.GetDialogBool(8352));
    // 9 was stored under this id, but text styles belong to the document alone and must start at
    // the default of 100.
    EXPECT_EQ(document.GetDialogInt(8260), 100);
}

} // namespace
} // namespace qm
