// Note lengths written as notation: single note values stay whole, other lengths split at beats
// into tied values, rests without ties, and tuplet ratios found from notated durations.
#include "midi/model/miditranscription.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Records what a transcription writes as text: "n<position>+<length>" for a head, "r..." for a
// rest, "~" between tied heads.
class CRecordingNotationWriter : public IMidiNotationWriter
{
public:
    // The returned index counts from 0 in writing order. It is the number that TieHeads gets back
    // and that a TMidiHeadRange is checked against, so heads must only be appended.
    int WriteNoteHead(int nPosition, int nLength) override
    {
        heads.push_back(std::to_string(nPosition) + "+" + std::to_string(nLength));
        return int(heads.size()) - 1;
    }
    void WriteRest(int nPosition, int nLength) override
    {
        rests += (rests.empty() ? "" : " ") + std::to_string(nPosition) + "+" + std::to_string(nLength);
    }
    void TieHeads(int nFrom, int nTo) override { ties.emplace_back(nFrom, nTo); }
    // The heads in order, tied ones joined by "~".
    std::string Notes() const
    {
        // Only a tie from a head to its direct successor shows as "~". A tie that skips a head or
        // runs backwards leaves a space, so the text comparison catches it.
        std::string text;
        for (size_t i = 0; i < heads.size(); ++i) {
            if (i > 0) {
                const bool bTied
                    = std::find(ties.begin(), ties.end(), std::make_pair(int(i) - 1, int(i))) != ties.end();
                text += bTied ? "~" : " ";
            }
            text += heads[i];
        }
        return text;
    }

    std::vector<std::string> heads;
    std::vector<std::pair<int, int>> ties;
    std::string rests;
};

TEST(MidiTranscriptionTest, NoteValuesOfUnitLengths)
{
    struct TCase
    {
        // Lengths count 128 units to a quarter, and each step up in code halves the value: 128 is
        // code 4, 1024 is code 1, and 4 is code 9.
        long long nUnits;
        bool bSingle;
        int nCode, nDots;
    };
    // Dots add halves: 192 is 128 + 64, and 224 is 128 + 64 + 32. A length that is no single value
    // gives the largest plain value within it, so 320 gives code 3 (256). Lengths below 4, zero
    // included, fall back to code 4.
    const TCase cases[] = {
        { 128, true, 4, 0 },
        { 192, true, 4, 1 },
        { 224, true, 4, 2 },
        { 1024, true, 1, 0 },
        { 1536, true, 1, 1 },
        { 4, true, 9, 0 },
        { 320, false, 3, 0 },
        { 160, false, 4, 0 },
        { 2, false, 4, 0 },
        { 0, false, 4, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.nUnits);
        EXPECT_EQ(IsSingleNoteValue(c.nUnits), c.bSingle);
        int nCode = 0;
        int nDots = 0;
        NoteValueOfUnits(c.nUnits, nCode, nDots);
        EXPECT_EQ(nCode, c.nCode);
        EXPECT_EQ(nDots, c.nDots);
    }
    // Rounds up to a multiple of the beat; a position already on a beat, 0 included, is returned
    // unchanged.
    EXPECT_EQ(NextBeatBoundary(128, 128), 128);
    EXPECT_EQ(NextBeatBoundary(129, 128), 256);
    EXPECT_EQ(NextBeatBoundary(0, 64), 0);
}

TEST(MidiTranscriptionTest, LengthsSplitAtBeatsIntoTiedValues)
{
    struct TCase
    {
        const char* pszName;
        // Start, length and beat length, all in units.
        long long p, c, beat;
        const char* pszNotes;
    };
    // In the last case the note starts at 64, so a head of 64 reaches the beat at 128. The
    // remaining 640 is no single value and becomes 512 + 128, the last head starting at 640.
    const TCase cases[] = {
        { "five eighths from a beat in 4/4", 0, 320, 128, "0+256~256+64" },
        { "five sixteenths in 6/8", 0, 160, 64, "0+128~128+32" },
        { "a dotted quarter from the second eighth stays one value", 64, 192, 128, "64+192" },
        { "five sixteenths from the second eighth", 64, 160, 128, "64+64~128+96" },
        { "two quarters and an eighth from the second eighth", 64, 320, 128, "64+64~128+256" },
        // A piece of whole beats that is no note value: the largest value, then the rest.
        { "five eighths in 6/8", 0, 320, 64, "0+256~256+64" },
        { "five quarters in 5/4", 0, 640, 128, "0+512~512+128" },
        { "five quarters and two eighths from an eighth in", 64, 704, 128, "64+64~128+512~640+128" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingNotationWriter writer;
        // A single value goes to WriteNotes without split points and stays whole even across a
        // beat, as 64+192 does over 128.
        const TMidiHeadRange range = IsSingleNoteValue(c.c) ? WriteNotes(writer, c.p, c.c, c.beat)
                                                            : SplitNote(writer, c.p, c.c, c.beat);
        EXPECT_EQ(writer.Notes(), c.pszNotes);
        // The writer is new for each case, so the range must run from head 0 to the last one
        // written.
        EXPECT_EQ(range.nFirst, 0);
        EXPECT_EQ(range.nLast, int(writer.heads.size()) - 1);
        long long total = 0;
        for (const std::string& head : writer.heads)
            total += std::stoll(head.substr(head.find('+') + 1));
        EXPECT_EQ(total, c.c) << "no part of the note goes missing";
    }
}

TEST(MidiTranscriptionTest, SplitPointsCutTheFirstLevelAndRestsSplitWithoutTies)
{
    CRecordingNotationWriter writer;
    // Without the point, 192 would stay one dotted quarter; the cut at 64 leaves 64 + 128.
    const std::vector<long long> points = { 64 };
    WriteNotes(writer, 0, 192, 128, &points);
    EXPECT_EQ(writer.Notes(), "0+64~64+128");

    CRecordingNotationWriter rests;
    // The rest runs from 64 to 384 and is cut at 256, the middle of the 512 beat.
    SplitRest(rests, 64, 320, 512);
    EXPECT_EQ(rests.rests, "64+192 256+128");
    EXPECT_TRUE(rests.heads.empty());
    CRecordingNotationWriter whole;
    WriteRests(whole, 0, 512, 512);
    EXPECT_EQ(whole.rests, "0+512");
}

TEST(MidiTranscriptionTest, TupletsAndKeysFromTheFile)
{
    // Division 120 in 4/4: 512 / (120 × 4) units per tick.
    const double dScale = 512.0 / (120 * 4);
    // Starts at -1 so that the expected 0 can only come from the call.
    int nKind = -1;
    long long s = 0;
    // 40 ticks are about 42.7 units, which is 2/3 of 64, so s receives the notated eighth. 60 and
    // 120 ticks give exactly 64 and 128 and need no ratio.
    EXPECT_TRUE(FindTuplet(dScale, 40, nKind, s)) << "2/3 of an eighth";
    EXPECT_EQ(nKind, 0);
    EXPECT_EQ(s, 64);
    EXPECT_FALSE(FindTuplet(dScale, 60, nKind, s)) << "a plain eighth";
    EXPECT_FALSE(FindTuplet(dScale, 120, nKind, s)) << "a plain quarter";

    struct TKey
    {
        int nSf, nKind, nCount;
    };
    // The sign picks the kind: 32 below zero, 128 above, 0 for none. Counts past 7 wrap by 8, so
    // -9 gives 1 and 12 gives 4.
    for (const TKey& k : { TKey { -9, 32, 1 }, TKey { 0, 0, 0 }, TKey { 3, 128, 3 }, TKey { -7, 32, 7 },
             TKey { 12, 128, 4 } }) {
        SCOPED_TRACE(k.nSf);
        int nKindOut = -1;
        int nCount = -1;
        KeyFromSharpsFlats(k.nSf, nKindOut, nCount);
        EXPECT_EQ(nKindOut, k.nKind);
        EXPECT_EQ(nCount, k.nCount);
    }
}

} // namespace
} // namespace qm
