// The automatic drum track: normalisation and the editing operations over measure ranges, and the
// drum-track block of the score record in its current and its older form.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/drumtrack.h"
#include "score/model/tests/drumpatternfolder.h"
#include "score/model/tests/scoretestdoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

using DrumTrackTest = test::DrumPatternFolderTest;

// "A 0-3, - 4-7, B 8-*": names ("-" silent) with 0-based ranges, "*" the open end.
std::string Describe(const CDrumTrack& track)
{
    // Entries are printed in stored order with no sorting or merging, so the text also shows the
    // order the track keeps.
    std::ostringstream text;
    for (int i = 0; i < track.GetCount(); ++i) {
        const CDrumData& entry = track.GetEntry(i);
        text << (i ? ", " : "") << (entry.IsSilent() ? "-" : entry.GetName().GetString()) << " "
             << entry.GetFirstMeasure() << "-";
        if (entry.IsOpenEnd())
            text << "*";
        else
            text << entry.GetLastMeasure();
    }
    return text.str();
}

// Appends entries as described, unsorted and not normalised.
CDrumTrack Build(const std::string& description)
{
    // The description is read as whitespace-separated pairs of name and range, so a name given
    // here cannot contain a space.
    CDrumTrack track;
    std::istringstream in(description);
    std::string name;
    std::string range;
    while (in >> name >> range) {
        // The comma between entries sticks to the range token: "0-3," has to become "0-3", or the
        // last measure would carry the comma and "*," would not be recognised as the open end.
        if (!range.empty() && range.back() == ',')
            range.pop_back();
        const std::size_t dash = range.find('-');
        const std::string last = range.substr(dash + 1);
        CDrumData entry;
        // A "-" leaves the entry unnamed, which is what Describe prints as silence.
        if (name != "-")
            entry.SetName(name.c_str());
        // Both ends are inclusive: "4-7" covers four measures, and "4-*" stores OPEN_END as its
        // last measure.
        entry.SetRange(DWORD(std::stoul(range.substr(0, dash))),
            last == "*" ? int(CDrumData::OPEN_END) : std::stoi(last));
        track.Append(entry);
    }
    return track;
}

// Each row builds a track, applies one edit and compares the whole track as text, so a wrong
// neighbour shows up as well as a wrong entry.
TEST_F(DrumTrackTest, NormalisingAndEditingKeepTheRangesGapless)
{
    struct TCase
    {
        const char* pszStart;
        std::function<void(CDrumTrack&)> edit;
        const char* pszResult;
    };
    const std::vector<TCase> cases {
        { "", [](CDrumTrack& t) { t.Normalize(true); }, "- 0-*" },
        { "A 0-*, B 8-*", [](CDrumTrack& t) { t.Normalize(true); }, "A 0-7, B 8-*" },
        { "A 0-3, A 4-9, - 10-*", [](CDrumTrack& t) { t.Normalize(false); }, "A 0-9, - 10-*" },
        { "A 0-*", [](CDrumTrack& t) { t.Insert("B", 4); }, "A 0-3, B 4-*" },
        { "A 0-3, B 4-*", [](CDrumTrack& t) { t.Insert("C", 4); }, "A 0-3, C 4-*" },
        { "A 0-3, B 4-7, A 8-*",
            [](CDrumTrack& t) {
                // Deleting between two named entries leaves silence of the same length; the A at 8
                // does not move forward.
                t.Select(1);
                EXPECT_TRUE(t.DeleteCurrent());
            },
            "A 0-3, - 4-7, A 8-*" },
        { "A 0-9, - 10-*",
            [](CDrumTrack& t) {
                // Deleting the silent tail lets the entry before it take over the range, so A
                // grows from 0-9 to 0-*.
                t.Select(1);
                EXPECT_TRUE(t.DeleteCurrent());
            },
            "A 0-*" },
        { "A 0-3, B 4-11, - 12-*",
            [](CDrumTrack& t) {
                // The names change places while the ranges stay: B had eight measures and now has
                // the four of 0-3.
                t.Select(0);
                EXPECT_TRUE(t.SwapWithNext());
            },
            "B 0-3, A 4-11, - 12-*" },
        { "A 0-3, B 4-11, - 12-*",
            [](CDrumTrack& t) {
                t.Select(1);
                EXPECT_TRUE(t.SwapWithPrev());
            },
            "B 0-3, A 4-11, - 12-*" },
        // Nothing chosen: the operations refuse.
        { "A 0-3, B 4-*",
            [](CDrumTrack& t) {
                // Index -1 clears the selection.
                t.Select(-1);
                EXPECT_FALSE(t.DeleteCurrent());
                EXPECT_FALSE(t.SwapWithNext());
                EXPECT_FALSE(t.SwapWithPrev());
            },
            "A 0-3, B 4-*" },
        { "A 0-3, B 4-*", [](CDrumTrack& t) { t.RemoveAll(); }, "- 0-*" },
        // An entry starting late leaves silence in front; overlapping equal names merge.
        { "A 5-9, A 8-*", [](CDrumTrack& t) { t.Normalize(true); }, "- 0-4, A 5-*" },
    };
    for (const TCase& c : cases) {
        CDrumTrack track = Build(c.pszStart);
        // Every start text except the empty one has an open end and is normalised before the edit,
        // as the editing operations expect gapless ranges. The empty text goes to its edit as
        // built.
        if (track.GetCount() > 0 && std::string(c.pszStart).find('*') != std::string::npos)
            track.Normalize(false);
        c.edit(track);
        EXPECT_EQ(Describe(track), c.pszResult) << "from " << c.pszStart;
    }
}

TEST_F(DrumTrackTest, MoveLimitsStopAtTheNamedNeighbours)
{
    // A limit skips silence to the nearest named entry and leaves that entry one measure. For
    // entries 0 and 1 the next name is B 6-9, so the end limit is 8; for C the previous name is B,
    // starting at 6, so the begin limit is 7. With no named entry following, the end limit is 998.
    CDrumTrack track = Build("A 0-3, - 4-5, B 6-9, C 10-19, - 20-*");
    track.Normalize(false);
    const std::vector<std::tuple<int, int, int>> limits {
        // index, begin limit, end limit
        { 0, 0, 8 },
        { 1, 0, 8 },
        { 2, 0, 18 },
        { 3, 7, 998 },
        { 4, 11, 998 },
    };
    for (const auto& [nIndex, nBegin, nEnd] : limits) {
        track.Select(nIndex);
        EXPECT_EQ(track.GetBeginLimit(), nBegin) << nIndex;
        EXPECT_EQ(track.GetEndLimit(), nEnd) << nIndex;
    }
    track.Select(0);
    EXPECT_TRUE(track.IsFirst());
    EXPECT_FALSE(track.IsLast());
    ASSERT_NE(track.PeekNext(), nullptr);
    EXPECT_TRUE(track.PeekNext()->IsSilent());
    // With nothing selected the track counts as being at its last entry.
    track.Select(-1);
    EXPECT_TRUE(track.IsLast());

    // Measure 12 lies inside C 10-19, so reading starts with C itself rather than the entry after
    // it, then gives the silent tail and finally null.
    track.Seek(12);
    const CDrumData* pEntry = track.Next();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->GetName(), CString("C"));
    EXPECT_TRUE(track.Next()->IsSilent());
    EXPECT_EQ(track.Next(), nullptr);
}

TEST_F(DrumTrackTest, GapsFillWithSilenceAndSortingKeepsTheOlderEntryFirst)
{
    // The return value tells whether anything had to be inserted; a gapless track comes back
    // unchanged.
    CDrumTrack gapless = Build("A 0-3, B 4-*");
    EXPECT_FALSE(gapless.FillGaps());
    EXPECT_EQ(Describe(gapless), "A 0-3, B 4-*");
    // Three holes are filled here: before the first entry, between the two, and after the last one
    // up to the open end.
    CDrumTrack gaps = Build("A 2-3, B 6-9");
    EXPECT_TRUE(gaps.FillGaps());
    EXPECT_EQ(Describe(gaps), "- 0-1, A 2-3, - 4-5, B 6-9, - 10-*");

    // B and C both begin at 4; B was appended first and has to stay in front of C.
    CDrumTrack same = Build("B 4-*, A 0-3, C 4-*");
    same.SortByBegin();
    EXPECT_EQ(Describe(same), "A 0-3, B 4-*, C 4-*");

    // Rewinding reads from the first entry again, whatever was sought before.
    gaps.Seek(7);
    ASSERT_NE(gaps.Next(), nullptr);
    gaps.Rewind();
    const CDrumData* pFirst = gaps.Next();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pFirst->IsSilent());
    EXPECT_EQ(pFirst->GetFirstMeasure(), 0u);
}

CDrumTrack ReadTrack(const std::vector<BYTE>& bytes, int nVersion, bool* pbRead)
{
    // The version is set before reading because Read chooses the block's form by it. The track is
    // returned even when reading fails, so callers check pbRead first.
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(nVersion));
    CDrumTrack track;
    *pbRead = track.Read(reader);
    return track;
}

std::vector<BYTE> Written(const CDrumTrack& track)
{
    CZAVWriter writer;
    track.Write(writer);
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

TEST_F(DrumTrackTest, TheScoreRecordBlockReadsBackWhatWasWritten)
{
    // Normalising an empty track gives one silent open range. Each insertion then cuts the open
    // last entry: "Swing" at 8 shortens "Steady" to 0-7.
    CDrumTrack track;
    track.Normalize(true);
    track.Insert("Steady", 0);
    track.Insert("Swing", 8);
    track.Insert("Gone from the library", 16);
    track.Insert("Ballad", 24);
    ASSERT_EQ(Describe(track), "Steady 0-7, Swing 8-15, Gone from the library 16-23, Ballad 24-*");
    bool bRead = false;
    const std::vector<BYTE> bytes = Written(track);
    const CDrumTrack copy = ReadTrack(bytes, ZAV_CURRENT_VERSION, &bRead);
    ASSERT_TRUE(bRead);
    EXPECT_EQ(Describe(copy), Describe(track));
    EXPECT_TRUE(copy == track);
    // Writing the copy must give the same bytes, so nothing is lost or added by a load and save.
    EXPECT_EQ(Written(copy), bytes);
    // Patterns are loaded with their hits; one the library lacks plays silence and keeps its name.
    EXPECT_TRUE(copy.GetEntry(0).HasEvents());
    EXPECT_FALSE(copy.GetEntry(2).HasEvents());

    // Count 0 reads as one silent range, which writes count 0 again.
    const CDrumTrack empty = ReadTrack({ 0, 0 }, ZAV_CURRENT_VERSION, &bRead);
    ASSERT_TRUE(bRead);
    EXPECT_EQ(Describe(empty), "- 0-*");
    EXPECT_EQ(Written(empty), (std::vector<BYTE> { 0, 0 }));

    // A count beyond the data is damage.
    ReadTrack({ 0, 9, 0, 0, 0, 0 }, ZAV_CURRENT_VERSION, &bRead);
    // The count says nine entries, but four bytes follow it.
    EXPECT_FALSE(bRead);
    // A name that is no file name stays a name and plays nothing.
    test::CByteBuilder b;
    // One entry by hand: count 1, first measure 2, open end, encoding byte, then the length 9 and
    // the nine characters of "../Swing2".
    b.U16(1).U32(2).U32(CDrumData::OPEN_END).U8(ZAV_ENCODING_NATIVE).U16(9);
    for (char c : std::string("../Swing2"))
        b.U8(BYTE(c));
    const CDrumTrack crafted = ReadTrack(b.bytes, ZAV_CURRENT_VERSION, &bRead);
    ASSERT_TRUE(bRead);
    // The stored entry begins at 2, so reading puts silence over measures 0 and 1.
    EXPECT_EQ(Describe(crafted), "- 0-1, ../Swing2 2-*");
    // LoadPatterns runs on a temporary copy because crafted is const; it reports false as no
    // pattern loads for this name.
    EXPECT_FALSE(CDrumTrack(crafted).LoadPatterns());
    // The silence added while reading is not written, so the count is 1 again.
    EXPECT_EQ(Written(crafted), b.bytes);
}

TEST_F(DrumTrackTest, OlderScoresNameOnePatternThatStartsAfterTheFirstMeasure)
{
    bool bRead = false;
    test::CByteBuilder b;
    // The older block is just a 16-bit length and the characters, with no count, range or encoding
    // byte.
    b.U16(5);
    for (char c : std::string("Swing"))
        b.U8(BYTE(c));
    CDrumTrack track = ReadTrack(b.bytes, CDrumTrack::ENTRY_LIST_VERSION - 1, &bRead);
    ASSERT_TRUE(bRead);
    EXPECT_EQ(Describe(track), "- 0-0, Swing 1-*");
    EXPECT_TRUE(track.LoadPatterns());
    // In this form the two zero bytes are an empty name rather than a count of 0, yet the result
    // is the same silent track.
    track = ReadTrack({ 0, 0 }, CDrumTrack::ENTRY_LIST_VERSION - 1, &bRead);
    ASSERT_TRUE(bRead);
    EXPECT_EQ(Describe(track), "- 0-*");
}

} // namespace
} // namespace qm
