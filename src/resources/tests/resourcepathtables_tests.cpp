// The image and cursor path tables: lookups by id, misses, the table selector and the layout
// rules that the whole tables keep.
#include "resources/resourcepathtables.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <map>
#include <string>

namespace qm {
namespace {

// Checks the image and cursor path tables from two sides: single ids looked up through the
// accessor functions, and a walk over each whole table in stored order. The walks carry the
// previous id along to prove strict ascent, and they pin entry counts and the first and last ids,
// so adding or removing a path means updating those numbers too. Paths pass through PathOrNull
// where a miss is a possible result. The tests only read the tables and may run in any order.
std::string PathOrNull(const char* path)
{
    // Building a std::string from a null pointer is undefined, so a miss becomes a marker text
    // that no path in the cases equals.
    return path ? std::string(path) : std::string("<null>");
}

// The selector belongs to each case because one id may be in both tables: 1024 is
// guch_dot_color.svg among the images and BUT_D.cur among the cursors.
struct PathCase
{
    int nTable;
    int nId;
    const char* pszPath; // null: the table lacks the id
};

TEST(ResourcePathTables, LookupsByIdInBothTables)
{
    // Several ids may share a path, as 668 and 669 do, so a path cannot be turned back into one
    // id. The path of 64258 has no slash after the colon and is expected exactly so.
    const PathCase cases[] = {
        { kImagePathTableIndex, 64733, ":/icons/sub_window/minimize_window_up.svg" },
        { kImagePathTableIndex, 64744, ":/icons/sub_window/close_window_over.svg" },
        { kImagePathTableIndex, 41016, ":/icons/palettes/Notes/nuta05_color.svg" },
        { kImagePathTableIndex, 1024, ":/icons/guch/guch_dot_color.svg" },
        { kImagePathTableIndex, 668, ":/icons/miniconsole/faderBar.svg" },
        { kImagePathTableIndex, 669, ":/icons/miniconsole/faderBar.svg" },
        { kImagePathTableIndex, 629, ":/icons/toolbars/tools/Voice 1 Overide_up_over_LM.svg" },
        { kImagePathTableIndex, 631, ":/icons/toolbars/tools/Voice 1 Overide_up_over_LM.svg" },
        { kImagePathTableIndex, 749, ":/icons/toolbars/tools/Page Setup_white.svg" },
        { kImagePathTableIndex, 64221, ":/icons/toolbars/tools/Page Setup_white.svg" },
        { kImagePathTableIndex, 647895, ":/icons/toolbars/tools/Show Voices_grey_DM.svg" },
        { kImagePathTableIndex, 647900, ":/icons/statusbar/Vertical_grey.svg" },
        { kImagePathTableIndex, 647957, ":/icons/midiconsole/option_greyDM.svg" },
        { kImagePathTableIndex, 64258, ":icons/midiconsole/btnSettings_up.svg" },
        { kImagePathTableIndex, 564, ":/icons/toolbars/tools/Undo_white.svg" },
        { kImagePathTableIndex, 565, ":/icons/toolbars/note_editor/Undo_color.svg" },
        { kImagePathTableIndex, 566, ":/icons/toolbars/note_editor/Undo_grey.svg" },
        { kImagePathTableIndex, 132, ":/icons/guch/MOUSE.PNG" },
        { kImagePathTableIndex, 856, ":/icons/toolbars/input_output/Send to Notation Program_color.svg" },
        { kImagePathTableIndex, 858, ":/icons/toolbars/input_output/Send to Notation Program_grey.svg" },
        { kCursorPathTableIndex, 16404, ":/cursors/palettes/1NN008_ins.cur" },
        { kCursorPathTableIndex, 16916, ":/cursors/palettes/1NN008_del.cur" },
        { kCursorPathTableIndex, 1024, ":/cursors/palettes/BUT_D.cur" },
        { kCursorPathTableIndex, 16529, ":/cursors/palettes/1EText_ins.cur" },
        { kCursorPathTableIndex, 16577, ":/cursors/palettes/1EText_ins.cur" },
        { kCursorPathTableIndex, 16833, ":/cursors/palettes/1EText_ins.cur" },
        { kCursorPathTableIndex, 17070, ":/cursors/palettes/1Dfp_del.cur" },
        { kCursorPathTableIndex, 16558, ":/cursors/palettes/id_ins1__ins.cur" },
        { kCursorPathTableIndex, 20022, ":/cursors/palettes/ProgramChange_delDOWN.cur" },
        { kCursorPathTableIndex, 165, ":/cursors/palettes/Paste.cur" },
        { kCursorPathTableIndex, 20607, ":/cursors/palettes/HidSym.cur" },
        // Ids the tables lack: between two toolbar sets, the images the icon table names without
        // a file, and ids of the other table.
        { kImagePathTableIndex, 503, nullptr },
        { kImagePathTableIndex, 878, nullptr },
        { kImagePathTableIndex, 884, nullptr },
        { kImagePathTableIndex, 16404, nullptr },
        { kImagePathTableIndex, 0, nullptr },
        { kImagePathTableIndex, -1, nullptr },
        { kImagePathTableIndex, 647958, nullptr },
        { kCursorPathTableIndex, 64733, nullptr },
        { kCursorPathTableIndex, 65536, nullptr },
        { 2, 64733, nullptr },
        { -1, 16404, nullptr },
    };
    for (const PathCase& c : cases) {
        const std::string expected = PathOrNull(c.pszPath);
        EXPECT_EQ(PathOrNull(GetResourcePath(c.nTable, c.nId)), expected) << c.nTable << " " << c.nId;
        // Cases with selector 2 or -1 enter neither branch; for them only GetResourcePath is
        // asked, and it must answer null even though 64733 and 16404 exist in a table.
        if (c.nTable == kImagePathTableIndex) {
            EXPECT_EQ(PathOrNull(GetImagePath(c.nId)), expected) << c.nId;
        }
        if (c.nTable == kCursorPathTableIndex) {
            EXPECT_EQ(PathOrNull(GetCursorPath(c.nId)), expected) << c.nId;
        }
    }
}

// The subscript operator must not insert on a miss, as that of std::map would; the counts taken
// before the misses show it.
TEST(ResourcePathTables, AMissLeavesTheTablesAsTheyWere)
{
    const ResourcePathTables& tables = GetResourcePathTables();
    const std::size_t images = tables.ImagePathTable.GetCount();
    const std::size_t cursors = tables.CursorPathTable.GetCount();
    EXPECT_EQ(tables.ImagePathTable[503], nullptr);
    EXPECT_EQ(tables.ImagePathTable[503], nullptr);
    EXPECT_FALSE(tables.ImagePathTable.Contains(503));
    EXPECT_EQ(tables.CursorPathTable[4], nullptr);
    EXPECT_EQ(tables.ImagePathTable.GetCount(), images);
    EXPECT_EQ(tables.CursorPathTable.GetCount(), cursors);
    // The ids on both sides of the missing 503 must still give their own paths.
    EXPECT_STREQ(tables.ImagePathTable[502], ":/icons/toolbars/Console_grey.png");
    EXPECT_STREQ(tables.ImagePathTable[504], ":/icons/toolbars/Copy_white.svg");
}

TEST(ResourcePathTables, ImageTableHoldsEveryImageOnce)
{
    const ResourcePathTable& table = GetResourcePathTables().ImagePathTable;
    // A fatal check, because the next lines dereference begin() and end() - 1, which an empty
    // table does not allow.
    ASSERT_EQ(table.GetCount(), 1322u);
    EXPECT_EQ(table.begin()->nId, 132);
    EXPECT_EQ((table.end() - 1)->nId, 647957);

    std::map<std::string, int> extensions;
    // Starting at -1 lets the first entry pass the comparison, whatever non-negative id it has.
    int previous = -1;
    int above16Bits = 0;
    int withoutSlash = 0;
    for (const resdata::ResourcePathEntry& entry : table) {
        // The comparison is strict, so a repeated id fails as well as one out of order.
        EXPECT_GT(entry.nId, previous) << "ids must ascend for the lookup";
        previous = entry.nId;
        const QString path = QString::fromLatin1(entry.pszPath);
        // Image ids may exceed 16 bits: 647957 is counted here, 64733 is not. Code that narrows an
        // image id to 16 bits would miss these entries.
        if (entry.nId > 0xFFFF)
            ++above16Bits;
        // Paths without the slash are accepted only below midiconsole; every other path must start
        // with ":/icons/".
        if (path.startsWith(":icons/")) {
            ++withoutSlash;
            EXPECT_TRUE(path.startsWith(":icons/midiconsole/")) << entry.pszPath;
        } else {
            EXPECT_TRUE(path.startsWith(":/icons/")) << entry.pszPath;
        }
        // The extension runs from the last dot and keeps its case, so .png and .PNG are counted
        // apart. The expected counts add up to the table size: 1222 + 97 + 3 = 1322.
        ++extensions[path.mid(path.lastIndexOf('.')).toStdString()];
    }
    EXPECT_EQ(above16Bits, 60);
    EXPECT_EQ(withoutSlash, 24);
    const std::map<std::string, int> expected { { ".svg", 1222 }, { ".png", 97 }, { ".PNG", 3 } };
    EXPECT_EQ(extensions, expected);
}

TEST(ResourcePathTables, CursorTableFollowsThePaletteToolIds)
{
    const ResourcePathTable& table = GetResourcePathTables().CursorPathTable;
    ASSERT_EQ(table.GetCount(), 425u);
    EXPECT_EQ(table.begin()->nId, 165);
    EXPECT_EQ((table.end() - 1)->nId, 20607);

    int previous = -1;
    int paired = 0;
    for (const resdata::ResourcePathEntry& entry : table) {
        EXPECT_GT(entry.nId, previous);
        previous = entry.nId;
        EXPECT_LT(entry.nId, 65536) << "cursor ids travel as 16-bit values";
        const QString path = QString::fromLatin1(entry.pszPath);
        EXPECT_TRUE(path.startsWith(":/cursors/palettes/") && path.endsWith(".cur")) << entry.pszPath;
        // A palette tool's delete cursor is its insert cursor's id + 512, of the same stem; the
        // fortepiano tool (16558) has differently named cursors.
        if (entry.nId >= 16400 && entry.nId <= 19352 && entry.nId != 16558 && path.endsWith("_ins.cur")) {
            // An insert cursor without a partner is skipped here without a failure; the total of
            // pairs after the loop is what reveals a lost delete cursor. For example, 16404 + 512
            // = 16916.
            if (const char* del = table.Lookup(entry.nId + 512)) {
                // The 8 characters cut off are "_ins.cur", so "1NN008_ins.cur" becomes
                // "1NN008_del.cur".
                EXPECT_EQ(QString::fromLatin1(del), path.left(path.size() - 8) + "_del.cur") << entry.nId;
                ++paired;
            }
        }
    }
    // 163 palette tools with both cursors, and the three beam families of five notes.
    EXPECT_EQ(paired, 163 + 15);
    // The pair that the loop leaves out is checked by its full path: 16558 + 512 = 17070.
    EXPECT_STREQ(table.Lookup(16558 + 512), ":/cursors/palettes/1Dfp_del.cur");
}

TEST(ResourcePathTables, WindowButtonImagesOfTheDocumentTitleBar)
{
    const char* const buttons[] = { "minimize_window", "maximize_window", "close_window", "restore_window" };
    const char* const states[] = { "up", "down", "grey", "over" };
    // Ids run on without a gap, four states to a button, so the order of both arrays matters:
    // close_window is button 2 and over is state 3, which gives 64733 + 2 * 4 + 3 = 64744.
    int id = 64733;
    for (const char* button : buttons) {
        for (const char* state : states) {
            const std::string expected = std::string(":/icons/sub_window/") + button + "_" + state + ".svg";
            EXPECT_EQ(PathOrNull(GetImagePath(id)), expected) << id;
            ++id;
        }
    }
}

} // namespace
} // namespace qm
