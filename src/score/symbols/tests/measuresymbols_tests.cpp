// Barlines, jumps, clefs, key and time signatures: the kind that follows the ending marks, merging
// two barlines, where an alternate ending ends, the jump look-ups, the palette tools each symbol
// answers, and the naturals and width of a key change.
#include "editing/symboloperations.h"
#include "editing/tests/editingfixtures.h"
#include "score/model/measure.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/timesignaturechunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;

TEST(MeasureSymbolsTest, TheEndingMarksDecideTheBarlineKind)
{
    struct Case
    {
        const char* what;
        int nKind;
        bool bEndBefore;
        DWORD maskBefore;
        bool bSetEnd; // true: the end flag is set to bEnd, false: the numbers to mask
        bool bEnd;
        DWORD mask;
        int nExpected;
    };
    const Case cases[] = {
        { "end flag set with numbers", 1, false, 3, true, true, 0, 5 },
        { "numbers set with end flag", 2, true, 0, false, false, 4, 5 },
        { "end flag alone on a single barline", 1, false, 0, true, true, 0, 3 },
        { "end flag alone on a double barline", 2, false, 0, true, true, 0, 3 },
        { "end flag alone on a start repeat", 4, false, 0, true, true, 0, 4 },
        { "numbers alone", 4, false, 0, false, false, 2, 1 },
        { "numbers cleared", 5, false, 2, false, false, 0, 5 },
        { "end flag cleared without numbers", 3, true, 0, true, false, 0, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBarlineChunk barline(1, nullptr, c.nKind);
        barline.SetEndingEnd(c.bEndBefore);
        barline.SetEndingNumbers(c.maskBefore);
        if (c.bSetEnd)
            CBarlineChunk::SetAltRepeatEnd(&barline, nullptr, c.bEnd);
        else
            CBarlineChunk::SetAltRepeatNumbers(&barline, nullptr, c.mask);
        EXPECT_EQ(barline.GetKind(), c.nExpected);
    }
}

TEST(MeasureSymbolsTest, MergingJoinsTheEndingsKeepsTheLargerCountAndTakesTheJumps)
{
    CBarlineChunk left(1, nullptr, CBarlineChunk::KIND_SINGLE);
    CBarlineChunk right(2, nullptr, CBarlineChunk::KIND_SINGLE);
    left.SetRepeatCount(3);
    left.SetEndingNumbers(1);
    right.SetRepeatCount(5);
    right.SetEndingNumbers(2);
    right.SetEndingEnd(true);
    right.AddJump(new CJumpChunk(10, 3));
    right.AddJump(new CJumpChunk(11, 7));
    left.AddJump(new CJumpChunk(12, 3));
    left.MergeFrom(right);
    EXPECT_EQ(left.GetRepeatCount(), 5);
    EXPECT_EQ(left.GetEndingNumbers(), DWORD(3));
    EXPECT_TRUE(left.IsEndingEnd());
    EXPECT_TRUE(right.GetJumps().empty());
    ASSERT_EQ(left.GetJumps().size(), 3U);
    EXPECT_EQ(left.GetJumpAt(2)->GetObjectId(), DWORD(11));
    EXPECT_EQ(left.GetJumpAt(3), nullptr);
    EXPECT_EQ(left.GetJumpAt(-1), nullptr);
    // The first jump of a kind in list order.
    EXPECT_EQ(left.FindJumpByKind(3)->GetObjectId(), DWORD(12));
    EXPECT_TRUE(left.HasJump(7));
    EXPECT_FALSE(left.HasJump(1));
    char flags[13] = {};
    left.MarkJumpKinds(flags, 13);
    EXPECT_EQ(
        std::vector<char>(flags, flags + 13), std::vector<char>({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0 }));
}

TEST(MeasureSymbolsTest, AnAlternateEndingEndsAtTheFirstBarlineThatClosesIt)
{
    CEditContext f;
    CSystemManager& manager = f.Manager(0);
    const auto barline = [&](int nBar) { return manager.GetSystem(nBar)->GetEndBarline(); };
    CBarlineChunk* pStart = manager.GetSystem(1)->GetStartBarline();
    EXPECT_EQ(pStart->FindAltRepeatEnd(), nullptr) << "no ending starts here";
    pStart->SetEndingNumbers(1);
    barline(3)->SetEndingEnd(true);
    EXPECT_EQ(pStart->FindAltRepeatEnd(), barline(3));
    barline(2)->SetEndingNumbers(2);
    EXPECT_EQ(pStart->FindAltRepeatEnd(), nullptr) << "another ending starts first";
    EXPECT_EQ(barline(2)->FindAltRepeatEnd(), barline(3));
    barline(3)->SetEndingEnd(false);
    EXPECT_EQ(barline(2)->FindAltRepeatEnd(), nullptr) << "the part ends first";
}

TEST(MeasureSymbolsTest, EachSymbolAnswersItsOwnPaletteTools)
{
    CEditContext f;
    CBarlineChunk* pOpening = f.Manager(0).GetFirstSystem()->GetStartBarline();
    CBarlineChunk* pInner = f.Manager(0).GetSystem(1)->GetStartBarline();
    pInner->SetEndingNumbers(1);
    CJumpChunk jump(1, 2);
    CClefChunk treble(2, CClefChunk::KIND_TREBLE);
    CClefChunk percussion(3, CClefChunk::KIND_PERCUSSION);
    CClefChunk tablature(4, CClefChunk::KIND_TABLATURE);
    CKeySignatureChunk key(5);
    CTimeSignatureChunk time(6);
    const DWORD ins = PALETTE_INSERT;
    const DWORD del = PALETTE_DELETE;
    const DWORD hiddenIns = PALETTE_INSERT | PALETTE_HIDDEN_VIEW;
    struct Case
    {
        const char* what;
        const CChunk* pChunk;
        DWORD mode;
        int nTool;
        int nOptions;
        bool bExpected;
    };
    const Case cases[] = {
        { "barline forced", pOpening, 0, 12345, TOOL_FORCE, true },
        { "opening barline refuses deletion", pOpening, del, 16456, 0, false },
        { "inner barline deleted by a barline tool", pInner, del, 16461, 0, true },
        { "inner barline deleted by tool 0", pInner, del, 0, 0, true },
        { "ending start deleted while set", pInner, del, 16468, 0, true },
        { "ending end deleted only while set", pInner, del, 16469, 0, false },
        { "barline takes a jump tool", pInner, ins, 16560, 0, true },
        { "barline takes no note tool", pInner, ins, 16400, 0, false },
        { "barline in properties mode", pInner, PALETTE_PROPERTIES, 0, 0, true },
        { "barline not in select mode", pInner, PALETTE_SELECT, 0, 0, false },
        { "barline in the hidden view", pInner, hiddenIns, 0, 0, true },
        { "jump deleted by its tool", &jump, del, 16463, 0, true },
        { "jump deleted by tool 0", &jump, del, 0, 0, true },
        { "jump ignores the ending start", &jump, del, 16468, 0, false },
        { "jump ignores the ending end", &jump, del, 16469, 0, false },
        { "jump ignores repeat-last-measure", &jump, del, 16473, 0, false },
        { "jump takes no insert tool", &jump, ins, 16463, 0, false },
        { "clef insert tool", &treble, ins, 16455, 0, true },
        { "clef not in properties mode", &treble, PALETTE_PROPERTIES, 0, 0, false },
        { "clef select", &treble, PALETTE_SELECT, 0, 0, true },
        { "percussion clef even forced", &percussion, del, 0, TOOL_FORCE, false },
        { "tablature clef even forced", &tablature, PALETTE_SELECT, 0, TOOL_FORCE, false },
        { "key tool on a key", &key, ins, 16496, 0, true },
        { "clef tool on a key", &key, ins, 16447, 0, false },
        { "key deleted by tool 0", &key, del, 0, 0, true },
        { "key in properties mode", &key, PALETTE_PROPERTIES, 0, 0, true },
        { "key in the hidden view", &key, hiddenIns, 0, 0, true },
        { "time tool 16497", &time, ins, 16497, 0, true },
        { "key tool on a time signature", &time, del, 16482, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pChunk->AcceptsTool(c.mode, c.nTool, c.nOptions), c.bExpected);
    }
}

TEST(MeasureSymbolsTest, AKeyChangeCancelsWhatThePreviousKeyAddsAndTakesItsRoom)
{
    struct Case
    {
        const char* what;
        int nPrevCount;
        int nPrevKind;
        int nCount;
        int nKind;
        int nNaturals;
        int nWidth; // unit 10, compared with the previous key
    };
    const int sharps = CKeySignatureChunk::KIND_SHARPS;
    const int flats = CKeySignatureChunk::KIND_FLATS;
    const Case cases[] = {
        { "4 sharps to 2 sharps", 4, sharps, 2, sharps, 2, 45 },
        { "3 flats to 2 sharps", 3, flats, 2, sharps, 3, 55 },
        { "2 sharps to 5 sharps", 2, sharps, 5, sharps, 0, 55 },
        { "the same key again", 2, sharps, 2, sharps, 0, 0 },
        { "to C major", 3, flats, 0, 0, 3, 35 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEditContext f;
        CKeySignatureChunk* pFirst = f.Measure(0, 0, 0)->GetKeySignature();
        ASSERT_NE(pFirst, nullptr);
        pFirst->Set(c.nPrevCount, c.nPrevKind, false);
        EXPECT_EQ(pFirst->GetNaturalCount(), 0) << "no key before the first";
        const DWORD id = f.transaction.NewObjectId();
        f.transaction.BeginGroup(1);
        ASSERT_TRUE(f.transaction.Execute(std::make_unique<COpKeySignatureIns>(f.Measure(0, 0, 3), id)));
        CKeySignatureChunk* pKey = f.Measure(0, 0, 3)->GetKeySignature();
        ASSERT_EQ(pKey->GetObjectId(), id);
        ASSERT_TRUE(
            f.transaction.Execute(std::make_unique<COpKeySignatureChg>(pKey, c.nCount, c.nKind, false)));
        f.transaction.EndGroup();
        EXPECT_EQ(pKey->GetNaturalCount(), c.nNaturals);
        EXPECT_EQ(pKey->CountAccidentalChanges(10, true), c.nWidth);
        // At a line start nothing is cancelled.
        EXPECT_EQ(pKey->CountAccidentalChanges(10, false), 10 * c.nCount + 5);
    }
}

TEST(MeasureSymbolsTest, KeyAccidentalsSitWhereTheClefPutsThem)
{
    struct Case
    {
        int nClefKind;
        bool bFlats;
        std::vector<int> positions;
    };
    const Case cases[] = {
        { 1, false, { 32776, 32773, 32777, 32774, 32771, 32775, 32772 } },
        { 7, true, { 32772, 32775, 32771, 32774, 32770, 32773, 32769 } },
        { 9, true, { 32770, 32773, 32769, 32772, 32768, 32771, 32767 } },
        { 3, false, { 32773, 32770, 32774, 32771, 32775, 32772, 32776 } },
        { 4, true, { 32771, 32774, 32770, 32773, 32769, 32772, 32768 } },
        { 5, false, { 32770, 32774, 32771, 32775, 32772, 32776, 32773 } },
        { 11, true, std::vector<int>(7, 32768) },
        { 99, false, { 32776, 32773, 32777, 32774, 32771, 32775, 32772 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nClefKind);
        const CClefChunk clef(1, c.nClefKind);
        const int* pPositions = clef.GetKeyAccidentalPositions(c.bFlats);
        EXPECT_EQ(std::vector<int>(pPositions, pPositions + 7), c.positions);
    }
    // Going from 4 sharps to 2 the naturals stand at the 3rd and 4th sharp's places.
    const int* pSharps = CClefChunk(1, CClefChunk::KIND_TREBLE).GetKeyAccidentalPositions(false);
    EXPECT_EQ(pSharps[2], 32777);
    EXPECT_EQ(pSharps[3], 32774);
}

TEST(MeasureSymbolsTest, SixEightLastsThreeQuartersOfAWholeNote)
{
    CTimeSignatureChunk time(1);
    time.SetFraction(6, 8);
    EXPECT_EQ(time.GetMeasureDuration(), 129024);
}

TEST(MeasureSymbolsTest, AJumpDeletedWithoutRecordingLeavesItsBarline)
{
    CBarlineChunk barline(1, nullptr, CBarlineChunk::KIND_SINGLE);
    auto* pJump = new CJumpChunk(2, 4);
    barline.AddJump(pJump);
    EXPECT_TRUE(pJump->Delete(nullptr));
    EXPECT_TRUE(barline.GetJumps().empty());
    CJumpChunk orphan(3, 4);
    EXPECT_FALSE(orphan.Delete(nullptr)) << "a jump without a barline is deleted by nobody";
}

} // namespace
} // namespace qm
