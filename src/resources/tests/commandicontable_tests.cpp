// The icon lookup of the themed buttons: square images, sets, states and columns in both themes,
// the slider images, and the tables' agreement with the image path table.
#include "resources/commandicontable.h"
#include "resources/resourcepathtables.h"
#include "resources/resourcetabledata.h"
#include "resources/theme.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

namespace qm {
namespace {

using Columns = std::array<UINT, 8>;

// Reads one icon set through the public lookup, column by column. The array is fixed at eight
// entries, so the loop stays inside it only while kIconColumnCount is no greater than 8.
Columns ColumnsOf(int nKey, int nSetIndex, bool bSquare)
{
    Columns columns {};
    for (int column = 0; column < kIconColumnCount; ++column)
        columns[column] = GetCommandImageId(nKey, column, nSetIndex, bSquare);
    return columns;
}

// One lookup with its whole expected row. An empty list in expected stands for eight zeros, which
// is the lookup's answer for "no image".
struct IconCase
{
    const char* pszWhat;
    int nKey;
    int nSetIndex;
    bool bSquare;
    Columns expected;
};

TEST(CommandIconTable, ColumnsBySquareFlagAndSet)
{
    // Each row lists light normal, hover, pressed, disabled, then the same four for dark. In most
    // rows three ids fill all eight columns: for 16404, 41016 serves light normal and hover, 41017
    // serves light pressed and the first three dark columns, and 41018 serves both disabled
    // columns. The rows for 32839 and 647968 do not follow that pattern, so the dark half cannot
    // be derived from the light half in general.
    const IconCase cases[] = {
        { "exit has no icon", 57665, 0, false, {} },
        { "exit has no square icon either", 57665, 0, true, {} },
        { "note 1/8: c, c, w, g then w, w, w, g", 16404, 0, false,
            { 41016, 41016, 41017, 41018, 41017, 41017, 41017, 41018 } },
        { "save has no square image: the command table answers", 57603, 0, true,
            { 549, 549, 548, 550, 548, 548, 548, 550 } },
        { "segno, square", 16473, 0, true, { 64354, 64354, 64355, 64356, 64355, 64355, 64355, 64356 } },
        { "segno, square, the set index plays no part", 16473, 7, true,
            { 64354, 64354, 64355, 64356, 64355, 64355, 64355, 64356 } },
        { "segno", 16473, 0, false, { 41397, 41397, 41398, 41399, 41398, 41398, 41398, 41399 } },
        { "new, toolbar set", 57600, 0, false, { 513, 513, 512, 514, 512, 512, 512, 514 } },
        { "new, task-window set", 57600, 1, false,
            { 41709, 41709, 41710, 64242, 41710, 41710, 41710, 64242 } },
        { "new, a set index past the last takes the last set", 57600, 2, false,
            { 41709, 41709, 41710, 64242, 41710, 41710, 41710, 64242 } },
        { "new, set 100", 57600, 100, false, { 41709, 41709, 41710, 64242, 41710, 41710, 41710, 64242 } },
        { "new, a negative set index counts as 0", 57600, -3, false,
            { 513, 513, 512, 514, 512, 512, 512, 514 } },
        { "text tool, palette set", 16529, 1, false,
            { 41569, 41569, 41570, 41571, 41570, 41570, 41570, 41571 } },
        { "a key with one set answers it for any set index", 16404, 5, false,
            { 41016, 41016, 41017, 41018, 41017, 41017, 41017, 41018 } },
        { "voice 1: all eight written out", 32839, 0, false,
            { 629, 631, 628, 630, 64782, 64782, 64781, 64783 } },
        { "MIDI console option switch", 647968, 0, false,
            { 20815, 64266, 20814, 64267, 647955, 64266, 647954, 64267 } },
        { "the empty palette cell", 41096, 0, false,
            { 41096, 41096, 41096, 41096, 41096, 41096, 41096, 41096 } },
        { "ids without image files", 64271, 0, false, { 878, 878, 879, 880, 879, 879, 879, 880 } },
        { "ids without image files", 64275, 0, false, { 882, 882, 883, 884, 883, 883, 883, 884 } },
        { "tenor clef shows its own drawing", 16451, 0, false,
            { 41269, 41269, 41270, 41271, 41270, 41270, 41270, 41271 } },
    };
    for (const IconCase& c : cases)
        EXPECT_EQ(ColumnsOf(c.nKey, c.nSetIndex, c.bSquare), c.expected) << c.pszWhat;
}

TEST(CommandIconTable, ColumnsOutsideTheSetGiveNoImage)
{
    // The valid columns are 0 to 7, so -1 and 8 are the nearest values outside. Key 16473 has a
    // square row of its own, which puts the square lookup to the same test as the command lookup.
    for (int column : { -1, 8, 100 }) {
        EXPECT_EQ(GetCommandImageId(16404, column, 0, false), 0u) << column;
        EXPECT_EQ(GetCommandImageId(16473, column, 0, true), 0u) << column;
    }
}

TEST(CommandIconTable, ThemesMapStatesToColumns)
{
    const CLightTheme light;
    const CDarkTheme dark;
    // A dark column is the light column plus 4. A state outside 0 to 3 counts as state 0, so 4, -1
    // and 1000 give column 0 in light and column 4 in dark.
    const struct
    {
        int nState;
        int nLight;
        int nDark;
    } states[]
        = { { 0, 0, 4 }, { 1, 1, 5 }, { 2, 2, 6 }, { 3, 3, 7 }, { 4, 0, 4 }, { -1, 0, 4 }, { 1000, 0, 4 } };
    for (const auto& s : states) {
        EXPECT_EQ(light.MapIconState(s.nState), s.nLight) << s.nState;
        EXPECT_EQ(dark.MapIconState(s.nState), s.nDark) << s.nState;
    }

    // The road of the palette button "Note 1/8" in the light theme, states 0 to 3.
    const UINT note8Light[] = { 41016, 41016, 41017, 41018 };
    // Columns 4 to 7 of the same row: dark state 0 reads column 4, which holds 41017, the image
    // light uses for pressed.
    const UINT note8Dark[] = { 41017, 41017, 41017, 41018 };
    for (int state = 0; state < 4; ++state) {
        EXPECT_EQ(light.GetIconId(16404, state, 0, false), note8Light[state]) << state;
        EXPECT_EQ(dark.GetIconId(16404, state, 0, false), note8Dark[state]) << state;
    }
    // Key 57603 has no square row, so the command row answers: column 0 holds 549 and column 4
    // holds 548.
    EXPECT_EQ(light.GetIconId(57603, 0, 0, true), 549u);
    EXPECT_EQ(dark.GetIconId(57603, 0, 0, true), 548u);
    // The square lookup ignores set index 3 and reads the key's one square row, at column 0 for
    // light and column 4 for dark.
    EXPECT_EQ(light.GetIconId(16473, 0, 3, true), 64354u);
    EXPECT_EQ(dark.GetIconId(16473, 0, 3, true), 64355u);
    // State 3 of set 1 is column 3 of the second row for 57600. The first row would give 514
    // there.
    EXPECT_EQ(light.GetIconId(57600, 3, 1, false), 64242u);
    // Out-of-range states go through the theme's mapping first: -1 becomes column 0 in light, and
    // 4 becomes column 4 in dark.
    EXPECT_EQ(light.GetIconId(32839, -1, 0, false), 629u);
    EXPECT_EQ(dark.GetIconId(32839, 4, 0, false), 64782u);
    // The range runs one past the valid states at both ends. A key without an icon must stay at 0
    // and the empty palette cell at its own id, whatever the state.
    for (int state = -1; state <= 4; ++state) {
        EXPECT_EQ(light.GetIconId(57665, state, 0, false), 0u);
        EXPECT_EQ(dark.GetIconId(57665, state, 0, true), 0u);
        EXPECT_EQ(light.GetIconId(41096, state, 0, false), 41096u);
        EXPECT_EQ(dark.GetIconId(41096, state, 0, false), 41096u);
    }
}

// Both themes know the same slider keys but answer from separate tables, so one key and index give
// different ids, as 669 and 647953 do for the disabled track of 1175.
TEST(CommandIconTable, SliderImagesOfBothThemes)
{
    const CLightTheme light;
    const CDarkTheme dark;
    EXPECT_EQ(light.GetImageId(1175, SliderImageTrackDisabled), 669u);
    EXPECT_EQ(dark.GetImageId(1175, SliderImageTrackDisabled), 647953u);
    EXPECT_EQ(light.GetImageId(64712, SliderImageKnobPressed), 64716u);
    EXPECT_EQ(dark.GetImageId(64712, SliderImageKnobHover), 647949u);
    EXPECT_EQ(light.GetImageId(647969, SliderImageTrack), 761u);
    EXPECT_EQ(light.GetImageId(647969, SliderImageKnobDisabled), 672u);
    EXPECT_EQ(dark.GetImageId(647969, SliderImageKnob), 647942u);
    // A slider has six images, so -1 and 6 are the nearest indexes outside its row.
    for (int index : { -1, 6 }) {
        EXPECT_EQ(light.GetImageId(1175, index), 0u) << index;
        EXPECT_EQ(dark.GetImageId(1175, index), 0u) << index;
    }
    // A key must match exactly. 1176 lies between the keys 1175 and 64712, so a search that
    // settled for the next larger key would wrongly return an image.
    EXPECT_EQ(light.GetImageId(1176, 0), 0u);
    EXPECT_EQ(dark.GetImageId(0, 0), 0u);
}

TEST(CommandIconTable, TablesAgreeWithTheImagePathTable)
{
    // The two rows of the command table whose images have no file.
    const std::set<UINT> withoutPath { 878, 879, 880, 882, 883, 884 };
    // Checks that no id in a row is 0, since 0 means "no image" to callers, and that each has an
    // image path unless it is listed above. The key only labels a failure; the slider rows pass 0
    // for it.
    auto checkIds = [&](const UINT* ids, std::size_t count, int key) {
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_NE(ids[i], 0u) << key;
            if (!withoutPath.count(ids[i])) {
                EXPECT_NE(GetImagePath(int(ids[i])), nullptr) << key << " " << ids[i];
            }
        }
    };

    // Counts the rows of each key, and each row is one set. A new key or a second set in the
    // command table therefore has to be entered in the expectations below too.
    std::map<int, int> setsPerKey;
    for (std::size_t i = 0; i < resdata::CommandIconTableSize; ++i) {
        const resdata::IconSetEntry& entry = resdata::CommandIconTable[i];
        if (i > 0) {
            // Equal neighbours are allowed here because the sets of one key stand in adjacent
            // rows. The square table below must rise strictly, as its lookup has no set to choose.
            EXPECT_LE(resdata::CommandIconTable[i - 1].nKey, entry.nKey);
        }
        ++setsPerKey[entry.nKey];
        checkIds(entry.ids, resdata::kIconColumnCount, entry.nKey);
    }
    EXPECT_EQ(setsPerKey.size(), 272u);
    std::set<int> keysWithTwoSets;
    for (const auto& [key, sets] : setsPerKey) {
        if (sets > 1)
            keysWithTwoSets.insert(key);
        EXPECT_LE(sets, 2) << key;
    }
    EXPECT_EQ(keysWithTwoSets, (std::set<int> { 16529, 16530, 16531, 32863, 32867, 57600 }));

    EXPECT_EQ(resdata::SquareIconTableSize, 85u);
    for (std::size_t i = 0; i < resdata::SquareIconTableSize; ++i) {
        const resdata::IconSetEntry& entry = resdata::SquareIconTable[i];
        if (i > 0) {
            EXPECT_LT(resdata::SquareIconTable[i - 1].nKey, entry.nKey);
        }
        // A key with a square image also needs a command row, so that the same button still finds
        // an icon when the square flag is off.
        EXPECT_TRUE(setsPerKey.count(entry.nKey)) << "square key without a command row: " << entry.nKey;
        checkIds(entry.ids, resdata::kIconColumnCount, entry.nKey);
        const char* path = GetImagePath(int(entry.ids[0]));
        // This has to stop the test on null, because the next line builds a std::string from the
        // path.
        ASSERT_NE(path, nullptr);
        EXPECT_NE(std::string(path).find("_ls_color"), std::string::npos) << path;
    }

    // The loop below reads three rows from both tables, so a different size must end the test
    // before it can index past the end.
    ASSERT_EQ(resdata::light::SliderImageTableSize, 3u);
    ASSERT_EQ(resdata::dark::SliderImageTableSize, 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        checkIds(resdata::light::SliderImageTable[i].ids, resdata::kSliderImageCount, 0);
        checkIds(resdata::dark::SliderImageTable[i].ids, resdata::kSliderImageCount, 0);
    }
}

} // namespace
} // namespace qm
