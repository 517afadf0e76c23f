// Barlines, jumps, clefs, key and time signatures: the kind that follows the ending marks, merging
// two barlines, where an alternate ending ends, the jump look-ups, the palette tools each symbol
// answers, and the naturals and width of a key change.
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "editing/tests/editingfixtures.h"
#include "framework/gdi/dc.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/textstylemgr.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/breathchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "scorefile/chunklistreader.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <climits>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;

// The kind follows from the two ending marks together. End flag and numbers both present give 5;
// the end flag alone turns kinds 1 and 2 into 3 but leaves 4 as it is; numbers alone turn 4 into
// 1. Taking a mark away does not bring an earlier kind back: 5 stays 5 when the numbers go, and 3
// stays 3 when the end flag goes.
TEST(MeasureSymbolsTest, TheEndingMarksDecideTheBarlineKind)
{
    struct Case
    {
        const char* what;
        int nKind;
        bool bEndBefore;
        // Ending numbers are a bit mask: the merging test below joins 1 and 2 into 3.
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
        // The marks that exist beforehand go in through the plain setters, so that the single
        // SetAltRepeat call is the change under test. First row: kind 1 with mask 3, then the end
        // flag set, gives 5.
        barline.SetEndingEnd(c.bEndBefore);
        barline.SetEndingNumbers(c.maskBefore);
        if (c.bSetEnd)
            CBarlineChunk::SetAltRepeatEnd(&barline, nullptr, c.bEnd);
        else
            CBarlineChunk::SetAltRepeatNumbers(&barline, nullptr, c.mask);
        EXPECT_EQ(barline.GetKind(), c.nExpected);
    }
}

// MergeFrom works field by field: the larger of the counts 3 and 5 wins, the masks 1 and 2 are
// joined bit by bit to 3, the end flag is set if the right barline has it, and the jumps are
// moved, not copied.
TEST(MeasureSymbolsTest, MergingJoinsTheEndingsKeepsTheLargerCountAndTakesTheJumps)
{
    CBarlineChunk left(1, nullptr, CBarlineChunk::KIND_SINGLE);
    CBarlineChunk right(2, nullptr, CBarlineChunk::KIND_SINGLE);
    left.SetRepeatCount(3);
    left.SetEndingNumbers(1);
    right.SetRepeatCount(5);
    right.SetEndingNumbers(2);
    right.SetEndingEnd(true);
    // AddJump is handed heap objects that the test does not delete, since the barline owns its
    // jumps. Merging therefore has to empty the right list, or two barlines would own the same
    // jump.
    right.AddJump(new CJumpChunk(10, 3));
    right.AddJump(new CJumpChunk(11, 7));
    left.AddJump(new CJumpChunk(12, 3));
    left.MergeFrom(right);
    EXPECT_EQ(left.GetRepeatCount(), 5);
    EXPECT_EQ(left.GetEndingNumbers(), DWORD(3));
    EXPECT_TRUE(left.IsEndingEnd());
    EXPECT_TRUE(right.GetJumps().empty());
    ASSERT_EQ(left.GetJumps().size(), 3U);
    // The jumps taken over are appended behind the left barline's own, giving ids 12, 10, 11, so
    // index 2 is 11. An index outside the list, 3 or -1 here, answers null instead of reading past
    // the vector.
    EXPECT_EQ(left.GetJumpAt(2)->GetObjectId(), DWORD(11));
    EXPECT_EQ(left.GetJumpAt(3), nullptr);
    EXPECT_EQ(left.GetJumpAt(-1), nullptr);
    // The first jump of a kind in list order.
    EXPECT_EQ(left.FindJumpByKind(3)->GetObjectId(), DWORD(12));
    EXPECT_TRUE(left.HasJump(7));
    EXPECT_FALSE(left.HasJump(1));
    // MarkJumpKinds uses the kind itself as the index, so 13 slots cover kinds 0 to 12. Two jumps
    // of kind 3 and one of kind 7 mark just slots 3 and 7.
    char flags[13] = {};
    left.MarkJumpKinds(flags, 13);
    EXPECT_EQ(
        std::vector<char>(flags, flags + 13), std::vector<char>({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0 }));
}

// The search runs forward from the barline whose numbers start an ending. The first barline after
// it that carries the end flag is the answer; one that carries numbers of its own, or the end of
// the part, stops the search with null. Each step below changes one mark and asks again.
TEST(MeasureSymbolsTest, AnAlternateEndingEndsAtTheFirstBarlineThatClosesIt)
{
    CEditContext f;
    CSystemManager& manager = f.Manager(0);
    const auto barline = [&](int nBar) { return manager.GetSystem(nBar)->GetEndBarline(); };
    CBarlineChunk* pStart = manager.GetSystem(1)->GetStartBarline();
    EXPECT_EQ(pStart->FindAltRepeatEnd(), nullptr) << "no ending starts here";
    pStart->SetEndingNumbers(1);
    barline(3)->SetEndingEnd(true);
    // Barline 2 lies in between but has neither numbers nor the end flag yet, so the search passes
    // over it.
    EXPECT_EQ(pStart->FindAltRepeatEnd(), barline(3));
    barline(2)->SetEndingNumbers(2);
    EXPECT_EQ(pStart->FindAltRepeatEnd(), nullptr) << "another ending starts first";
    // The same barline that stopped the search from the first ending is itself a valid starting
    // point.
    EXPECT_EQ(barline(2)->FindAltRepeatEnd(), barline(3));
    barline(3)->SetEndingEnd(false);
    EXPECT_EQ(barline(2)->FindAltRepeatEnd(), nullptr) << "the part ends first";
}

// AcceptsTool combines the mode bits, the tool id and the options. In delete mode tool 0 matches a
// symbol whatever its own tool is, while a specific id has to belong to that symbol. The symbols
// created on the stack have no measure or barline, so their answers depend on their own state
// alone.
TEST(MeasureSymbolsTest, EachSymbolAnswersItsOwnPaletteTools)
{
    CEditContext f;
    CBarlineChunk* pOpening = f.Manager(0).GetFirstSystem()->GetStartBarline();
    CBarlineChunk* pInner = f.Manager(0).GetSystem(1)->GetStartBarline();
    // This mask is what lets the inner barline accept tool 16468 in the table. Its end flag is
    // left unset, which is why 16469 is refused on the same barline.
    pInner->SetEndingNumbers(1);
    CJumpChunk jump(1, 2);
    CClefChunk treble(2, CClefChunk::KIND_TREBLE);
    CClefChunk percussion(3, CClefChunk::KIND_PERCUSSION);
    CClefChunk tablature(4, CClefChunk::KIND_TABLATURE);
    CKeySignatureChunk key(5);
    CTimeSignatureChunk time(6);
    const DWORD ins = PALETTE_INSERT;
    const DWORD del = PALETTE_DELETE;
    // PALETTE_INSERT with tool 0 is accepted only through the added hidden-view bit; the mode is a
    // set of flags, not a plain enumeration.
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
    // TOOL_FORCE makes the barline answer true even for mode 0 and an id that belongs to nothing,
    // but percussion and tablature clefs refuse before the force option is looked at. The opening
    // barline refuses deletion, while the inner one accepts the same mode with a barline tool or
    // with tool 0.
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

// Within one kind the naturals are the accidentals the previous key has beyond the new one: 4
// sharps to 2 gives 2, and 2 to 5 gives none. A change of kind cancels the whole previous key, so
// 3 flats to 2 sharps gives 3. The width is unit * (naturals + accidentals) + half a unit: 10 * (2
// + 2) + 5 = 45. A key that changes nothing takes no room, not even the half unit.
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
        // The previous key is written straight into the measure that opens the staff. Later
        // measures without a key of their own use this object, so it is the key the change in
        // measure 3 is compared with.
        pFirst->Set(c.nPrevCount, c.nPrevKind, false);
        EXPECT_EQ(pFirst->GetNaturalCount(), 0) << "no key before the first";
        const DWORD id = f.transaction.NewObjectId();
        f.transaction.BeginGroup(1);
        // A new key has to be inserted before it can be changed: until then GetKeySignature of
        // measure 3 yields the inherited key, and COpKeySignatureChg would alter the opening one.
        ASSERT_TRUE(f.transaction.Execute(std::make_unique<COpKeySignatureIns>(f.Measure(0, 0, 3), id)));
        CKeySignatureChunk* pKey = f.Measure(0, 0, 3)->GetKeySignature();
        // The id tells the inserted key apart from the inherited one, which the same getter
        // returned before.
        ASSERT_EQ(pKey->GetObjectId(), id);
        ASSERT_TRUE(
            f.transaction.Execute(std::make_unique<COpKeySignatureChg>(pKey, c.nCount, c.nKind, false)));
        f.transaction.EndGroup();
        EXPECT_EQ(pKey->GetNaturalCount(), c.nNaturals);
        EXPECT_EQ(pKey->CountAccidentalChanges(10, true), c.nWidth);
        // At a line start nothing is cancelled.
        EXPECT_EQ(pKey->CountAccidentalChanges(10, false), 10 * c.nCount + 5);
        // GetWidth has to agree with CountAccidentalChanges for both values of the flag, here 45
        // and 25 for the first case, so that the room reserved matches what is counted.
        EXPECT_EQ(pKey->GetWidth(10, true), c.nWidth);
        EXPECT_EQ(pKey->GetWidth(10, false), 10 * c.nCount + 5);
    }
}

// Tool ids run on from the count: sharps are 16482 + count, flats 16489 + count, and an empty key
// is 16482 for either kind. The MIDI key is the signed count, negative for flats.
TEST(MeasureSymbolsTest, AKeyNamesItsPaletteToolAndItsMidiKeyAndReadsItsFourBytes)
{
    const int sharps = CKeySignatureChunk::KIND_SHARPS;
    const int flats = CKeySignatureChunk::KIND_FLATS;
    struct Case
    {
        int nCount;
        int nKind;
        int nTool;
        int nMidiKey;
    };
    // Eight flats lie outside the tool range and fall back to 16482, yet the MIDI key still says
    // -8, since it is not limited to 7. With kind 64 and count 3 the tool is 16482 + 3 = 16485,
    // while the MIDI key is 0.
    const Case cases[] = {
        { 0, 0, 16482, 0 }, { 0, sharps, 16482, 0 }, { 1, sharps, 16483, 1 }, { 7, sharps, 16489, 7 },
        { 1, flats, 16490, -1 }, { 7, flats, 16496, -7 }, { 8, flats, 16482, -8 },
        { 3, 64, 16485, 0 }, // another kind counts as sharps for the tool, as nothing for MIDI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nCount << " " << c.nKind);
        CKeySignatureChunk key(1);
        key.Set(c.nCount, c.nKind, false);
        EXPECT_EQ(key.GetToolId(0), c.nTool);
        EXPECT_EQ(key.GetMidiKey(), c.nMidiKey);
    }

    // Kind, count, the courtesy flag and the hidden flag, any non-zero byte read as set.
    test::CByteBuilder body;
    // The flags are stored as 2 and 5 on purpose: a reader that compared with 1 would take both as
    // unset.
    body.U8(flats).U8(3).U8(2).U8(5);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(body.bytes.data(), int(body.bytes.size()));
    reader.SetVersion(586);
    CKeySignatureChunk read(2);
    read.Read(reader);
    // Nothing may remain, because a record that reads too little or too much would shift whatever
    // follows it in a file.
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_EQ(read.GetAccidentalKind(), flats);
    EXPECT_EQ(read.GetCount(), 3);
    EXPECT_TRUE(read.GetShowCourtesy());
    EXPECT_TRUE(read.IsHidden());
    CZAVWriter writer;
    read.WriteBody(writer, false);
    // Writing normalises the flags, so 2 and 5 come back as 1 and 1 while kind and count keep
    // their bytes.
    EXPECT_EQ(test::WrittenBytes(writer), (std::vector<BYTE> { BYTE(flats), 3, 1, 1 }));
}

// Positions count one per line or space with 32768 on the bottom line. Kind 1 puts its first sharp
// at 32776, eight steps up on the top line, and the second at 32773, the third space. The order
// within a row is the order in which the accidentals are added to a key.
TEST(MeasureSymbolsTest, KeyAccidentalsSitWhereTheClefPutsThem)
{
    struct Case
    {
        int nClefKind;
        bool bFlats;
        std::vector<int> positions;
    };
    // Kind 9 reaches 32767, one step below the bottom line, so positions under 32768 are valid.
    // Kind 11 returns seven equal entries rather than null, and the unknown kind 99 uses the row
    // of kind 1, so a caller can read seven values in each case here.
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

// Denominator 0 marks the symbol form. GetFraction then reports the numerator as the denominator
// too, so that no caller divides by zero, and the bar lasts a whole note, 172032, whatever the
// numerator is. Other bars last numerator * 172032 / denominator: 5/4 is 5 * 43008 = 215040.
TEST(MeasureSymbolsTest, ATimeSignatureNamesItsToolCountsTheSymbolFormAndReadsItsTenBytes)
{
    const CTimeSignatureChunk fresh(1);
    EXPECT_EQ(fresh.GetNumerator(), 4);
    EXPECT_EQ(fresh.GetDenominator(), 0);
    EXPECT_TRUE(fresh.GetShowCourtesy());
    struct Case
    {
        int nNumerator, nDenominator;
        int nTool;
        int nFractionDenominator;
        int nBarLength;
    };
    // 16497 is the tool for signatures without an entry of their own, such as 5/4, and 3 over the
    // symbol form. The tool depends on the stored denominator 0, not on the one GetFraction
    // reports: 2 over the symbol is 16475, but 2/2 is 16476.
    const Case cases[] = {
        { 4, 0, 16474, 4, 172032 },
        { 2, 0, 16475, 2, 172032 },
        { 3, 0, 16497, 3, 172032 },
        { 2, 2, 16476, 2, 172032 },
        { 2, 4, 16477, 4, 86016 },
        { 3, 4, 16478, 4, 129024 },
        { 4, 4, 16479, 4, 172032 },
        { 3, 8, 16480, 8, 64512 },
        { 6, 8, 16481, 8, 129024 },
        { 5, 4, 16497, 4, 215040 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nNumerator << "/" << c.nDenominator);
        CTimeSignatureChunk time(1);
        time.SetFraction(c.nNumerator, c.nDenominator);
        EXPECT_EQ(time.GetToolId(0), c.nTool);
        int nNumerator = 0;
        int nDenominator = 0;
        time.GetFraction(nNumerator, nDenominator);
        EXPECT_EQ(nNumerator, c.nNumerator);
        EXPECT_EQ(nDenominator, c.nFractionDenominator);
        EXPECT_EQ(time.GetBarLength(), c.nBarLength);
    }

    test::CByteBuilder body;
    // Two 32-bit numbers and two flag bytes make the ten bytes. The courtesy flag is 0 here
    // because a new signature has it set, so a reader that skipped the byte would be noticed.
    body.U32(6).U32(8).U8(0).U8(3);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(body.bytes.data(), int(body.bytes.size()));
    reader.SetVersion(586);
    CTimeSignatureChunk read(2);
    read.Read(reader);
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_EQ(read.GetNumerator(), 6);
    EXPECT_EQ(read.GetDenominator(), 8);
    EXPECT_FALSE(read.GetShowCourtesy());
    EXPECT_TRUE(read.IsHidden()) << "any non-zero byte";
    CZAVWriter writer;
    read.WriteBody(writer, false);
    // The numbers are written with the high byte first, and the hidden byte 3 comes back as 1.
    EXPECT_EQ(test::WrittenBytes(writer), (std::vector<BYTE> { 0, 0, 0, 6, 0, 0, 0, 8, 0, 1 }));
}

// An eighth is 172032 / 8 = 21504, and six of them make 129024, the same as three quarters of
// 43008. Both length getters have to give this value.
TEST(MeasureSymbolsTest, SixEightLastsThreeQuartersOfAWholeNote)
{
    CTimeSignatureChunk time(1);
    time.SetFraction(6, 8);
    EXPECT_EQ(time.GetBarLength(), 129024);
    EXPECT_EQ(time.GetMeasureDuration(), 129024);
}

// Common time, cut time and any other numerator over the symbol form share the whole-note length;
// 3/4 is in the table as the contrast, where the denominator takes part and gives 129024.
TEST(MeasureSymbolsTest, TheSymbolFormCountsItsNumeratorAsTheBeatAndLastsAWholeNote)
{
    // A new time signature is common time, 4 over the symbol form.
    const CTimeSignatureChunk fresh(1);
    EXPECT_EQ(fresh.GetNumerator(), 4);
    EXPECT_EQ(fresh.GetDenominator(), 0);
    const struct
    {
        int nNumerator;
        int nDenominator;
        int nFractionDenominator;
        int nBarLength;
    } cases[] = { { 4, 0, 4, 172032 }, { 3, 0, 3, 172032 }, { 2, 0, 2, 172032 }, { 3, 4, 4, 129024 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nNumerator << "/" << c.nDenominator);
        CTimeSignatureChunk time(1);
        time.SetFraction(c.nNumerator, c.nDenominator);
        int nNumerator = 0;
        int nDenominator = 0;
        time.GetFraction(nNumerator, nDenominator);
        EXPECT_EQ(nNumerator, c.nNumerator);
        EXPECT_EQ(nDenominator, c.nFractionDenominator);
        EXPECT_EQ(time.GetBarLength(), c.nBarLength);
    }
    EXPECT_EQ(fresh.GetBarLength(), 172032);
}

TEST(MeasureSymbolsTest, ATimeSignaturePlacesItselfTwoUnitsWideOverTheStaff)
{
    // The pool outlives the chunk, as the laid-out pages outlive the chunks they show.
    CDrawnObjectPool pool;
    CTimeSignatureChunk time(1);
    // The list already holds an entry, so the test can tell appending from overwriting: the new
    // pool index has to arrive at position 1.
    std::vector<int> indices { 7 };
    time.PlaceDrawnObject(pool, 1000, 150, indices);
    ASSERT_EQ(indices.size(), 2u);
    const CDrawnObject* pObject = pool.Get(indices[1]);
    EXPECT_EQ(pObject->GetChunk(), &time);
    EXPECT_EQ(pObject->GetLeft(), 1000);
    // The width is two units: 1000 + 2 * 150 = 1300.
    EXPECT_EQ(pObject->GetRight(), 1300);
    // One staff step is 256 and the bottom line lies at 0x8800000, so the box runs from one step
    // below it to nine steps above, one beyond the top line on each side. Taking the minimum and
    // maximum keeps the check independent of which end is called top.
    EXPECT_EQ(std::min(pObject->GetTop(), pObject->GetBottom()), 0x87FFF00);
    EXPECT_EQ(std::max(pObject->GetTop(), pObject->GetBottom()), 0x8800900);
}

// Deleting with a null transaction takes effect at once and leaves nothing to undo. The jump finds
// its owner through its barline pointer and is taken off that list as part of the deletion;
// afterwards pJump must not be used.
TEST(MeasureSymbolsTest, AJumpDeletedWithoutRecordingLeavesItsBarline)
{
    CBarlineChunk barline(1, nullptr, CBarlineChunk::KIND_SINGLE);
    auto* pJump = new CJumpChunk(2, 4);
    barline.AddJump(pJump);
    EXPECT_TRUE(pJump->Delete(nullptr));
    EXPECT_TRUE(barline.GetJumps().empty());
    // This jump lives on the stack, so the refusal is essential here: freeing it would be
    // undefined behaviour.
    CJumpChunk orphan(3, 4);
    EXPECT_FALSE(orphan.Delete(nullptr)) << "a jump without a barline is deleted by nobody";
}

// A jump attached to a barline is listed and owned by it; attached to another it leaves the first;
// detached without deleting it is free and the barline lists nothing.
TEST(MeasureSymbolsTest, AJumpAttachesToOneBarlineAtATimeAndDetachesWithOrWithoutDeletion)
{
    CBarlineChunk first(1, nullptr, CBarlineChunk::KIND_SINGLE);
    CBarlineChunk second(2, nullptr, CBarlineChunk::KIND_SINGLE);
    CJumpChunk jump(3, 4);
    jump.AttachToBarline(&first);
    EXPECT_EQ(jump.GetBarline(), &first);
    EXPECT_EQ(first.GetJumps(), std::vector<CJumpChunk*> { &jump });
    jump.AttachToBarline(&second);
    // A null barline is ignored and does not detach: the jump still belongs to the second barline
    // afterwards. Leaving a barline without joining another goes through DetachFromBarline.
    jump.AttachToBarline(nullptr);
    EXPECT_EQ(jump.GetBarline(), &second);
    EXPECT_TRUE(first.GetJumps().empty());
    EXPECT_EQ(second.GetJumps(), std::vector<CJumpChunk*> { &jump });
    // Passing false is required for an object on the stack. It clears both sides of the link, the
    // jump's pointer and the barline's list, and leaves the jump itself alive.
    jump.DetachFromBarline(false);
    EXPECT_EQ(jump.GetBarline(), nullptr);
    EXPECT_TRUE(second.GetJumps().empty());

    // Passing true below frees the jump, so this one has to come from the heap, and its pointer is
    // invalid after the call.
    auto* pGoing = new CJumpChunk(4, 5);
    pGoing->AttachToBarline(&first);
    pGoing->DetachFromBarline(true);
    EXPECT_TRUE(first.GetJumps().empty());
}

// Highlight and selection are separate states, and ClearSecondFlag concerns the first alone. It
// reaches down from the barline to every jump it owns, so a caller need not visit the jumps
// itself.
TEST(MeasureSymbolsTest, ClearingTheSecondFlagTakesTheHighlightOffTheBarlineAndItsJumpsOnly)
{
    CBarlineChunk barline(1, nullptr, CBarlineChunk::KIND_SINGLE);
    barline.AddJump(new CJumpChunk(2, 3));
    barline.AddJump(new CJumpChunk(3, 7));
    // Both states are set on the barline and on each jump, so that a call which cleared too much
    // would show up as a lost selection.
    barline.Highlight();
    barline.Select();
    for (CJumpChunk* pJump : barline.GetJumps()) {
        pJump->Highlight();
        pJump->Select();
    }
    barline.ClearSecondFlag();
    EXPECT_FALSE(barline.IsHighlighted());
    EXPECT_TRUE(barline.IsSelected());
    for (const CJumpChunk* pJump : barline.GetJumps()) {
        EXPECT_FALSE(pJump->IsHighlighted()) << pJump->GetObjectId();
        EXPECT_TRUE(pJump->IsSelected()) << pJump->GetObjectId();
    }
}

// A drawn object of the chunk at x in the pool, with the placement flags.
CDrawnObject* MeasureSymbolsPlace(CDrawnObjectPool& pool, CChunk* pChunk, int x, unsigned nFlags)
{
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    // The box is 10 wide from x, and x is passed again as the last argument, so the distances in
    // the drag tests can be reckoned from the one value given to this helper.
    pObject->Set(pChunk, x, 0, x + 10, 100, x);
    pObject->SetFlags(nFlags);
    return pObject;
}

// HANDLE_BOUNDARY adds the distance to the bar before and takes it from the bar after, so their
// sum stays 2 * w. A distance that would empty a bar is limited so that 1 remains: dragging by 2 *
// w ends at 2 * w - 1 and 1. HANDLE_COLUMN_AFTER changes the following bar alone, and HANDLE_LINE
// changes no width here.
TEST(MeasureSymbolsTest, DraggingABarlineMovesTheBoundaryAndKeepsBothBarsAtLeastOneWide)
{
    struct Case
    {
        const char* what;
        int nMode;
        int d;
        int nBefore;
        int nAfter;
    };
    const int w = CSystem::DEFAULT_WIDTH;
    const Case cases[] = {
        { "right", CBarlineChunk::HANDLE_BOUNDARY, 300, w + 300, w - 300 },
        { "left", CBarlineChunk::HANDLE_BOUNDARY, -500, w - 500, w + 500 },
        { "past the next barline", CBarlineChunk::HANDLE_BOUNDARY, 2 * w, 2 * w - 1, 1 },
        { "past the previous barline", CBarlineChunk::HANDLE_BOUNDARY, -2 * w, 1, 2 * w - 1 },
        { "the bar after alone", CBarlineChunk::HANDLE_COLUMN_AFTER, 300, w, w - 300 },
        { "the line move is the view's", CBarlineChunk::HANDLE_LINE, 300, w, w },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDrawnObjectPool pool;
        CEditContext f;
        CSystemManager& m = f.Manager(0);
        // Both neighbours start from the same known width, since the limits depend on the widths
        // of the two bars next to the barline.
        m.GetSystem(1)->SetWidth(w);
        m.GetSystem(2)->SetWidth(w);
        CBarlineChunk* pBarline = m.GetSystem(1)->GetEndBarline();
        // The drag needs a drawn object to measure from: OnDrag receives an absolute x, and 5000 +
        // d less the place at 5000 gives the distance d.
        MeasureSymbolsPlace(pool, pBarline, 5000, 0);
        TDragInfo drag;
        drag.nKind = c.nMode;
        f.transaction.BeginGroup(44040);
        pBarline->OnDrag(drag, 5000 + c.d, 0, &f.transaction);
        f.transaction.EndGroup();
        EXPECT_EQ(m.GetSystem(1)->GetWidth(), c.nBefore);
        EXPECT_EQ(m.GetSystem(2)->GetWidth(), c.nAfter);
        // Parameter 0 of the score is 1 while widths are automatic. A drag that sets a width by
        // hand turns it to 0, since an automatic layout would otherwise overwrite the new width.
        EXPECT_EQ(f.Score().GetParam(0), c.nMode == CBarlineChunk::HANDLE_LINE ? 1 : 0)
            << "a manual width ends the automatic widths";
        if (c.nMode != CBarlineChunk::HANDLE_LINE) {
            // One undo has to restore both widths and the automatic setting together, which is why
            // the drag runs inside one group.
            ASSERT_TRUE(f.stack.Undo());
            EXPECT_EQ(m.GetSystem(1)->GetWidth(), w);
            EXPECT_EQ(m.GetSystem(2)->GetWidth(), w);
            EXPECT_EQ(f.Score().GetParam(0), 1);
        }
    }
}

// One barline can be drawn in several places. The plain drawing at 100 gets the boundary handle
// and the one flagged FLAG_LINE_END_BARLINE_2 at 400 the line handle; the two flagged copies at
// 200 and 300 get none, so the four places yield two handles in the order of their placement.
TEST(MeasureSymbolsTest, BarlineHandlesSkipTheLineEndAndStartOfLineCopies)
{
    CDrawnObjectPool pool;
    CEditContext f;
    CBarlineChunk* pBarline = f.Manager(0).GetSystem(1)->GetEndBarline();
    MeasureSymbolsPlace(pool, pBarline, 100, 0);
    MeasureSymbolsPlace(pool, pBarline, 200, CDrawnObject::FLAG_LINE_END_BARLINE);
    MeasureSymbolsPlace(pool, pBarline, 300, CDrawnObject::FLAG_NEXT_LINE_BARLINE);
    MeasureSymbolsPlace(pool, pBarline, 400, CDrawnObject::FLAG_LINE_END_BARLINE_2);
    std::vector<TDragHandle> handles;
    pBarline->GetHandles(handles);
    EXPECT_EQ(handles,
        std::vector<TDragHandle>({ { CBarlineChunk::HANDLE_BOUNDARY, 100, 0x800800 },
            { CBarlineChunk::HANDLE_LINE, 400, 0x800800 } }));
}

// The ids do not follow the kinds in step: kinds 2 and 3 are swapped, with 16464 and 16463, and
// 16473 is followed by 16559. A lookup is needed instead of an offset. Kinds outside 1 to 12,
// tested with 0 and 13, answer 16467, the tool of kind 6.
TEST(MeasureSymbolsTest, EachJumpKindNamesItsPaletteTool)
{
    const std::pair<int, int> kinds[] = { { 1, 16462 }, { 2, 16464 }, { 3, 16463 }, { 4, 16465 },
        { 5, 16466 }, { 6, 16467 }, { 7, 16470 }, { 8, 16471 }, { 9, 16472 }, { 10, 16473 }, { 11, 16559 },
        { 12, 16560 }, { 0, 16467 }, { 13, 16467 } };
    for (const auto& [nKind, nTool] : kinds) {
        const CJumpChunk jump(1, nKind);
        EXPECT_EQ(jump.GetToolId(0), nTool) << nKind;
        EXPECT_EQ(jump.GetPosition(), DWORD(0x08800E00)) << "14 steps above the bottom line";
        EXPECT_EQ(jump.GetXOffset(), 0);
    }
}

// A jump's place is an offset from its barline's x plus a vertical position of its own. Dragging
// stores both, the successive steps of one drag merge into a single undo entry, and the box used
// for hits has a width that depends on the kind.
TEST(MeasureSymbolsTest, AJumpDragIsOneUndoStepAndItsHitBoxFollowsItsKind)
{
    CDrawnObjectPool pool;
    CEditContext f;
    CBarlineChunk* pBarline = f.Manager(0).GetLastSystem()->GetEndBarline();
    // The fixture's last barline already owns one jump, and that existing object is the one
    // dragged here.
    CJumpChunk* pJump = pBarline->GetJumps().front();
    MeasureSymbolsPlace(pool, pBarline, 1000, 0);
    std::vector<int> indices;
    // The jump has to be laid out before it can be dragged, since its handle and the drag distance
    // come from its drawn object. With offset 0 it lands on the barline's own x, 1000.
    pBarline->LayoutJumps(pool, 1000, 10, indices, false, false);
    ASSERT_EQ(indices.size(), 1U);
    std::vector<TDragHandle> handles;
    pJump->GetHandles(handles);
    EXPECT_EQ(handles,
        std::vector<TDragHandle>({ { CJumpChunk::HANDLE_PLACE, 1000, int(CJumpChunk::DEFAULT_POSITION) } }));

    TDragInfo drag;
    drag.nKind = CJumpChunk::HANDLE_PLACE;
    f.transaction.BeginGroup(44040);
    // The offset is taken from the barline's place on each step and is not added up: the steps
    // give 10, 30 and 25, and the last one stays.
    for (int x : { 1010, 1030, 1025 })
        pJump->OnDrag(drag, x, 0x08801000 + x, &f.transaction);
    f.transaction.EndGroup();
    EXPECT_EQ(pJump->GetXOffset(), 25);
    EXPECT_EQ(pJump->GetPosition(), DWORD(0x08801000 + 1025));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pJump->GetXOffset(), 0);
    EXPECT_EQ(pJump->GetPosition(), CJumpChunk::DEFAULT_POSITION);
    // With the merged drag undone the stack is empty, so a second undo has nothing to do. Had each
    // step been recorded on its own, there would be two more.
    EXPECT_FALSE(f.stack.Undo()) << "the steps of one drag merge";

    struct Case
    {
        int nKind;
        bool bMarksOnly;
        bool bSkipSegnoAndCoda;
        int nLeft; // in units from the mark's x; -1: not placed
        int nRight;
    };
    // With the marks-only flag, text such as kind 5 is left out, while the signs of kinds 8 and 10
    // remain. The last flag drops kind 6 as well but keeps kind 10. An unknown kind still gets a
    // box one unit to either side, so it can be hit.
    const Case cases[] = {
        { 1, false, false, 9, 1 }, // d.c. al coda
        { 5, false, false, 2, 2 }, // fine
        { 9, false, false, 7, 3 }, // to coda
        { 6, false, false, 1, 1 }, // segno
        { 12, false, false, 2, 2 }, // D.S.
        { 40, false, false, 1, 1 }, // unknown: the narrow box
        { 5, true, false, -1, 0 }, // marks only: no text
        { 8, true, false, 1, 1 }, // marks only: coda
        { 10, true, true, 1, 1 }, // repeat last measure stays
        { 6, true, true, -1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKind);
        CJumpChunk jump(1, c.nKind);
        // The offset moves the whole box, so the edges are reckoned from 1000 - 40 = 960. Kind 1
        // with 9 units to the left and 1 to the right runs from 870 to 970.
        jump.SetXOffset(-40);
        std::vector<int> placed;
        jump.PlaceDrawnObject(pool, 1000, 10, placed, c.bMarksOnly, c.bSkipSegnoAndCoda);
        // A jump that is left out adds no index at all, so there is no drawn object to check.
        if (c.nLeft < 0) {
            EXPECT_TRUE(placed.empty());
            continue;
        }
        ASSERT_EQ(placed.size(), 1U);
        const CDrawnObject* pObject = pool.Get(placed.front());
        EXPECT_EQ(pObject->GetLeft(), 960 - 10 * c.nLeft);
        EXPECT_EQ(pObject->GetRight(), 960 + 10 * c.nRight);
        // Vertically the box does not depend on the kind: it reaches one step of 256 below the
        // jump's position value and four steps above it.
        EXPECT_EQ(pObject->GetTop(), int(CJumpChunk::DEFAULT_POSITION) - 256);
        EXPECT_EQ(pObject->GetBottom(), int(CJumpChunk::DEFAULT_POSITION) + 1024);
    }
}

TEST(MeasureSymbolsTest, AClefMapsEveryStoredPositionToAStepWithoutWrapping)
{
    // Each kind's middle C sets the mapping: middle C is step 35, one step per line or space.
    struct TCase
    {
        int nKind;
        int nPosition;
        int nStep;
    } const cases[] = {
        { 1, 32766, 35 }, // treble: middle C below the bottom line
        { 1, 32768, 37 }, // its bottom line is E
        { 6, 32766, 42 }, // octave up: the same place sounds an octave higher
        { 7, 32773, 35 },
        { 2, 32778, 35 },
        { 8, 32771, 35 },
        { 9, 32785, 35 },
        { 3, 32770, 35 },
        { 4, 32772, 35 },
        { 5, 32774, 35 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.nKind << " at " << c.nPosition);
        const CClefChunk clef(1, c.nKind);
        EXPECT_EQ(clef.PositionToStep(c.nPosition), c.nStep);
    }
    // A damaged file can store any note position; the step keeps the side of middle C it lies on.
    const CClefChunk treble(1, CClefChunk::KIND_TREBLE);
    EXPECT_EQ(treble.PositionToStep(treble.GetMiddleCPosition()), 35);
    // The exact result would lie below the smallest int, so it is held at INT_MIN. Without the
    // limit the subtraction would overflow, which is undefined for signed numbers and could turn a
    // very low note into a very high one.
    EXPECT_EQ(treble.PositionToStep(INT_MIN + 1024), INT_MIN);
    // At the upper end the result fits, but only if middle C is subtracted before 35 is added; the
    // other order would overflow on the way.
    EXPECT_EQ(treble.PositionToStep(INT_MAX), INT_MAX - treble.GetMiddleCPosition() + 35);
    const CClefChunk bass(2, CClefChunk::KIND_BASS);
    EXPECT_LT(bass.PositionToStep(INT_MIN), 0);
}

// From version 585 on the record ends with a count byte and that many pitch bytes; a 584 record
// stops after the hidden flag. The reader has to decide by the version, as reading a count from an
// older record would take a byte of whatever comes next.
TEST(MeasureSymbolsTest, AClefRecordCarriesItsTuningFromVersion585On)
{
    struct Case
    {
        int nVersion;
        // The first entry is the count byte itself, so { 2, 43, 48 } stands for two strings, and {
        // 0 } for a record that has the field but no tuning.
        std::vector<int> tuning; // bytes after the kind and the hidden flag
        std::vector<int> pitches;
    };
    const Case cases[] = {
        { 584, {}, {} },
        { 585, { 0 }, {} },
        { 585, { 2, 43, 48 }, { 43, 48 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        test::CByteBuilder body;
        body.U32(7).U32(0).U8(CClefChunk::KIND_TABLATURE).U8(2);
        for (int nByte : c.tuning)
            body.U8(nByte);
        CZAVReader reader("", nullptr);
        reader.LoadFromBytes(body.bytes.data(), int(body.bytes.size()));
        reader.SetVersion(c.nVersion);
        // The clef starts as a treble clef, so a tablature kind afterwards can only have come from
        // the record.
        CClefChunk clef(1, CClefChunk::KIND_TREBLE);
        clef.Read(reader);
        EXPECT_EQ(reader.GetRemaining(), 0);
        EXPECT_EQ(clef.GetKind(), CClefChunk::KIND_TABLATURE);
        EXPECT_TRUE(clef.IsHidden()) << "any non-zero byte";
        EXPECT_EQ(clef.GetStringPitches(), c.pitches);
        // Written, the count is always there.
        CZAVWriter writer;
        clef.WriteBody(writer, false);
        const std::vector<BYTE> written = test::WrittenBytes(writer);
        // Eight bytes for the two leading numbers, then kind, hidden flag and count, then the
        // pitches. The count is thus at index 10, and it is written even for a clef read from a
        // 584 record.
        ASSERT_EQ(written.size(), 8u + 3u + c.pitches.size());
        EXPECT_EQ(written[10], c.pitches.size());
    }
    // Steps and octaves map back onto staff positions.
    const CClefChunk treble(2, CClefChunk::KIND_TREBLE);
    EXPECT_EQ(treble.StepToPosition(2, 5), 32768) << "E above middle C on the bottom line";
    // Step 4 in octave 3 is 3 * 7 + 4 = 25, and going through the staff position has to return the
    // same number.
    EXPECT_EQ(treble.PositionToStep(treble.StepToPosition(4, 3)), 25);
}

// A clef change lies strictly behind the bar's start, since position 0 belongs to the start clef.
// Vertical events on either side limit it too: it cannot be moved across one, and it keeps one and
// a quarter head widths away from it.
TEST(MeasureSymbolsTest, AClefChangeStaysInsideItsBarAndBehindItsNeighbours)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 1, 5);
    CClefChunk* pClef = pMeasure->GetEndClef();
    ASSERT_EQ(pClef->GetPosition(), 16384);
    CEditGroup group(&f.transaction, 44040);
    // The call succeeds although the clef does not get the position asked for: 0 is raised to 1,
    // and so is the negative value below.
    EXPECT_TRUE(pClef->SetPosition(&f.transaction, 0));
    EXPECT_EQ(pClef->GetPosition(), 1) << "a clef change moved to the bar start";
    EXPECT_TRUE(pClef->SetPos(&f.transaction, -5));
    EXPECT_EQ(pClef->GetPosition(), 1) << "the short name moves it the same way";
    // The bar's start clef is a separate object and has to remain the bass clef after the change
    // was pushed up against it.
    EXPECT_EQ(pMeasure->GetStartClef()->GetKind(), CClefChunk::KIND_BASS);

    f.AddChunk(pMeasure, 1); // not a vertical event: no neighbour
    auto* pEvent = new CVerticalEventChunk(f.transaction.NewObjectId());
    // The event at 20000 is the neighbour for the rest of the test. The clef is then brought to
    // 10000, so that it starts on the event's left side.
    pEvent->SetPositionDirect(20000);
    pMeasure->AddChunk(pEvent);
    EXPECT_TRUE(pClef->SetPosition(&f.transaction, 10000));
    // The gap is built from the same integer division as the head width itself gives, so the
    // comparisons below can be exact.
    const int nGap = pMeasure->GetHeadWidthPosition() + pMeasure->GetHeadWidthPosition() / 4;
    int nAdjusted = 0;
    // ValidatePosition judges the target from the side on which the clef stands now. Going from
    // 10000 to 25000 would cross the event, so it answers false and hands back the nearest place
    // allowed, 20000 - nGap. That limit itself is valid, as the next call shows, and the output
    // pointer may be null.
    EXPECT_FALSE(pClef->ValidatePosition(25000, &nAdjusted));
    EXPECT_EQ(nAdjusted, 20000 - nGap);
    EXPECT_TRUE(pClef->ValidatePosition(20000 - nGap, nullptr));
    EXPECT_TRUE(pClef->ValidatePosition(200, nullptr)) << "the start clef is no neighbour to the left";
    // Setting the position directly passes by the check and puts the clef on the event's other
    // side. The same neighbour now limits it from the left, and the adjusted place becomes 20000 +
    // nGap.
    pClef->SetPositionDirect(25000);
    EXPECT_FALSE(pClef->ValidatePosition(15000, &nAdjusted));
    EXPECT_EQ(nAdjusted, 20000 + nGap);
}

// Without options a clef is pasted freely. With options it needs either the measure settings or a
// bar paste that inserts new bars; a bar paste over existing bars leaves their clefs alone.
// Whatever the options say, a clef whose offset carries it beyond the last bar is not pasted.
TEST(MeasureSymbolsTest, AClefIsPastedOnlyWithTheMeasureSettingsAndInsideTheStaff)
{
    struct Case
    {
        const char* what;
        bool bOptions;
        BYTE barPaste;
        BYTE newBars;
        BYTE settings;
        // Added to the target place in bar positions, 32768 to a bar: 3 * 32768 from bar 6 would
        // be bar 9, and the fixture's bars end at 7.
        int nOffset;
        bool bPasted;
    };
    const Case cases[] = {
        { "no options", false, 0, 0, 0, 0, true },
        { "plain paste", true, 0, 0, 0, 0, false },
        { "measure settings", true, 0, 0, 1, 0, true },
        { "bar paste inserting bars", true, 1, 1, 0, 0, true },
        { "bar paste over bars", true, 1, 0, 0, 0, false },
        { "carried past the last bar", false, 0, 0, 0, 3 * 32768, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEditContext f;
        TPasteOptions options;
        options.bytes[TPasteOptions::BAR_PASTE] = c.barPaste;
        options.bytes[1] = c.newBars;
        options.bytes[TPasteOptions::COPY_MEASURE_SETTINGS] = c.settings;
        CPasteAssociationsMap map;
        CClefChunk* pSource = f.Measure(0, 1, 5)->GetEndClef();
        // The count before the paste shows that a refused paste leaves nothing behind in the
        // target, and an accepted one adds exactly one object.
        const std::size_t nBefore = f.Measure(0, 1, 6)->GetChunks().size();
        f.transaction.BeginGroup(44040);
        EXPECT_EQ(pSource->CopyTo(
                      f.Measure(0, 1, 6), &f.transaction, map, c.bOptions ? &options : nullptr, c.nOffset),
            c.bPasted);
        f.transaction.EndGroup();
        EXPECT_EQ(f.Measure(0, 1, 6)->GetChunks().size(), nBefore + (c.bPasted ? 1 : 0));
        // The map is keyed by the source's id and must hold an entry only if something was pasted,
        // since other pasted objects look up their counterparts through it.
        EXPECT_EQ(map.FindPastedObject(pSource->GetObjectId()) != nullptr, c.bPasted);
    }
}

// A measure holds one key of its own, so pasting onto it alters the existing object instead of
// adding a second. The pointer stays the same, and the later measures that inherit the key see the
// new one at once.
TEST(MeasureSymbolsTest, PastingOntoTheMeasureThatWritesTheKeyChangesThatKey)
{
    CEditContext f;
    CKeySignatureChunk source(99);
    source.Set(3, CKeySignatureChunk::KIND_FLATS, true);
    CKeySignatureChunk* pKey = f.Measure(0, 0, 0)->GetKeySignature();
    CPasteAssociationsMap map;
    f.transaction.BeginGroup(44040);
    source.PasteCopy(f.Measure(0, 0, 0), &f.transaction, map);
    f.transaction.EndGroup();
    EXPECT_EQ(f.Measure(0, 0, 0)->GetKeySignature(), pKey);
    EXPECT_EQ(pKey->GetCount(), 3);
    EXPECT_EQ(pKey->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS);
    // The source id 99 is mapped to the key that was already there, so references to the source
    // lead to a living object although none was created.
    EXPECT_EQ(map.FindPastedObject(99), pKey);
    EXPECT_EQ(f.Measure(0, 0, 7)->GetKeySignature(), pKey);
}

// Merging away a barline joins the two bars beside it, and the outermost barlines have a bar on
// one side only. The refusal comes before anything is recorded: the count stays at 8 and the undo
// stack stays empty.
TEST(MeasureSymbolsTest, TheFirstAndLastBarlinesOfAPartAreNotMergedAway)
{
    CEditContext f;
    CSystemManager& m = f.Manager(0);
    EXPECT_FALSE(m.GetFirstSystem()->GetStartBarline()->RemoveByMerging(&f.transaction, 0));
    EXPECT_FALSE(m.GetLastSystem()->GetEndBarline()->RemoveByMerging(&f.transaction, 0));
    EXPECT_EQ(m.GetSystemCount(), 8);
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
    // Without recording the columns join directly.
    EXPECT_TRUE(m.GetSystem(0)->GetEndBarline()->RemoveByMerging(nullptr, 0));
    EXPECT_EQ(m.GetSystemCount(), 7);
    // Joining two columns touches every staff of the part, so the grid of columns and measures is
    // checked as a whole after the direct merge.
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
}

// A kind outside the table is brought to its nearest end when the mark is built: 20 is stored as
// 15 and -3 as 0. Glyphs, tool, width and volume then follow from the stored kind. The width comes
// from a table and not from the letters: three glyphs of kind 12 take 2, those of kind 3 take 3.
TEST(MeasureSymbolsTest, DynamicsMarkingsTakeTheirKindsGlyphsToolsAndWidths)
{
    struct Case
    {
        int nKind; // as constructed
        int nStoredKind;
        const char* pszGlyphs;
        int nTool;
        int nWidth;
        int nVolume;
    };
    const Case cases[] = {
        { 12, 12, "sfz", 16513, 2, 110 },
        { 20, 15, "fp", 16558, 2, 75 },
        { -3, 0, "", 16513, 2, 0 },
        { 3, 3, "ppp", 16508, 3, 40 },
        { 13, 13, "pppp", 16554, 4, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKind);
        CDynaSymbolChunk mark(1, c.nKind);
        EXPECT_EQ(mark.GetKind(), c.nStoredKind);
        EXPECT_STREQ(CDynaSymbolChunk::GlyphText(mark.GetKind()), c.pszGlyphs);
        EXPECT_EQ(mark.GetToolId(0), c.nTool);
        EXPECT_EQ(mark.GetWidth(), c.nWidth);
        EXPECT_EQ(mark.GetSymbolValue(), c.nVolume);
    }
    // A custom text sets the width; cleared, the table's width comes back except where there is
    // none (kinds 0..2, 11, 12 keep theirs).
    for (const auto& [nKind, nCleared] : { std::pair { 4, 2 }, std::pair { 11, 5 } }) {
        CDynaSymbolChunk mark(1, nKind);
        mark.SetUncommonNameDirect("molto");
        EXPECT_EQ(mark.GetWidth(), 5);
        mark.SetUncommonNameDirect("");
        EXPECT_EQ(mark.GetWidth(), nCleared) << nKind;
    }
    CExpressionChunk expression(1);
    // An expression has no table behind it: its width is 0 until a text is given.
    EXPECT_EQ(expression.GetWidth(), 0);
    expression.SetUncommonNameDirect("dolce");
    EXPECT_EQ(expression.GetWidth(), 5);
}

// A new mark looks its volume up in the installed settings when it is built, under 1031 + kind:
// 1039 for kind 8 and 1031 for kind 0. Kind 5 would be 1036, which is not there, so its built-in
// 60 stays. The value is taken once; a loaded mark replaces it with its own.
TEST(MeasureSymbolsTest, NewDynamicsMarksTakeTheirKindsValueFromTheSettings)
{
    IPropertiesOwner settings;
    settings.CreateDialogProperties(false);
    settings.AddInt(1039, false, 55); // f
    settings.AddInt(1031, false, 0); // hidden: the stored default is kept, not the table's
    // The settings are reached through one shared pointer, not passed to the constructor, so they
    // must be installed before the first mark is built.
    SetSettingsApp(&settings);
    CDynaSymbolChunk forte(1, 8);
    EXPECT_EQ(forte.GetSymbolValue(), 55);
    EXPECT_EQ(CDynaSymbolChunk(2, 0).GetSymbolValue(), 0);
    EXPECT_EQ(CDynaSymbolChunk(3, 5).GetSymbolValue(), 60) << "a kind the settings lack keeps its default";

    // A loaded mark keeps the value it was saved with.
    forte.SetSymbolValue(97);
    // The settings are still installed while the record is read. A reader that left the
    // constructor's value in place would yield 55 instead of the stored 97.
    CZAVWriter writer;
    forte.Write(writer, false);
    const std::vector<BYTE> bytes = test::WrittenBytes(writer);
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(586);
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, reader));
    ASSERT_EQ(objects.size(), 1U);
    // The list holds plain pointers, so the object read is taken into a unique_ptr to be freed at
    // the end of the test.
    std::unique_ptr<CScoreObject> pRead(objects.front());
    ASSERT_NE(dynamic_cast<CDynaSymbolChunk*>(pRead.get()), nullptr);
    EXPECT_EQ(static_cast<CDynaSymbolChunk*>(pRead.get())->GetSymbolValue(), 97);
    // The shared pointer refers to a local object and has to be cleared before that object goes
    // out of scope. The last check then shows the built-in 90 for the kind that gave 55 above.
    SetSettingsApp(nullptr);

    EXPECT_EQ(CDynaSymbolChunk(4, 8).GetSymbolValue(), 90) << "without settings, the built-in value";
}

// Tempo words follow the same pattern as the dynamics: a setting found for the kind wins, a
// missing one leaves the built-in tempo. Kind 5 gives 132 with the settings and 120 once they are
// removed.
TEST(MeasureSymbolsTest, NewTempoWordsTakeTheirKindsTempoFromTheSettings)
{
    IPropertiesOwner settings;
    settings.CreateHiddenProperties(false);
    settings.AddInt(1057, false, 132); // Allegro
    settings.AddInt(1067, false, 66); // a tempo
    SetSettingsApp(&settings);
    EXPECT_EQ(CTempoSymbolChunk(1, 5).GetSymbolValue(), 132);
    EXPECT_EQ(CTempoSymbolChunk(2, CTempoSymbolChunk::KIND_A_TEMPO).GetSymbolValue(), 66);
    EXPECT_EQ(CTempoSymbolChunk(3, CTempoSymbolChunk::KIND_LENTO).GetSymbolValue(), 60)
        << "a kind the settings lack keeps its default";
    SetSettingsApp(nullptr);
    EXPECT_EQ(CTempoSymbolChunk(4, 5).GetSymbolValue(), 120) << "without settings, the built-in tempo";
}

// The tempo is the beats per minute times the length of the beat in quarters. A dotted quarter at
// 60 gives 60 * 1.5 = 90, and SetTempo divides back: 120 / 1.5 = 80. A double-dotted half lasts
// 3.5 quarters, so 40 gives 140. Note value and dots are kept; only the beats change.
TEST(MeasureSymbolsTest, TempoMarksAndWordsGiveQuarterNotesPerMinute)
{
    struct Case
    {
        const char* what;
        int nNoteValue;
        int nDots;
        int nBpm;
        int nTempo;
        int nSetTo; // SetTempo
        int nBpmAfter;
    };
    const Case cases[] = {
        { "dotted quarter", 4, 1, 60, 90, 120, 80 },
        { "half", 3, 0, 60, 120, 60, 30 },
        { "eighth", 5, 0, 120, 60, 60, 120 },
        { "double-dotted half", 3, 2, 40, 140, 140, 40 },
        { "value 0 counts as a quarter", 0, 0, 70, 70, 80, 80 },
        { "no beats: the tempo is still 1", 4, 0, 0, 1, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempoMarkChunk mark(1);
        mark.SetValues(c.nNoteValue, c.nDots, c.nBpm, true);
        EXPECT_EQ(mark.GetTempo(), c.nTempo);
        EXPECT_TRUE(mark.SetTempo(nullptr, c.nSetTo));
        EXPECT_EQ(mark.GetBpm(), c.nBpmAfter);
        EXPECT_EQ(mark.GetNoteValue(), c.nNoteValue);
        int nNoteValue = -1;
        int nDots = -1;
        int nBpm = -1;
        mark.GetValues(nNoteValue, nDots, nBpm);
        EXPECT_EQ(std::vector<int>({ nNoteValue, nDots, nBpm }),
            std::vector<int>({ c.nNoteValue, c.nDots, c.nBpmAfter }));
    }
    // Each higher note value halves the length: from 0x20000 for value 1, five halvings lead to
    // 0x1000 for value 6. A quarter, value 4, is therefore 0x4000.
    EXPECT_EQ(NoteValueLength(1, 0), 0x20000);
    EXPECT_EQ(NoteValueLength(6, 0), 0x1000);

    CEditContext f;
    auto* pWord
        = CTempoSymbolChunk::Insert(nullptr, f.Measure(0, 0, 1), 12, 3000, f.transaction.NewObjectId());
    ASSERT_NE(pWord, nullptr);
    EXPECT_EQ(pWord->GetKind(), CTempoSymbolChunk::KIND_A_TEMPO) << "kinds past the list are a tempo";
    EXPECT_EQ(pWord->GetToolId(0), 16562);
    // The stored 0 means that the word has no tempo of its own. GetTempo then asks the score, so
    // the answer moves from the old default to 100 as soon as the default changes, without
    // touching the word.
    EXPECT_EQ(pWord->GetSymbolValue(), 0);
    EXPECT_EQ(pWord->GetTempo(), f.Score().GetDefaultQuarterTempo());
    f.Score().SetDefaultTempo(4, 0, 100);
    EXPECT_EQ(pWord->GetTempo(), 100) << "it follows the score's default";
    CTempoSymbolChunk lento(2, 0);
    EXPECT_EQ(lento.GetKind(), CTempoSymbolChunk::KIND_LENTO);
    EXPECT_EQ(lento.GetTempo(), 60);
    EXPECT_EQ(lento.GetWidth(), 5);
}

// The box of a tempo mark starts half a unit before its place and ends eight units after it, six
// staff steps high. Being shown is separate from existing: with the shown value false, the mark
// stays in the measure but adds no drawn object, so nothing of it can be hit.
TEST(MeasureSymbolsTest, ATempoMarkIsPlacedOnlyWhenShownAndEachTempoSymbolTakesItsTools)
{
    CDrawnObjectPool pool;
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(nullptr, pMeasure, 8192, f.transaction.NewObjectId());
    ASSERT_NE(pMark, nullptr);
    EXPECT_EQ(pMark->GetToolId(0), 16528);
    EXPECT_EQ(pMark->GetPitch(), 0x8800C00);
    constexpr int kUnit = 160;
    std::vector<int> indices;
    pMark->BuildDrawnObject(pool, 300, kUnit, indices, 0);
    ASSERT_EQ(indices.size(), 1u);
    const CDrawnObject* pObject = pool.Get(indices[0]);
    // The place within the bar is turned into x by the measure, counted from the bar's left edge
    // at 300, so the check does not depend on the bar's width.
    const int x = pMeasure->GetXOfPosition(8192, 300);
    EXPECT_EQ(pObject->GetLeft(), x - kUnit / 2);
    EXPECT_EQ(pObject->GetRight(), x + 8 * kUnit);
    EXPECT_EQ(pObject->GetTop(), 0x8800C00);
    EXPECT_EQ(pObject->GetBottom(), 0x8800C00 + 1536);
    pMark->SetValues(4, 0, 100, false);
    // The list is emptied first because the call appends; the earlier index would otherwise hide
    // that nothing was added.
    indices.clear();
    pMark->BuildDrawnObject(pool, 300, kUnit, indices, 0);
    EXPECT_TRUE(indices.empty()) << "a mark that is not shown has no place";

    const CTempoSymbolChunk word(2, 3);
    struct Case
    {
        DWORD mode;
        int nTool;
        bool bMark;
        bool bWord;
    };
    // In delete mode 16518, 16525 and 16562 match both symbols, 16526 and 16528 the mark alone,
    // and 16529 neither. Insert mode refuses even the mark's own tool 16528, unless the
    // hidden-view bit is added. Select mode does not look at the tool.
    const Case cases[] = {
        { PALETTE_DELETE, 0, true, true },
        { PALETTE_DELETE, 16518, true, true },
        { PALETTE_DELETE, 16525, true, true },
        { PALETTE_DELETE, 16526, true, false },
        { PALETTE_DELETE, 16528, true, false },
        { PALETTE_DELETE, 16562, true, true },
        { PALETTE_DELETE, 16529, false, false },
        { PALETTE_INSERT, 16528, false, false },
        { PALETTE_SELECT, 16400, true, true },
        { PALETTE_PROPERTIES, 0, true, true },
        { PALETTE_INSERT | PALETTE_HIDDEN_VIEW, 0, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.nTool);
        EXPECT_EQ(pMark->AcceptsTool(c.mode, c.nTool, 0), c.bMark);
        EXPECT_EQ(word.AcceptsTool(c.mode, c.nTool, 0), c.bWord);
    }
    EXPECT_TRUE(word.AcceptsTool(0, 12345, TOOL_FORCE));

    // Deleting the mark is one step under its own name, undone with its values.
    pMark->SetValues(3, 1, 72, true);
    // The id is kept because pMark must not be relied on after the deletion; the restored mark is
    // looked up by its id.
    const DWORD markId = pMark->GetObjectId();
    // No group is opened by the test, so the named undo step comes from Delete itself.
    EXPECT_TRUE(pMark->Delete(&f.transaction));
    EXPECT_EQ(f.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Remove tempo mark"));
    ASSERT_TRUE(f.stack.Undo());
    auto* pBack = dynamic_cast<CTempoMarkChunk*>(pMeasure->FindChunk(markId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetBpm(), 72);
    EXPECT_EQ(pBack->GetNoteValue(), 3);
}

// Each record is written, read back and written again, and the two byte sequences have to match.
// The symbols are given values, texts and flags other than the defaults, so that a field lost in
// reading shows up as a difference.
TEST(MeasureSymbolsTest, SimpleSymbolRecordsReadBackToTheSameBytes)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    auto* pMark = CTempoMarkChunk::Insert(nullptr, pMeasure, 1000, f.transaction.NewObjectId());
    ASSERT_NE(pMark, nullptr);
    pMark->SetValues(3, 1, 66, false);
    pMark->SetHidden(true);
    auto* pWord = CTempoSymbolChunk::Insert(nullptr, pMeasure, 6, 2000, f.transaction.NewObjectId());
    pWord->SetUncommonNameDirect("Allegretto grazioso");
    pWord->SetSymbolValue(104);
    ASSERT_TRUE(
        pMeasure->InsertSimpleChunkDirect(CDynaSymbolChunk::TAG, 7, f.transaction.NewObjectId(), 3000));
    ASSERT_TRUE(
        pMeasure->InsertSimpleChunkDirect(CExpressionChunk::TAG, 0, f.transaction.NewObjectId(), 4000));
    ASSERT_TRUE(pMeasure->InsertSimpleChunkDirect(CBreathChunk::TAG, 0, f.transaction.NewObjectId(), 5000));
    // The direct insertion reports success and not the object, so the dynamics mark and the
    // expression are found again by their type to be given their texts.
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (auto* pDynamics = dynamic_cast<CDynaSymbolChunk*>(pChunk)) {
            pDynamics->SetSymbolValue(95);
            pDynamics->SetUncommonNameDirect("più f");
        } else if (auto* pExpression = dynamic_cast<CExpressionChunk*>(pChunk)) {
            pExpression->SetUncommonNameDirect("espressivo");
        }
    }
    const auto recordBytes = [](CMeasureChunk& chunk) {
        CZAVWriter writer;
        chunk.Write(writer, false);
        return test::WrittenBytes(writer);
    };
    const auto readRecord = [](const std::vector<BYTE>& bytes, int nVersion) {
        CZAVReader reader(CString(), nullptr);
        reader.LoadFromBytes(bytes.data(), int(bytes.size()));
        reader.SetVersion(WORD(nVersion));
        CScoreObjectList objects;
        // These checks are EXPECT and not ASSERT because a fatal assertion can be used only in a
        // function returning void. The caller therefore checks the returned pointer; it is null if
        // nothing was read or the object is no measure symbol.
        EXPECT_TRUE(ReadScoreObjects(objects, reader));
        EXPECT_EQ(objects.size(), 1U);
        return std::unique_ptr<CMeasureChunk>(
            objects.empty() ? nullptr : dynamic_cast<CMeasureChunk*>(objects.front()));
    };
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        SCOPED_TRACE(ScoreTagText(pChunk->GetTag()).toStdString());
        const std::vector<BYTE> bytes = recordBytes(*pChunk);
        std::unique_ptr<CMeasureChunk> pRead = readRecord(bytes, 586);
        ASSERT_NE(pRead, nullptr);
        // Unlinked, the copy names no measure.
        std::vector<BYTE> again = recordBytes(*pRead);
        ASSERT_EQ(again.size(), bytes.size());
        // Bytes 10 to 13 name the measure, which the copy does not have. They are taken over from
        // the first record, so that all the other bytes are still compared exactly.
        std::copy(bytes.begin() + 10, bytes.begin() + 14, again.begin() + 10);
        EXPECT_TRUE(again == bytes);
        if (pChunk == pMark) {
            EXPECT_FALSE(dynamic_cast<CTempoMarkChunk&>(*pRead).IsShown());
            EXPECT_TRUE(pRead->IsHidden());
            // The bytes were saved with the shown value false. Read as version 521 the mark has to
            // come out shown, which proves that the flag was not taken from the record.
            std::unique_ptr<CMeasureChunk> pOld = readRecord(bytes, 521);
            ASSERT_NE(pOld, nullptr);
            EXPECT_TRUE(dynamic_cast<CTempoMarkChunk&>(*pOld).IsShown())
                << "marks from before the shown flag";
        }
    }
}

// The records come from real symbols, so each has its complete layout before the helper works on
// it. There is no expected value here: what matters is that loading gets through.
TEST(MeasureSymbolsTest, TruncatedSymbolRecordsLoadWithoutHarm)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CTempoMarkChunk::Insert(nullptr, pMeasure, 1000, f.transaction.NewObjectId());
    CTempoSymbolChunk::Insert(nullptr, pMeasure, 3, 2000, f.transaction.NewObjectId());
    pMeasure->InsertSimpleChunkDirect(CDynaSymbolChunk::TAG, 7, f.transaction.NewObjectId(), 3000);
    pMeasure->InsertSimpleChunkDirect(CExpressionChunk::TAG, 0, f.transaction.NewObjectId(), 4000);
    // The walk goes over a copy of the list, so it does not depend on the measure's own vector.
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
        CZAVWriter writer;
        pChunk->Write(writer, false);
        test::ReadEveryTruncatedRecord(test::WrittenBytes(writer));
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// Records the painter calls of the measure symbols as text.
class CMeasureSymbolsPainter : public CScorePainter
{
public:
    void DrawBarline(int x, int nKind, bool bLineStart, bool bLineEnd) override
    {
        // Flags are logged as 0 or 1, so "barline 900 1 0 1" reads as x 900, kind 1, not a line
        // start, a line end.
        Log("barline", { x, nKind, bLineStart, bLineEnd });
    }
    void DrawBarNumber(int x, int nNumber) override { Log("number", { x, nNumber }); }
    void DrawBarlineExtras(int x, bool bLineStart, bool bLineEnd, unsigned mask, bool bCloses) override
    {
        // The mask is converted because an unsigned value in a braced list of int would be a
        // narrowing conversion, which does not compile. The bool values are promoted and need no
        // cast.
        Log("extras", { x, bLineStart, bLineEnd, int(mask), bCloses });
    }
    void DrawClefSign(int nKind, int x, int nPosition, bool bSmall) override
    {
        Log("clef", { nKind, x, nPosition, bSmall });
    }
    void DrawClefTuning(int x, int nPosition, const char* pszName) override
    {
        Log(std::string("tuning ") + pszName, { x, nPosition });
    }
    void DrawKeySignature(
        int x, int nKind, int nNaturals, const int* pNaturals, int nCount, const int* pPositions) override
    {
        // Each list is preceded by its length, so the text is unambiguous: "key 20 128 2 32777
        // 32774 2 32776 32773" is x, kind, two naturals and two accidentals. With a count of 0 the
        // pointer beside it is not read.
        std::vector<int> values { x, nKind, nNaturals };
        values.insert(values.end(), pNaturals, pNaturals + nNaturals);
        values.push_back(nCount);
        values.insert(values.end(), pPositions, pPositions + nCount);
        Log("key", values);
    }
    void DrawJump(int x, int nFineY, int nKind) override { Log("jump", { x, nFineY, nKind }); }

    std::vector<std::string> calls;

private:
    void Log(const std::string& what, const std::vector<int>& values)
    {
        std::string line = what;
        for (int n : values)
            line += " " + std::to_string(n);
        calls.push_back(line);
    }
};

// A placement that stands outside any pool and names no chunk. That is enough for Draw, which is
// called on the symbol itself and takes the place, the flags and, where needed, the staff from
// this object.
CDrawnObject MeasureSymbolsPlacement(int x, unsigned nFlags = 0)
{
    CDrawnObject placement;
    placement.Set(nullptr, x, 0, x + 100, 100, x);
    placement.SetFlags(nFlags);
    return placement;
}

// Records which written-symbol operation a dynamics mark or tempo word asks for.
class CWordSymbolsPainter : public CScorePainter
{
public:
    // The colour calls are overridden to do nothing, since the test concerns the kind of symbol
    // drawn and not its colour.
    void PushObjectColor(int, int, unsigned) override { }
    void PopColors(int) override { }
    void DrawDynamicSymbol(int, int, int nKind, const char*) override
    {
        calls.push_back("dynamic " + std::to_string(nKind));
    }
    void DrawDynamicSymbolText(int, int, const char* pszText) override
    {
        calls.push_back(std::string("dynamic text ") + pszText);
    }
    void DrawTempoSymbol(int, int, int nKind, const char*) override
    {
        calls.push_back("tempo " + std::to_string(nKind));
    }
    void DrawTempoSymbolText(int, int, const char* pszText) override
    {
        calls.push_back(std::string("tempo text ") + pszText);
    }
    std::vector<std::string> calls;
};

// A free text replaces the kind's word, also of a kind that has none.
TEST(MeasureSymbolsTest, AFreeTextReplacesTheWordOfADynamicOrTempoSymbol)
{
    CDrawnObject placement = MeasureSymbolsPlacement(500);
    for (const bool bText : { false, true }) {
        // The two painter calls exclude each other: with a text the symbol asks for the text call
        // alone, without one it passes its kind and leaves the word to the painter. Kind 2 has no
        // word of its own, yet its text is drawn like any other.
        CDynaSymbolChunk dynamic(1, 2);
        CTempoSymbolChunk tempo(2, 5);
        if (bText) {
            dynamic.SetUncommonNameDirect(CString("sempre p"));
            tempo.SetUncommonNameDirect(CString("Vivace"));
        }
        CWordSymbolsPainter painter;
        dynamic.Draw(painter, &placement, 0, 0);
        tempo.Draw(painter, &placement, 0, 0);
        EXPECT_EQ(painter.calls,
            bText ? (std::vector<std::string> { "dynamic text sempre p", "tempo text Vivace" })
                  : (std::vector<std::string> { "dynamic 2", "tempo 5" }));
    }
}

// One barline object is drawn in three places around a line break. At the end of the first line it
// shows only its closing half, at the start of the next a plain line with the bar number, and the
// repeat sign itself as kind 4 further right, in the copy flagged 0x40. The closing half depends
// on the kind: 1, 5, 2 or 3 in the order of the table.
TEST(MeasureSymbolsTest, AStartRepeatAtALineBreakClosesOneLineAndOpensTheNext)
{
    CEditContext f;
    CPart& piano = *f.Score().GetPart(0);
    CBarlineChunk* pBreak = f.Manager(0).GetSystem(4)->GetStartBarline();
    // The break code sits on the barline that opens the new line, so the page ends with column 3
    // and column 4 starts the next. The assertions confirm this before the drawing is judged.
    pBreak->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    piano.BreakIntoLines();
    ASSERT_GE(piano.GetPages().size(), 2U);
    CZAVSystem* pFirstLine = piano.GetPages()[0]->GetLine(0);
    CZAVSystem* pNextLine = piano.GetPages()[1]->GetLine(0);
    ASSERT_EQ(pFirstLine->GetLastBar(), f.Manager(0).GetSystem(3));
    ASSERT_EQ(pNextLine->GetFirstBar(), f.Manager(0).GetSystem(4));
    pBreak->SetBarNumber(5);
    struct Case
    {
        int nKind;
        const char* lineEnd;
    };
    const Case cases[] = {
        { CBarlineChunk::KIND_START_REPEAT, "barline 900 1 0 1" },
        { CBarlineChunk::KIND_END_START_REPEAT, "barline 900 5 0 1" },
        { CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE, "barline 900 2 0 1" },
        { CBarlineChunk::KIND_START_REPEAT_AFTER_FINAL, "barline 900 3 0 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKind);
        pBreak->SetKind(c.nKind);
        // The ending numbers are cleared so that the mask and closing values in the extras calls
        // are 0 in each case.
        pBreak->SetEndingNumbers(0);
        CDrawnObject end = MeasureSymbolsPlacement(900);
        // The staff of the placement is what tells the barline its line: the same barline ends the
        // line of one staff and begins the line of the other.
        end.SetStaff(pFirstLine->GetFirstStaff());
        CDrawnObject start = MeasureSymbolsPlacement(10);
        start.SetStaff(pNextLine->GetFirstStaff());
        CDrawnObject copy = MeasureSymbolsPlacement(40, 0x40);
        copy.SetStaff(pNextLine->GetFirstStaff());
        CMeasureSymbolsPainter painter;
        pBreak->Draw(painter, &end, 0, 0);
        pBreak->Draw(painter, &start, 0, 0);
        pBreak->Draw(painter, &copy, 0, 0);
        // The number 5 appears once, with the placement at the line start. Drawn at the line end
        // or with the flagged copy as well, it would show up several times for one bar.
        EXPECT_EQ(painter.calls,
            std::vector<std::string>({ c.lineEnd, "extras 900 0 1 0 0", "barline 10 1 1 0", "number 10 5",
                "extras 10 1 0 0 0", "barline 40 4 0 0", "extras 40 0 0 0 0" }));
    }
    // Only the first staff of a line draws the barline.
    CDrawnObject lower = MeasureSymbolsPlacement(900);
    lower.SetStaff(pFirstLine->GetStaff(1));
    CMeasureSymbolsPainter painter;
    pBreak->Draw(painter, &lower, 0, 0);
    EXPECT_TRUE(painter.calls.empty());
    // The last argument set to 1 lifts the limit to the first staff, so the very placement that
    // drew nothing before now draws.
    pBreak->Draw(painter, &lower, 0, 1);
    EXPECT_FALSE(painter.calls.empty()) << "unless every staff is asked for";
}

// Property 8243 chooses where numbers appear: 0 nowhere, 1 at line starts, 2 at every bar.
// Property 8241 decides separately whether the opening barline gets one. An ending that starts at
// the barline suppresses the number, even when every bar is numbered.
TEST(MeasureSymbolsTest, BarNumbersFollowTheDocumentsNumbering)
{
    struct Case
    {
        const char* what;
        int nNumberFirst; // 8241
        int nAppearance; // 8243
        bool bOpening; // the part's opening barline (no column before)
        bool bLineStart;
        DWORD endings;
        bool bDrawn;
    };
    const Case cases[] = {
        { "every measure, mid-line", 1, 2, false, false, 0, true },
        { "none", 1, 0, false, false, 0, false },
        { "line starts only, mid-line", 1, 1, false, false, 0, false },
        { "line starts only, at a line start", 1, 1, false, true, 0, true },
        { "the first measure numbered", 1, 2, true, true, 0, true },
        { "the first measure not numbered", 0, 2, true, true, 0, false },
        { "an ending starts here", 1, 2, false, false, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEditContext f;
        f.document.SetPropertyInt(8241, c.nNumberFirst);
        f.document.SetPropertyInt(8243, c.nAppearance);
        CPart& piano = *f.Score().GetPart(0);
        piano.BreakIntoLines(true);
        CZAVSystem* pLine = piano.GetPages()[0]->GetLine(0);
        // The line-start case leaves the pointer null as a marker: its barline begins a line only
        // after a break has been set and the part laid out again, which the next block does.
        CBarlineChunk* pBarline = c.bOpening ? f.Manager(0).GetFirstSystem()->GetStartBarline()
            : c.bLineStart                   ? nullptr
                                             : f.Manager(0).GetSystem(2)->GetStartBarline();
        if (!pBarline) {
            // A line that starts at the third bar.
            f.Manager(0).GetSystem(2)->GetStartBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
            piano.BreakIntoLines();
            // The second layout replaces the first, so the line is fetched again instead of
            // keeping the pointer from before.
            pLine = piano.GetPages()[1]->GetLine(0);
            pBarline = f.Manager(0).GetSystem(2)->GetStartBarline();
        }
        // The number is set after the layout and is the same in each case, so the search below can
        // look for one fixed text, "number 300 7".
        pBarline->SetBarNumber(7);
        pBarline->SetEndingNumbers(c.endings);
        CDrawnObject placement = MeasureSymbolsPlacement(300);
        placement.SetStaff(pLine->GetFirstStaff());
        CMeasureSymbolsPainter painter;
        pBarline->Draw(painter, &placement, 0, 0);
        // The other calls, such as the barline and its extras, are left out of the comparison,
        // since they differ between the cases.
        const bool bNumbered
            = std::find(painter.calls.begin(), painter.calls.end(), "number 300 7") != painter.calls.end();
        EXPECT_EQ(bNumbered, c.bDrawn);
    }
}

// Small size needs both a place inside the bar and a placement without the full-glyph flag. A clef
// at position 0 is drawn large even without the flag, and the change at 16384 becomes large when
// it is carried over to open the next line.
TEST(MeasureSymbolsTest, AClefIsSmallOnlyAsAChangeInsideTheLine)
{
    const struct
    {
        int nPosition;
        unsigned nFlags;
        bool bSmall;
    } cases[] = {
        { 0, 0, false },
        { 0, CDrawnObject::FLAG_FULL_GLYPHS, false },
        { 16384, 0, true },
        // A change late in the last bar of a line is the next line's start clef.
        { 16384, CDrawnObject::FLAG_FULL_GLYPHS | CDrawnObject::FLAG_CARRIED_CLEF, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nPosition);
        CMeasure measure(1);
        auto* pClef = new CClefChunk(2, CClefChunk::KIND_BASS);
        pClef->SetPositionDirect(c.nPosition);
        measure.AddChunk(pClef);
        CDrawnObject placement = MeasureSymbolsPlacement(50, c.nFlags);
        CMeasureSymbolsPainter painter;
        pClef->Draw(painter, &placement, 0, 0);
        // The bass sign is drawn at 32774, six steps above the bottom line: the F line, four steps
        // below this clef's middle C at 32778.
        EXPECT_EQ(painter.calls,
            std::vector<std::string>({ std::string("clef 2 50 32774 ") + (c.bSmall ? "1" : "0") }));
    }
}

// Without pitches the clef is drawn as the sign of kind 11. Once a tuning exists, that sign is
// replaced by one name for each staff line, two steps apart from the bottom line up.
TEST(MeasureSymbolsTest, ATablatureClefWithATuningWritesItsStringNames)
{
    CMeasure measure(1);
    // The number of names follows the staff's lines, not the length of the tuning: four lines give
    // four names.
    measure.SetLineCount(4);
    auto* pClef = new CClefChunk(2, CClefChunk::KIND_TABLATURE);
    measure.AddChunk(pClef);
    CDrawnObject placement = MeasureSymbolsPlacement(50);
    CMeasureSymbolsPainter painter;
    pClef->Draw(painter, &placement, 0, 0);
    EXPECT_EQ(painter.calls, std::vector<std::string>({ "clef 11 50 32774 0" }))
        << "no tuning: the TAB glyph";
    // One pitch is given for four strings. 43 mod 12 = 7 names the lowest line G; the strings
    // beyond the list still get names, A, D and G, instead of being left out.
    pClef->SetStringPitches({ 43 });
    painter.calls.clear();
    pClef->Draw(painter, &placement, 0, 0);
    EXPECT_EQ(painter.calls,
        std::vector<std::string>(
            { "tuning G 50 32768", "tuning A 50 32770", "tuning D 50 32772", "tuning G 50 32774" }));
    // The octave does not matter: 61 mod 12 = 1 is C# and 70 mod 12 = 10 is A#. Black keys are
    // named as sharps.
    EXPECT_STREQ(CClefChunk::PitchClassName(61), "C#");
    EXPECT_STREQ(CClefChunk::PitchClassName(70), "A#");
}

// Naturals take their places from the previous key's row and the new accidentals from their own.
// Going from 4 sharps to 2, the naturals stand at 32777 and 32774, the third and fourth sharp, and
// the sharps at 32776 and 32773. After 3 flats they stand in the flat row instead.
TEST(MeasureSymbolsTest, AKeyChangeDrawsItsNaturalsAtThePreviousKeysPlaces)
{
    struct Case
    {
        const char* what;
        int nPrevCount;
        int nPrevKind;
        unsigned nFlags;
        const char* call;
    };
    const int sharps = CKeySignatureChunk::KIND_SHARPS;
    const Case cases[] = {
        { "4 sharps to 2", 4, sharps, 0, "key 20 128 2 32777 32774 2 32776 32773" },
        { "3 flats to 2 sharps", 3, CKeySignatureChunk::KIND_FLATS, 0,
            "key 20 128 3 32772 32775 32771 2 32776 32773" },
        { "at a line start", 4, sharps, 1, "key 20 128 0 2 32776 32773" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEditContext f;
        f.Measure(0, 0, 0)->GetKeySignature()->Set(c.nPrevCount, c.nPrevKind, false);
        f.transaction.BeginGroup(1);
        const DWORD id = f.transaction.NewObjectId();
        // The key is inserted first and changed second, because the change needs the measure's own
        // key as its target and not the inherited one.
        ASSERT_TRUE(f.transaction.Execute(std::make_unique<COpKeySignatureIns>(f.Measure(0, 0, 3), id)));
        CKeySignatureChunk* pKey = f.Measure(0, 0, 3)->GetKeySignature();
        ASSERT_TRUE(f.transaction.Execute(std::make_unique<COpKeySignatureChg>(pKey, 2, sharps, false)));
        f.transaction.EndGroup();
        CDrawnObject placement = MeasureSymbolsPlacement(20, c.nFlags);
        CMeasureSymbolsPainter painter;
        pKey->Draw(painter, &placement, 0, 0);
        EXPECT_EQ(painter.calls, std::vector<std::string>({ c.call }));
    }
    // Under a percussion clef nothing is drawn.
    CMeasure measure(1);
    measure.AddChunk(new CClefChunk(2, CClefChunk::KIND_PERCUSSION));
    CKeySignatureChunk key(3);
    key.Set(2, CKeySignatureChunk::KIND_SHARPS, false);
    key.AddUserDirect(&measure);
    // The key asks its measure which clef is in force, so the clefs have to be derived after the
    // clef was added and before the key is drawn.
    measure.DeriveClefs(nullptr);
    CDrawnObject placement = MeasureSymbolsPlacement(20);
    CMeasureSymbolsPainter painter;
    key.Draw(painter, &placement, 0, 0);
    EXPECT_TRUE(painter.calls.empty());
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// The first byte says whether the syllable is empty: an empty one is the single byte 1. A full one
// is 0, the verse, the separator and then the text as a string record. The bytes between separator
// and text belong to the string's own header and are not checked.
TEST(MeasureSymbolsTest, ALyricSyllableWritesItsVerseSeparatorAndText)
{
    CZAVWriter empty;
    CLyric().Write(empty);
    EXPECT_EQ(test::WrittenBytes(empty), std::vector<BYTE>({ 1 }));

    CLyric lo;
    lo.Set(2, '-', "lo");
    CZAVWriter writer;
    lo.Write(writer);
    const std::vector<BYTE> bytes = test::WrittenBytes(writer);
    // The size is checked as a fatal assertion because the iterator arithmetic below would leave
    // the vector if the record were too short.
    ASSERT_GT(bytes.size(), 5U);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 3), std::vector<BYTE>({ 0, 2, 0x2D }));
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 2, bytes.end()), std::vector<BYTE>({ 'l', 'o' }));
}

// Set decides emptiness from the text alone: the empty text leaves the syllable empty although a
// verse and a separator were given. It also drops the measured width, 99 here, since that belonged
// to the earlier text.
TEST(MeasureSymbolsTest, ASyllableIsEmptyExactlyWhenItsTextIs)
{
    const CLyric none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetSeparator(), ' ');
    for (const char* pszText : { "", "la" }) {
        SCOPED_TRACE(pszText);
        CLyric lyric;
        lyric.SetWidth(99);
        lyric.Set(1, '-', pszText);
        EXPECT_EQ(lyric.IsEmpty(), !*pszText);
        EXPECT_EQ(lyric.GetWidth(), 0);
    }

    // A stored full syllable without text stays full, so that it is written back byte for byte.
    CZAVWriter stored;
    // The record is built by hand, because Set cannot produce this state: the leading 0 says full,
    // followed by verse 2, a hyphen and a text of no length.
    stored.Write(0, 1);
    stored.Write(2, 1);
    stored.Write('-', 1);
    stored.WriteCString(CString(), ZAV_ENCODING_NATIVE);
    CZAVReader reader(stored, nullptr);
    CLyric read;
    ASSERT_TRUE(read.Read(reader));
    // Reading keeps the stored flag and does not derive it from the text as Set does. Otherwise
    // the syllable would be written back as the single byte 1 and the record would change.
    EXPECT_FALSE(read.IsEmpty());
    CZAVWriter again;
    read.Write(again);
    EXPECT_EQ(test::WrittenBytes(again), test::WrittenBytes(stored));
}

// Joining keeps the first syllable's verse and takes over the second one's separator, since that
// now follows the joined text: "lo" with a hyphen in verse 1 and "ve" with a space in verse 3
// become "love" with a space in verse 1. An empty first takes everything from the second, and
// false is returned only when both are empty.
TEST(MeasureSymbolsTest, AppendingJoinsAFollowingSyllable)
{
    // For an empty text Set is not called, so the syllable stays as constructed, with a space as
    // separator; the other arguments have no effect then.
    const auto syllable = [](const char* pszText, int nSeparator, int nLine) {
        CLyric lyric;
        if (*pszText)
            lyric.Set(nLine, nSeparator, pszText);
        return lyric;
    };
    struct Case
    {
        const char* what;
        CLyric first;
        CLyric second;
        bool bResult;
        CLyric expected;
    };
    const Case cases[] = {
        { "two syllables", syllable("lo", '-', 1), syllable("ve", ' ', 3), true, syllable("love", ' ', 1) },
        { "onto an empty one", syllable("", ' ', 0), syllable("ve", '_', 3), true, syllable("ve", '_', 3) },
        { "an empty one", syllable("lo", '-', 1), syllable("", ' ', 0), true, syllable("lo", '-', 1) },
        { "two empty ones", syllable("", ' ', 0), syllable("", ' ', 0), false, syllable("", ' ', 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLyric joined = c.first;
        EXPECT_EQ(joined.Append(c.second), c.bResult);
        EXPECT_EQ(joined, c.expected);
        // The text is compared by itself as well, so the check does not rest on what the equality
        // operator takes into account.
        EXPECT_EQ(joined.GetText(), c.expected.GetText());
    }
}

// The width is the painter's: the lyric style at full scale, whatever font the context holds.
TEST(MeasureSymbolsTest, ASyllableIsMeasuredInTheLyricStyleAndALoneExtenderOrHyphenTakesNoWidth)
{
    // The image is declared before the context because it is the surface the painter works on and
    // has to outlive it.
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    CDC dc(nullptr, new QPainter(&image));
    CETextStyleMgr styles;
    const auto widthOf = [&](const char* pszText) {
        CLyric lyric;
        lyric.Set(0, ' ', pszText);
        // A wrong width is set first, so the 0 expected for a lone "_" or "-" shows that
        // UpdateWidth really wrote it.
        lyric.SetWidth(99);
        lyric.UpdateWidth(dc, styles);
        return lyric.GetWidth();
    };
    EXPECT_EQ(widthOf("_"), 0);
    EXPECT_EQ(widthOf("-"), 0);
    const int nNormal = widthOf("lalala");
    EXPECT_GT(nNormal, 0);
    // The style is a copy, so the change takes effect only through SetAt. Three times the height
    // is expected to give more than twice the width and not exactly three times, as glyph widths
    // are rounded.
    tagETextStyle large = styles.GetAt(CETextStyleMgr::STYLE_LYRIC);
    large.lf.lfHeight *= 3;
    styles.SetAt(CETextStyleMgr::STYLE_LYRIC, large);
    EXPECT_GT(widthOf("lalala"), 2 * nNormal);
}

// A key's table marks its altered steps in every octave, +1 for sharps and -1 for flats, and
// leaves the other entries as the caller filled them.
TEST(MeasureSymbolsTest, AKeysAccidentalTableMarksItsStepsInEveryOctave)
{
    const struct
    {
        const char* what;
        int nCount;
        int nKind;
        // The steps are listed in the order of the key: three flats are B, E and A, or 6, 2 and 5,
        // and two sharps are F and C, or 3 and 0.
        std::vector<int> steps; // C = 0 .. B = 6
        int nMark;
    } cases[] = {
        { "three flats", 3, CKeySignatureChunk::KIND_FLATS, { 6, 2, 5 }, -1 },
        { "two sharps", 2, CKeySignatureChunk::KIND_SHARPS, { 3, 0 }, 1 },
        { "no accidentals", 0, CKeySignatureChunk::KIND_SHARPS, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKeySignatureChunk key(1);
        key.Set(c.nCount, c.nKind, true);
        CAccidentalState table;
        // The filler 7 is neither mark nor 0, so an entry that was overwritten with 0 can be told
        // from one that was left alone.
        table.fill(7);
        key.GetAccidentalTable(table);
        for (int nOctave = 0; nOctave < 11; ++nOctave) {
            for (int nStep = 0; nStep < 7; ++nStep) {
                const bool bAltered = std::find(c.steps.begin(), c.steps.end(), nStep) != c.steps.end();
                // The index is octave * 7 + step, 77 entries over eleven octaves. With two sharps
                // the F of octave 5 is entry 5 * 7 + 3 = 38 and has to hold 1, while entry 39, the
                // G above it, still holds 7.
                EXPECT_EQ(table[std::size_t(nOctave * 7 + nStep)], bAltered ? c.nMark : 7)
                    << nOctave << " " << nStep;
            }
        }
    }
}

} // namespace
} // namespace qm
