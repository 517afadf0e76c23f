// The string table: lookup by id, the ids with special rules, and checks over the whole table
// that catch texts lost or damaged on their way into the program.
#include "resources/printfdirectives.h"
#include "resources/stringtable.h"
#include "resources/stringtabledata.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// Checks the string table on two levels: what FindResourceText and LoadResourceText answer for
// chosen ids, and what holds for the raw array kStringTable as a whole. FindResourceText gives the
// stored bytes, or null for an id without an entry; LoadResourceText gives a QString that is empty
// in that case. The content tests pin counts, field layouts, wordings and printf arguments, so a
// change to the table data usually needs a matching change here. The tests share no state and may
// run in any order.
std::string Text(UINT nID)
{
    // toStdString encodes as UTF-8, the encoding of the stored texts, so results compare directly
    // with the literals.
    return LoadResourceText(nID).toStdString();
}

int FieldCount(const char* pszText, char chSeparator)
{
    // Fields are one more than separators, so an empty text counts as one field and
    // "Settings\nZoomWndFlags\n65796" as three. The pointer is read at once and must not be null,
    // which is why callers assert the lookup first.
    int count = 1;
    for (const char* p = pszText; *p; ++p)
        count += (*p == chSeparator) ? 1 : 0;
    return count;
}

TEST(StringTableLookup, IdsWithSpecialRules)
{
    // Id 0 answers a literal word, while id 1, which has no entry either way, answers the empty
    // text.
    EXPECT_EQ(Text(0), "NULL");
    EXPECT_EQ(Text(1), "");
    // 128 and 500 to 507 are answered by string loading, never by the table.
    EXPECT_EQ(Text(kProductNameStringId), "");
    EXPECT_EQ(FindResourceText(kProductNameStringId), nullptr);
    for (UINT id = 500; id <= 507; ++id) {
        EXPECT_EQ(Text(id), "") << id;
        EXPECT_EQ(FindResourceText(id), nullptr) << id;
    }
    // An id above 16 bits must not wrap round: 65536 cut to 16 bits would be 0 and answer "NULL".
    for (UINT id : { 65535u, 65536u, 70000u, 0x7FFFFFFFu, 0xFFFFFFFFu })
        EXPECT_EQ(Text(id), "") << id;
    EXPECT_EQ(Text(64752), "GeneralUser GS");
    // Only 64752 of these three counts as untranslated; neither the special answer for id 0 nor a
    // missing entry does.
    EXPECT_TRUE(IsUntranslatedResourceText(64752));
    EXPECT_FALSE(IsUntranslatedResourceText(0));
    EXPECT_FALSE(IsUntranslatedResourceText(1));
}

TEST(StringTableLookup, RefusedIdsAndProductName)
{
    std::vector<UINT> refused;
    // The scan starts before 500 and ends after 507, so it also proves that the ids around the
    // range are accepted. 501 lies inside the range but is not refused.
    for (UINT id = 490; id <= 520; ++id) {
        if (IsRefusedStringId(id))
            refused.push_back(id);
    }
    EXPECT_EQ(refused, (std::vector<UINT> { 500, 502, 503, 504, 505, 506, 507 }));
    EXPECT_FALSE(IsRefusedStringId(0xFFFFFFFFu));
    EXPECT_STREQ(GetProductDisplayName(), "Quavermont");
}

// Present and absent ids sit side by side here, such as 16390 with an entry and 16391 without. A
// search that settled for the nearest entry would give a neighbour's text instead of a miss.
TEST(StringTableLookup, NeighboursOfEntriesWithoutText)
{
    struct Case
    {
        UINT nID;
        bool bHasEntry;
    };
    // clang-format off
    const Case cases[] = {
        { 2, false }, { 10, false }, { 11, true }, { 12, false }, { 27, false }, { 1001, false },
        { 16390, true }, { 16391, false }, { 16399, false }, { 16567, true }, { 16568, false },
        { 16573, false }, { 16574, true }, { 20482, true }, { 20483, false }, { 20484, true },
        { 20522, false }, { 22000, false }, { 22257, false }, { 22300, false }, { 22348, false },
        { 32768, false }, { 36864, false }, { 41744, false }, { 41745, true }, { 54040, false },
        { 54048, false }, { 54049, true }, { 57344, false }, { 57608, false }, { 61444, false },
        { 61871, false }, { 64778, true }, { 64779, false },
    };
    // clang-format on
    for (const Case& c : cases) {
        // Both functions must agree on each id: a null pointer from one goes with an empty string
        // from the other.
        EXPECT_EQ(FindResourceText(c.nID) != nullptr, c.bHasEntry) << c.nID;
        EXPECT_EQ(LoadResourceText(c.nID).isEmpty(), !c.bHasEntry) << c.nID;
    }
}

TEST(StringTableLookup, TextsKeepBlanksControlCharactersAndUtf8)
{
    struct Case
    {
        UINT nID;
        const char* pszText;
    };
    // The cases hold leading and trailing blanks, tabs or line ends, backslashes and one character
    // outside ASCII, which trimming, escaping or a wrong decoding would alter.
    const Case cases[] = {
        { 11, "Software\\Tirvane" },
        { 315, " at position %X" },
        { 1158, "Item is derived from '%s'.\r\n" },
        { 20530, "C " },
        { 22506, "Split screen " },
        { 24733, "Add instrument voice?\n(\\No\\ will add drum voice)" },
        { 33001, " 1 - Modulation" },
        { 33003, " 3" },
        { 33207, "Hand tool\n Hand tool" },
        { 46035, "\n Image not found.\n\n File: %s\n page: %i" },
        { 63020, "Reduce tempo for the duration of this note\xE2\x80\x99s value." },
        { 63032, "Number of Systems Found = %i system(s) found on %i pages\r\n" },
        { 64218,
            "Would you like to open the Quavermont 64 User Guide now?\r\nYou can always access it from "
            "the HELP menu later." },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FindResourceText(c.nID), c.pszText) << c.nID;
        // The way through QString and back to UTF-8 must give the same bytes.
        EXPECT_EQ(LoadResourceText(c.nID).toUtf8(), QByteArray(c.pszText)) << c.nID;
    }
    // The bytes E2 80 99 must decode to the single character U+2019; read as Latin-1 they would be
    // three characters and the count 0.
    EXPECT_EQ(LoadResourceText(63020).count(QChar(0x2019)), 1);
    // 27 is the length of the whole quoted prefix, with each escape counted as one character.
    EXPECT_TRUE(std::strncmp(FindResourceText(24), "\tApplication version:\t%s\r\n\t", 27) == 0);
}

TEST(StringTableLookup, SharedTextsGiveEqualResults)
{
    const std::vector<std::vector<UINT>> groups = {
        { 48, 53 },
        { 49, 55 },
        { 16367, 16388 },
        { 16368, 16369, 16389 },
        { 16443, 16444, 16445, 16446, 16564, 16565, 16566, 16567 },
        { 16532, 16533, 16534, 16535 },
        { 57616, 57617, 57618, 57619 },
        { 22412, 22413 },
        { 24719, 24763 },
        { 25009, 25026 },
    };
    // Each id is compared with the first of its group, the first with itself. This shows equal
    // contents, not shared storage.
    for (const auto& group : groups) {
        for (UINT id : group)
            EXPECT_EQ(LoadResourceText(id), LoadResourceText(group.front())) << id;
    }
    // Equality alone would also hold if a group had lost its texts, so a few groups are pinned to
    // their wording.
    EXPECT_EQ(Text(16532), "Pedal\nPedal");
    EXPECT_EQ(Text(16446), "Tremolo\nTremolo");
    EXPECT_EQ(Text(57616), "Open this document");
}

TEST(StringTableContents, EntriesAreSortedUniqueAndNotEmpty)
{
    // With an empty table the loop would check nothing and pass, so the size is tested first.
    ASSERT_GT(resdata::kStringTableSize, 0u);
    for (std::size_t i = 0; i < resdata::kStringTableSize; ++i) {
        const resdata::StringTableEntry& e = resdata::kStringTable[i];
        // This check is fatal because strlen on the next line must not get a null pointer.
        ASSERT_NE(e.pszText, nullptr) << e.nID;
        EXPECT_GT(std::strlen(e.pszText), 0u) << e.nID;
        // 65535 itself is shut out, in line with the lookup tests, where that id has no text.
        EXPECT_LT(e.nID, 65535u);
        if (i > 0) {
            // Strictly ascending ids rule out duplicates as well as disorder.
            EXPECT_LT(resdata::kStringTable[i - 1].nID, e.nID) << "table not sorted at " << e.nID;
        }
        // Decoding replaces an invalid sequence with U+FFFD, so a damaged text does not encode
        // back to the bytes it came from.
        EXPECT_EQ(QString::fromUtf8(e.pszText).toUtf8(), QByteArray(e.pszText)) << "not UTF-8: " << e.nID;
        // No text in the table may hold a doubled per-cent sign; a literal one stands alone, as in
        // "Set Zoom 50%".
        EXPECT_EQ(std::strstr(e.pszText, "%%"), nullptr) << e.nID;
        // This compares addresses, not contents: the lookup must reach every entry and return the
        // table's own pointer. It also means that the table cannot hold an id that the lookup
        // answers with null, such as 128.
        EXPECT_EQ(FindResourceText(e.nID), e.pszText) << e.nID;
    }
}

TEST(StringTableContents, EntryCountsPerRange)
{
    // The ids of the last range that carry messages the framework shows but had no wording: the
    // document-creation failure, dialog exchange failures, load and save failures and the archive
    // errors by cause.
    const std::set<UINT> addedFrameworkMessages = { 61700, 61704, 61705, 61719, 61728, 61729, 61730, 61731,
        61732, 61872, 61873, 61874, 61875, 61876, 61877, 61878, 61879 };
    // Commands the program adds to the menus: Convert MIDI to ZAV and Save as WAV.
    const std::set<UINT> addedCommands = { 33250, 33251 };
    // The critical-error message of a failed message translation, which had no wording.
    const std::set<UINT> addedProgramMessages = { 1176 };
    struct Range
    {
        UINT nFirst;
        UINT nLast;
        std::size_t nEntries;
    };
    // Both bounds are inclusive, and the ranges join without gap or overlap from 0 to 65535. A new
    // entry needs its range's number raised, or its id put into the set whose size is added: the
    // first range expects 217 + 1 = 218, the last 324 + 17 = 341.
    const Range ranges[] = {
        { 0, 11999, 217 + addedProgramMessages.size() },
        { 12000, 19999, 210 },
        { 20000, 21999, 213 },
        { 22000, 22399, 303 },
        { 22400, 32767, 268 },
        { 32768, 36863, 290 + addedCommands.size() },
        { 36864, 57343, 491 },
        { 57344, 65535, 324 + addedFrameworkMessages.size() },
    };
    std::size_t total = 0;
    for (const Range& range : ranges) {
        std::size_t count = 0;
        // The whole table is scanned for each range, so the counts do not depend on the order of
        // entries.
        for (std::size_t i = 0; i < resdata::kStringTableSize; ++i) {
            const UINT id = resdata::kStringTable[i].nID;
            count += (id >= range.nFirst && id <= range.nLast) ? 1 : 0;
        }
        EXPECT_EQ(count, range.nEntries) << range.nFirst << " to " << range.nLast;
        total += count;
    }
    // An entry outside all the ranges would change no single count, but would leave the sum short
    // of the table size.
    EXPECT_EQ(total, resdata::kStringTableSize);
    for (const std::set<UINT>* pAdded : { &addedFrameworkMessages, &addedProgramMessages })
        for (UINT id : *pAdded)
            EXPECT_NE(FindResourceText(id), nullptr) << id;
    // The last element carries the highest id only because the table is sorted.
    EXPECT_EQ(resdata::kStringTable[resdata::kStringTableSize - 1].nID, 64778u);
}

TEST(StringTableContents, StructuredTextsHaveTheirFieldCounts)
{
    // Document strings: window title, document name, new-file name, filter name, extensions,
    // file-type id and file-type name.
    for (UINT id : { 129u, 130u, 136u, 249u, 271u, 20752u, 20753u }) {
        ASSERT_NE(FindResourceText(id), nullptr) << id;
        // Seven fields mean six line feeds. An empty field still counts: text 129 starts with a
        // line feed, so its first field is empty.
        EXPECT_EQ(FieldCount(FindResourceText(id), '\n'), 7) << id;
        EXPECT_EQ(FindResourceText(id)[0], '\n') << "window title not empty: " << id;
    }
    // Settings descriptors: section, value name, default.
    const UINT descriptors[]
        = { 13, 14, 15, 20, 23, 31, 56, 74, 93, 94, 106, 107, 108, 109, 135, 164, 269, 296, 297, 370, 1011,
              1013, 1015, 1017, 1019, 63005, 63509, 63511, 63513, 63514, 63515, 63516, 63517, 63518 };
    for (UINT id : descriptors) {
        ASSERT_NE(FindResourceText(id), nullptr) << id;
        // Three fields mean two line feeds, as in text 296: the section "Settings", the value name
        // "ZoomWndFlags" and the default "65796".
        EXPECT_EQ(FieldCount(FindResourceText(id), '\n'), 3) << id;
    }
    EXPECT_STREQ(FindResourceText(296), "Settings\nZoomWndFlags\n65796");
    // Profile section names are single paths.
    for (UINT id : { 184u, 1010u, 1012u, 1014u, 1016u, 1018u, 63512u }) {
        ASSERT_NE(FindResourceText(id), nullptr) << id;
        EXPECT_EQ(FieldCount(FindResourceText(id), '\n'), 1) << id;
        // 12 is the length of "ControlBars\" with its one backslash; what follows the prefix is
        // not checked.
        EXPECT_EQ(std::strncmp(FindResourceText(id), "ControlBars\\", 12), 0) << id;
    }
    // File errors by cause 0 to 14, archive errors by cause 0 to 7.
    for (UINT cause = 0; cause <= 14; ++cause)
        EXPECT_NE(FindResourceText(61856 + cause), nullptr) << cause;
    // The ids are sums of a base and the cause, so the blocks must have no holes: file errors
    // cover 61856 to 61870 and archive errors 61872 to 61879. 61871 between them has no entry.
    for (UINT cause = 0; cause <= 7; ++cause)
        EXPECT_NE(FindResourceText(61872 + cause), nullptr) << cause;
    EXPECT_STREQ(FindResourceText(61856), "No error");
    // Controller names 20580 + c and the controller selector's names 33000 + n.
    for (UINT c = 0; c <= 127; ++c)
        EXPECT_NE(FindResourceText(20580 + c), nullptr) << c;
    // This numbering starts at 1 and goes past the 128 controllers: 33001 is " 1 - Modulation",
    // while 33128 and 33129 are "VELOCITY" and "TEMPO". The other block counts from 0 and ends at
    // 20580 + 127 = 20707.
    for (UINT n = 1; n <= 129; ++n)
        EXPECT_NE(FindResourceText(33000 + n), nullptr) << n;
    // There is no entry for n = 0, so code that adds a selector position to 33000 gets no text for
    // position 0.
    EXPECT_EQ(FindResourceText(33000), nullptr);
}

// Texts as the menus, palettes, toolbars, dialogs and messages of the program quote them.
TEST(StringTableContents, QuotedTextsMatch)
{
    struct Case
    {
        UINT nID;
        const char* pszText;
    };
    // The texts are compared exactly as stored, with their spelling, blanks, shortcut hints and
    // "&" marks. Rewording an entry in the table means changing its line here as well.
    const Case cases[] = {
        { 36, "%s ended abnormally.\nWould you like to retrieve your latest job?" },
        { 129, "\nZAV\nZAV\nZAV Files (*.zav)\n.zav\nzavfile\nZAV Notation Format" },
        { 130, "\n Image\nImage\nImage Files\n.tif;.tiff;.bmp;.pdf\nImage.Document\nImage Document" },
        { 142, "Rotate image left\nRotate left" },
        { 143, "Rotate image right\nRotate right" },
        { 262, "Loading file\n%s\nplease wait..." },
        { 285, "Set Zoom Normal\nZoom Normal" },
        { 286, "Set Zoom 50%\nZoom 50%" },
        { 287, "Set Zoom 25%\nZoom 25%" },
        { 288, "Show/Hide Scan View Window\nScan View Window" },
        { 291, "Zoom &Normal" },
        { 297, "Settings\nZoomWndRect\n0" },
        { 304, "Remove Articulations\n(For notation programs)" },
        { 305, "Leave Articulations\n(For playback)" },
        { 865, "\nClose Overlay" },
        { 1171, "Jump to the beginning\nTo beginning" },
        { 1172, "Stop playing\nStop" },
        { 1173, "Play/Pause playing\nPlay/Pause" },
        { 16404, "Note 1/8\nNote 1/8 (4)" },
        { 16409, "Cluster\nCluster (Z)" },
        { 16416, "Sharp\nSharp (Ctrl+3)" },
        { 16420, "Natural\nNatural (Ctrl+1)" },
        { 16432, "Dot\nDot (D)" },
        { 16456, "Barline\nBarline (I)" },
        { 16499, "Triplet\nTriplet (T)" },
        { 16510, "Piano\nPiano (P)" },
        { 16529, "Text\nText (Shift+T)" },
        { 20489, "Channel Presure" },
        { 20520, "# Sequencer Specyfic" },
        { 20681, "@ Pegistered MSB" },
        { 20707, "~ Poly Mode On" },
        { 20752, "\n Mid\nMid Document\nMIDI (*.mid;*.rmi)\n.mid;.rmi\nMid.Document\nMidi Document" },
        { 20753, "\n Mid\nMid Document\nMIDI (*.mid;*.rmi)\n.mid;.midi;.rmi\nMid.Document\nMidi Document" },
        { 20756, "General Midi" },
        { 20762, "No Drums" },
        { 22001, "Grand Piano" },
        { 22128, "Gun Shot" },
        { 22129, "Acou Piano 1" },
        { 22256, "Jungle Tune" },
        { 22301, "Acou Bass Drum" },
        { 22347, "Open Triangle" },
        { 22433, "Choose input and output MIDI devices from available in the system\nMidi devices" },
        { 22451, "Start recording when 1-st external message comes\nSynchro start" },
        { 22452, "Echo recorded events to output devices\nEcho" },
        { 22453, "Play metronome ticks during recording\nMetronome" },
        { 24580, "Default" },
        { 24581, "Lyric" },
        { 24642, "ERROR" },
        { 24680, "Warning: File save failed\n" },
        { 32809, "Open VST plugin editor\nVST plugin editor" },
        { 32872, "Show/Hide Playback Console\nPlayback Console" },
        { 32935, "Show or hide the Mini Console\nToggle Mini Console" },
        { 33128, "VELOCITY" },
        { 33129, "TEMPO" },
        { 33198, "IDM_EMFPAGE" },
        { 33219, "\nShow only score (ZAV)" },
        { 44093, "Paste" },
        { 44183, "Cut" },
        { 61443, "untitled" },
        { 61446, "The file is unnamed" },
        { 61468, "Style exist!\nOverwrite previous style definition?" },
        { 61697, "%1 was not found." },
        { 61699, "Save changes to %1?" },
        { 61712, "Please enter an integer" },
        { 61715, "Please enter an real value beetween %1 and %2" },
        { 61716, "Please enter text shorter than %1 characters" },
        { 64752, "GeneralUser GS" },
    };
    // EXPECT_STREQ accepts a null pointer and reports a mismatch, so a missing id fails its own
    // case and the loop goes on.
    for (const Case& c : cases)
        EXPECT_STREQ(FindResourceText(c.nID), c.pszText) << c.nID;
}

// Texts formatted printf-style take the arguments their callers pass, in this order.
TEST(StringTableContents, FormatTextsTakeTheirArguments)
{
    // The list names each conversion with its length modifier but without flags, width or
    // precision: "Channel %2u" of 51006 gives "u".
    struct Case
    {
        UINT nID;
        std::vector<std::string> conversions;
    };
    // Order and number both count. Text 24 takes a string, six integers and a string, the same
    // arguments that the Format test for that id passes. Callers' arguments must change together
    // with the text.
    const Case cases[] = {
        { 24, { "s", "d", "d", "d", "d", "d", "d", "s" } },
        { 262, { "s" } },
        { 315, { "X" } },
        { 24639, { "lx" } },
        { 24682, { "X" } },
        { 24757, { "u", "u", "s" } },
        { 25100, { "s", "i", "s" } },
        { 51006, { "u" } },
        { 64200, { "s" } },
        // Plain per-cent signs and numbered placeholders take no printf argument.
        { 286, {} },
        { 33140, {} },
        { 54015, {} },
        { 55006, {} },
        { 61697, {} },
        // Formatted by numbered substitution with the two bounds.
        { 61714, {} },
    };
    for (const Case& c : cases) {
        ASSERT_NE(FindResourceText(c.nID), nullptr) << c.nID;
        // In text 286 one per-cent sign stands before a line feed and the other at the end, so
        // neither starts a conversion and the list is empty.
        EXPECT_EQ(PrintfArgumentDirectives(FindResourceText(c.nID)), c.conversions) << c.nID;
    }
    // The wording is pinned too, since an empty list alone would not show that both placeholders
    // are still there.
    EXPECT_STREQ(FindResourceText(61714), "Please enter an integer between %1 and %2.");
}

} // namespace
} // namespace qm
