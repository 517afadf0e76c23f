// Chords, note heads and rests: head arrangement, stem geometry, pitch from clef, key and
// accidentals, velocities, records by format version, and damaged records.
#include "editing/edittransaction.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace qm {
namespace {

using test::CByteBuilder;

// Own-staff codes: 0x88000 is the bottom line of a treble staff (E4).
constexpr int kC4 = 0x87FFE;
// Codes count staff steps, not semitones: D4 is 0x88000 - 1, the space just under the bottom line,
// and C4 one step lower. The geometry tests multiply a code by 256 to get a layout height, so one
// step is 256 units.
constexpr int kD4 = 0x87FFF;
constexpr int kE4 = 0x88000;
constexpr int kF4 = 0x88001;

// Stands for the dynamic marking in force. The tests create it on the stack after the bench and
// set the event's context back to null before leaving, because the level is destroyed before the
// bench and its event.
class CFixedLevel : public IDynamicContext
{
public:
    explicit CFixedLevel(int nLevel)
        : m_nLevel(nLevel)
    {
    }
    int GetDynamicLevel() const override { return m_nLevel; }

private:
    int m_nLevel;
};

// A measure with vertical events of stems and rests, in a treble context unless told otherwise.
class CChordBench
{
public:
    CChordBench()
        : measure(1)
    {
    }
    // Hands the new event to the measure and returns a plain pointer for the test to use; the
    // bench never deletes it. In the tool and velocity tests grace kind 1 is an acciaccatura and 2
    // an appoggiatura; 0 is an ordinary event.
    CVerticalEventChunk* AddEvent(int nPosition, int nGraceKind = 0)
    {
        auto* pEvent = new CVerticalEventChunk(m_nextId++);
        pEvent->SetPositionDirect(nPosition);
        pEvent->SetGraceKind(nGraceKind);
        measure.AddChunk(pEvent);
        return pEvent;
    }
    // Builds a chord in a fixed order: voice, attachment to the event, notes, then the context of
    // the whole measure, from which the notes take their pitch. The duration codes used here are 2
    // for a whole, 3 for a half, 4 for a quarter and 5 for an eighth.
    CStemChunk* AddStem(
        CVerticalEventChunk* pEvent, int nCode, const std::vector<int>& codes, int nVoice = -1)
    {
        auto* pStem = new CStemChunk(m_nextId++, nCode, 0);
        pStem->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        // Notes are created in the order the caller lists them, without sorting, so that a test
        // can check how the chord orders them itself.
        for (int nNoteCode : codes)
            pStem->CreateNote(m_nextId++)->SetParam(CNoteChunk::PARAM_CODE, nNoteCode);
        // Runs again for each added stem, so an accidental set on an earlier chord after its own
        // AddStem is taken into account when the next chord is added.
        measure.ApplyContext();
        return pStem;
    }
    // Unlike AddStem this does not apply the context, since a rest has no notes whose pitch
    // depends on clef or key. With the default voice of -1, the first rest of an event ends up in
    // voice 0, which the fermata test relies on.
    CRestChunk* AddRest(CVerticalEventChunk* pEvent, int nCode, int nVoice = -1)
    {
        auto* pRest = new CRestChunk(m_nextId++, nCode, 0);
        pRest->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pRest->AttachToVerticalEvent(pEvent));
        return pRest;
    }
    // A key signature written in this measure, which owns it as its only user.
    void SetKey(int nCount, int nKind)
    {
        auto* pKey = new CKeySignatureChunk(m_nextId++);
        pKey->Set(nCount, nKind, false);
        pKey->AddMeasure(&measure);
        measure.ApplyContext();
    }
    // Derives the clefs but does not apply the context to notes. Add the clef before the stems, as
    // the tests do, so that the ApplyContext call in AddStem sees it.
    CClefChunk* AddClef(int nKind)
    {
        auto* pClef = new CClefChunk(m_nextId++, nKind);
        measure.AddChunk(pClef);
        measure.DeriveClefs(nullptr);
        return pClef;
    }

    CMeasure measure;
    // One counter serves events, stems, notes, rests, keys and clefs, so no two chunks created
    // through the bench share an id.
    DWORD m_nextId = 100;
};

// Copies the side of each head into a plain vector in the order of the chord's notes, lowest
// first, so one comparison covers the whole arrangement and a failure prints both lists.
std::vector<int> Sides(const CStemChunk& stem)
{
    std::vector<int> sides;
    for (const CNoteChunk* pNote : stem.GetNotes())
        sides.push_back(pNote->GetSide());
    return sides;
}

// --- Head arrangement and stem geometry ---------------------------------------------------------

struct TArrangeCase
{
    // Also becomes the last part of the test's name through the generator at the instantiation, so
    // GoogleTest needs it to be unique in its table and made of letters and digits.
    const char* pszName;
    // Stem height in layout units: above zero the stem points up, at zero or below it points down.
    int nHeight;
    // In creation order, which need not be ascending, while the expected sides are listed from the
    // lowest note up.
    std::vector<int> codes;
    std::vector<int> sides; // ascending codes; 1 left of the stem, 0 right
    // True as soon as one head has left its normal side, which is left for an upward stem and
    // right for a downward one.
    bool bDisplaced;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages.
// Without it a struct like this is printed as raw bytes. The other parameter types have the same
// helper for the same reason.
void PrintTo(const TArrangeCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class ChordArrangementTest : public ::testing::TestWithParam<TArrangeCase>
{
};

// The note farthest from the tip takes the normal side, and each note a second away from its
// neighbour takes the opposite side of that neighbour. For C D E with the stem up, C starts on the
// left (1), D goes right (0) and E returns left (1). With the stem down the walk starts at E on
// the right, giving 0, 1, 0 from the bottom.
TEST_P(ChordArrangementTest, SecondsAlternateFromTheEndOppositeTheTip)
{
    const TArrangeCase& c = GetParam();
    CChordBench bench;
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(8000), 4, c.codes);
    // Changes the direction after the notes exist. The sides are read straight afterwards with no
    // separate call to arrange them, so the new height alone has to be enough to update them.
    pStem->SetStemHeight(c.nHeight);
    EXPECT_EQ(Sides(*pStem), c.sides);
    EXPECT_EQ(pStem->IsDisplaced(), c.bDisplaced);
}

// The C D E rows differ in height alone and show that the sign decides the starting end, with zero
// treated as down. C and E are two steps apart, so neither has to move and the chord is not
// displaced. The last row gives the notes unsorted and expects the same sides as the first.
const TArrangeCase kArrangeCases[] = {
    { "CdeStemUpIsLeftRightLeft", 1792, { kC4, kD4, kE4 }, { 1, 0, 1 }, true },
    { "CdeStemDownIsRightLeftRight", -1792, { kC4, kD4, kE4 }, { 0, 1, 0 }, true },
    { "HeightZeroPointsDown", 0, { kC4, kD4, kE4 }, { 0, 1, 0 }, true },
    { "ThirdStaysOnTheNormalSide", 1792, { kC4, kE4 }, { 1, 1 }, false },
    { "FourSecondsUp", 1792, { kC4, kD4, kE4, kF4 }, { 1, 0, 1, 0 }, true },
    { "NotesArriveOutOfOrder", 1792, { kE4, kC4, kD4 }, { 1, 0, 1 }, true },
};

// A TEST_P body runs only for the tables instantiated here. The lambda replaces GoogleTest's
// numeric suffix by the case name, so a failing row can be told from the test list and run alone
// with a filter.
INSTANTIATE_TEST_SUITE_P(Chords, ChordArrangementTest, ::testing::ValuesIn(kArrangeCases),
    [](const ::testing::TestParamInfo<TArrangeCase>& info) { return std::string(info.param.pszName); });

// Checks a quarter in both directions, a whole note and an eighth. Heights grow upwards, so the
// top is the larger number, and the stem extends the chord at one end only, leaving the other at
// the centre of the outer note.
TEST(StemGeometryTest, DirectionTipAndExtents)
{
    CChordBench bench;
    CStemChunk* pUp = bench.AddStem(bench.AddEvent(4000), 4, { kC4, kE4 });
    EXPECT_FALSE(pUp->IsStemDown());
    // The new quarter has a stem of 1792 units, which is 7 steps of 256. It is added to the
    // highest note, E4, while the bottom stays at C4.
    EXPECT_EQ(pUp->GetTop(), kE4 * 256 + 1792);
    EXPECT_EQ(pUp->GetBottom(), kC4 * 256);
    EXPECT_EQ(pUp->GetStemTipY(), kE4 * 256 + 1792);

    // Flipping the sign moves the tip to the other end: it is now measured from the lowest note,
    // C4, downwards, and the top falls back to E4 without any stem length.
    pUp->SetStemHeight(-1792);
    EXPECT_TRUE(pUp->IsStemDown());
    EXPECT_EQ(pUp->GetTop(), kE4 * 256);
    EXPECT_EQ(pUp->GetBottom(), kC4 * 256 - 1792);
    EXPECT_EQ(pUp->GetStemTipY(), kC4 * 256 - 1792);

    // A whole note has no stem: it points "down" and spans its outer notes.
    CStemChunk* pWhole = bench.AddStem(bench.AddEvent(16000), 2, { kC4, kE4 });
    EXPECT_EQ(pWhole->GetStemLength(), 0);
    EXPECT_TRUE(pWhole->IsStemDown());
    EXPECT_EQ(pWhole->GetTop(), kE4 * 256);
    EXPECT_EQ(pWhole->GetBottom(), kC4 * 256);

    // An eighth's flag runs six steps back from the tip.
    CStemChunk* pEighth = bench.AddStem(bench.AddEvent(24000), 5, { kE4 });
    EXPECT_EQ(pEighth->GetFlagEnd(), pEighth->GetTop());
    // Six steps of 256 units make 1536. The flag end equals the top because this stem points up,
    // so the tip is the upper end of the chord.
    EXPECT_EQ(pEighth->GetFlagStart(), pEighth->GetTop() - 1536);
}

// The outer notes of a chord and a rest's base pitch as staff position codes (the second pair
// only for chords); the highlight cleared on the chord and every note; each note's MIDI pitch
// cached and collected in the chord's order.
TEST(StemGeometryTest, OuterPitchesHighlightsAndCachedMidiPitchesOfAChordAndARest)
{
    CChordBench bench;
    // Both are held as the common base type so that the table below asks a chord and a rest the
    // same questions. The codes are passed unsorted to show that the highest and lowest note are
    // found by code rather than by position in the list.
    CDurationChunk* pChord = bench.AddStem(bench.AddEvent(4000), 4, { kC4, kF4, kD4 });
    CDurationChunk* pRest = bench.AddRest(bench.AddEvent(8000), 4);
    struct Case
    {
        const char* what;
        CDurationChunk* pChunk;
        int nHighest;
        int nLowest;
        int nHighest2;
        int nLowest2;
    };
    // A rest answers both ends of the first pair with its base, 0x88004, four steps above the
    // bottom line and so the middle line. Its second pair stays 0, because that pair belongs to
    // chords.
    for (const Case& c :
        { Case { "chord", pChord, kF4, kC4, kF4, kC4 }, Case { "rest", pRest, 0x88004, 0x88004, 0, 0 } }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pChunk->GetHighestPitch(), c.nHighest);
        EXPECT_EQ(c.pChunk->GetLowestPitch(), c.nLowest);
        EXPECT_EQ(c.pChunk->GetHighestPitch2(), c.nHighest2);
        EXPECT_EQ(c.pChunk->GetLowestPitch2(), c.nLowest2);
        EXPECT_FALSE(c.pChunk->IsFirstOfLongTremolo());
    }
    CStemChunk* pStem = pChord->AsStem();
    // The halves are integer division: 0x88001 + 0x87FFE = 0x10FFFF, and half of that drops the
    // remainder to give 0x87FFF, which is D4.
    EXPECT_EQ(pStem->GetMiddlePitch(), (kF4 + kC4) / 2);

    // A note shows its stem's highlight, and its event's through the stem; its own stays its own.
    CNoteChunk* pFirst = pStem->GetNotes().front();
    pChord->GetVerticalEvent()->Highlight();
    for (const CNoteChunk* pNote : pStem->GetNotes())
        EXPECT_TRUE(pNote->IsHighlighted());
    pChord->GetVerticalEvent()->Unhighlight();
    // The event's mark is taken off first, otherwise every note would still show it through the
    // stem. With the first note marked alone, the stem and the last note must both stay unmarked.
    pFirst->Highlight();
    EXPECT_FALSE(pStem->IsHighlighted()) << "a note's mark does not reach its stem";
    EXPECT_FALSE(pStem->GetNotes().back()->IsHighlighted());
    // Marks the stem and each note separately, so that the deep clear has two levels to undo. A
    // note left with its own mark would still read as highlighted after the stem's was gone.
    pStem->Highlight();
    for (CNoteChunk* pNote : pStem->GetNotes())
        pNote->Highlight();
    pStem->ClearFlagBDeep();
    EXPECT_FALSE(pStem->IsHighlighted());
    for (const CNoteChunk* pNote : pStem->GetNotes())
        EXPECT_FALSE(pNote->IsHighlighted());

    // Treble C4 D4 F4 are MIDI 60, 62, 65; a rest has no notes to collect.
    pStem->CacheNoteMidiPitches();
    std::vector<int> pitches;
    pStem->CollectNoteMidiPitches(pitches);
    // Appends to the same vector as the chord, so a single value added by the rest would make the
    // comparison below fail.
    pRest->CollectNoteMidiPitches(pitches);
    EXPECT_EQ(pitches, (std::vector<int> { 60, 62, 65 }));
    std::vector<int> visited;
    pStem->VisitNoteHeads([&](CNoteChunk& note) { visited.push_back(note.GetCode()); });
    EXPECT_EQ(visited, (std::vector<int> { kC4, kD4, kF4 }));
}

// --- Pitch ----------------------------------------------------------------------------------------

struct TPitchCase
{
    // One note in one measure, with everything that can change its sound. The test applies the
    // fields in order: clef, key, earlier accidental, then the note and its own accidental.
    const char* pszName;
    int nClefKind; // 0: the default treble clef
    int nKeyCount;
    // Uses the same numbers as the accidental flags: 32 for a key of flats and 128 for a key of
    // sharps. The test ignores it when the count is 0.
    int nKeyKind;
    int nEarlierFlags; // an accidental on the same step earlier in the measure, 0 none
    int nCode;
    // Flags of the note's own accidental. In the rows below 8 is a natural, 32 a flat, 48 a double
    // flat, 128 a sharp and 192 a double sharp; adding 4 puts the sign in parentheses.
    int nFlags;
    int nPitch;
};

void PrintTo(const TPitchCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class NotePitchTest : public ::testing::TestWithParam<TPitchCase>
{
};

// Clef and key are written before any stem is added, because AddStem applies the context to the
// notes as its last step.
TEST_P(NotePitchTest, FromClefKeyAndAccidentals)
{
    const TPitchCase& c = GetParam();
    CChordBench bench;
    if (c.nClefKind != 0)
        bench.AddClef(c.nClefKind);
    if (c.nKeyCount != 0)
        bench.SetKey(c.nKeyCount, c.nKeyKind);
    // The earlier chord stands at position 2000, ahead of the tested note at 10000, and on the
    // same step, so its accidental can carry over within the measure.
    if (c.nEarlierFlags != 0) {
        CStemChunk* pEarlier = bench.AddStem(bench.AddEvent(2000), 4, { c.nCode });
        pEarlier->GetFirstNote()->SetParam(CNoteChunk::PARAM_ACCIDENTAL, c.nEarlierFlags);
    }
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(10000), 4, { c.nCode });
    CNoteChunk* pNote = pStem->GetFirstNote();
    pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, c.nFlags);
    // The note's own accidental is set after AddStem has already applied the context, so it is
    // applied once more before the pitch is read.
    bench.measure.ApplyContext();
    EXPECT_EQ(pNote->GetMidiPitch(), c.nPitch);
}

// A sign in parentheses does not alter the pitch by itself. 36 is 32 + 4: C4 stays 60 without a
// key, and sounds 59 in seven flats only because the key flattens C. In the same way an earlier
// 132, which is 128 + 4, does not carry on, while a plain 128 raises the later C4 to 61. A pitch
// of 0 is the answer where the clef gives none, as with tablature or a code far below the range.
const TPitchCase kPitchCases[] = {
    { "TwoStepsBelowTheBottomLineIsMiddleC", 0, 0, 0, 0, kC4, 0, 60 },
    { "FlagsThirtyTwoFlatten", 0, 0, 0, 0, kC4, 32, 59 },
    { "ParenthesisedFlatFollowsTheContext", 0, 0, 0, 0, kC4, 36, 60 },
    { "ParenthesisedFlatInSevenFlatsIsCFlat", 0, 7, 32, 0, kC4, 36, 59 },
    { "KeyOfTwoSharpsRaisesC", 0, 2, 128, 0, kC4, 0, 61 },
    { "NaturalCancelsTheKey", 0, 2, 128, 0, kC4, 8, 60 },
    { "DoubleSharp", 0, 0, 0, 0, kC4, 192, 62 },
    { "DoubleFlat", 0, 0, 0, 0, kD4, 48, 60 },
    { "EarlierSharpCarriesThroughTheBar", 0, 0, 0, 128, kC4, 0, 61 },
    { "EarlierParenthesisedSharpChangesNothing", 0, 0, 0, 132, kC4, 0, 60 },
    { "BassClefMiddleLineIsD3", 2, 0, 0, 0, 0x88004, 0, 50 },
    { "AltoClefMiddleLineIsMiddleC", 4, 0, 0, 0, 0x88004, 0, 60 },
    { "TablatureClefGivesZero", 11, 0, 0, 0, kC4, 0, 0 },
    { "StepBelowTheClefRangeGivesZero", 0, 0, 0, 0, 0x80000, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Notes, NotePitchTest, ::testing::ValuesIn(kPitchCases),
    [](const ::testing::TestParamInfo<TPitchCase>& info) { return std::string(info.param.pszName); });

// A plain TEST beside the parameterised fixture of the same name: it takes no table row and does
// not use that class. The TEST_P cases are registered under the prefix Notes/, so the two groups
// do not mix.
TEST(NotePitchTest, PercussionClefReadsTheDrumKeyOfThePosition)
{
    CChordBench bench;
    CStaff staff(7);
    // The drum keys belong to the staff, so the measure must know its staff before AddStem applies
    // the context and the pitch is read.
    bench.measure.SetStaff(&staff);
    // Links the staff position 0x88004 to MIDI key 38. The note below is written on that position
    // and has to sound 38 and not the pitch a melodic clef would give there.
    staff.GetDrumSet().SetDrumKey(5, 0x88004, 38);
    bench.AddClef(CClefChunk::KIND_PERCUSSION);
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(10000), 4, { 0x88004 });
    EXPECT_EQ(pStem->GetFirstNote()->GetMidiPitch(), 38);
    // The staff is declared after the bench and so is destroyed first. Detaching it keeps the
    // measure from holding a pointer to a staff that no longer exists.
    bench.measure.SetStaff(nullptr);
}

struct TSpellCase
{
    const char* pszName;
    int nKeyCount;
    int nKeyKind;
    int nPitch;
    // The expected staff position, and below it the expected accidental. Both are results; the
    // inputs are the key and the MIDI pitch.
    int nCode;
    int nFlags;
};

void PrintTo(const TSpellCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class NoteSpellTest : public ::testing::TestWithParam<TSpellCase>
{
};

// The reverse of the pitch test: a MIDI number goes in, and a staff position with an accidental
// comes out. The last check reads the pitch back, so the chosen spelling must also sound right in
// that key.
TEST_P(NoteSpellTest, MidiPitchIsSpelledInTheKey)
{
    const TSpellCase& c = GetParam();
    CChordBench bench;
    if (c.nKeyCount != 0)
        bench.SetKey(c.nKeyCount, c.nKeyKind);
    // Starts on E4 without an accidental, so in the rows that expect another step SetMidiPitch has
    // to move the note as well as set its sign.
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(10000), 4, { kE4 });
    CNoteChunk* pNote = pStem->GetFirstNote();
    ASSERT_TRUE(pNote->SetMidiPitch(nullptr, c.nPitch));
    EXPECT_EQ(pNote->GetCode(), c.nCode);
    EXPECT_EQ(pNote->GetAccidentalFlags(), c.nFlags);
    EXPECT_EQ(pNote->GetMidiPitch(), c.nPitch);
}

// The key decides the spelling of a black key: 61 becomes D flat in C, but C sharp in F. A sign is
// stored only where the key does not already give the pitch, so 66 in G needs none because the key
// sharpens F, while 65 in G needs the natural, 8.
const TSpellCase kSpellCases[] = {
    { "MiddleCInC", 0, 0, 60, kC4, 0 },
    { "DFlatInC", 0, 0, 61, kD4, 32 },
    { "EFlatInC", 0, 0, 63, kE4, 32 },
    { "FSharpInGNeedsNoSign", 1, 128, 66, 0x88001, 0 },
    { "FNaturalInGPrintsANatural", 1, 128, 65, 0x88001, 8 },
    { "BFlatInFNeedsNoSign", 1, 32, 70, 0x88004, 0 },
    { "CSharpInF", 1, 32, 61, kC4, 128 },
};

INSTANTIATE_TEST_SUITE_P(Notes, NoteSpellTest, ::testing::ValuesIn(kSpellCases),
    [](const ::testing::TestParamInfo<TSpellCase>& info) { return std::string(info.param.pszName); });

// --- Velocity --------------------------------------------------------------------------------------

struct TVelocityCase
{
    // Each row gives a level and a grace kind, and the same requested number is then expected back
    // as the velocity played.
    const char* pszName;
    int nLevel; // 0: no dynamic marking
    int nGraceKind;
    int nRequested;
};

void PrintTo(const TVelocityCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class NoteVelocityTest : public ::testing::TestWithParam<TVelocityCase>
{
};

// Setting a velocity sets the velocity the note plays with, whatever level is in force.
TEST_P(NoteVelocityTest, ChangedVelocityIsTheOnePlayed)
{
    const TVelocityCase& c = GetParam();
    CChordBench bench;
    CFixedLevel level(c.nLevel);
    CVerticalEventChunk* pEvent = bench.AddEvent(10000, c.nGraceKind);
    // A level of 0 leaves the event without any dynamic context, which is a different case from a
    // context that reports a level.
    if (c.nLevel != 0)
        pEvent->SetDynamicContext(&level);
    CNoteChunk* pNote = bench.AddStem(pEvent, 4, { kE4 })->GetFirstNote();
    ASSERT_TRUE(pNote->ChangeVelocity(nullptr, c.nRequested));
    EXPECT_EQ(pNote->GetPlayingVelocity(), c.nRequested);
    // The parameter must read back the requested number as well, even where the level would scale
    // a stored velocity.
    EXPECT_EQ(pNote->GetParam(CNoteChunk::PARAM_VELOCITY), c.nRequested);
    pEvent->SetDynamicContext(nullptr);
}

// The loud, soft and grace rows are those where simply storing the request could play something
// else. At level 100, for example, a stored 85 plays as 100, so a request for 85 has to be
// converted before it is stored.
const TVelocityCase kVelocityCases[] = {
    { "NoMarking", 0, 0, 85 },
    { "NeutralLevel", 85, 0, 85 },
    { "LoudLevelDoesNotOvershoot", 100, 0, 85 },
    { "SoftLevel", 40, 0, 100 },
    { "Acciaccatura", 85, 1, 100 },
    { "Silence", 60, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Notes, NoteVelocityTest, ::testing::ValuesIn(kVelocityCases),
    [](const ::testing::TestParamInfo<TVelocityCase>& info) { return std::string(info.param.pszName); });

// The counterpart of the test above: here the stored velocity is left alone and the level changes.
// A new note stores 85 and plays 85 without a context, then 100 under level 100. No context is
// reapplied in between, so the level has to count at the moment of reading.
TEST(NoteVelocityTest, StoredVelocityPlaysScaledByTheLevel)
{
    CChordBench bench;
    CFixedLevel level(100);
    CVerticalEventChunk* pEvent = bench.AddEvent(10000);
    CNoteChunk* pNote = bench.AddStem(pEvent, 4, { kE4 })->GetFirstNote();
    EXPECT_EQ(pNote->GetVelocity(), 85);
    EXPECT_EQ(pNote->GetPlayingVelocity(), 85);
    pEvent->SetDynamicContext(&level);
    EXPECT_EQ(pNote->GetPlayingVelocity(), 100);
    pEvent->SetDynamicContext(nullptr);
}

// --- Rests ---------------------------------------------------------------------------------------

TEST(RestTest, NewRestSitsOnTheMiddleLineAndTransposesByStepsOnly)
{
    CChordBench bench;
    CRestChunk* pRest = bench.AddRest(bench.AddEvent(5000), 4);
    EXPECT_EQ(pRest->GetBasePitch(), 0x88004);
    // A rest of code 4 reaches three steps above its base and 512 units, two steps, below it.
    EXPECT_EQ(pRest->GetTop(), (0x88004 + 3) * 256);
    EXPECT_EQ(pRest->GetBottom(), 0x88004 * 256 - 512);
    // Moves the base by the step count, from 0x88004 to 0x88002. The third argument, 1, leaves no
    // trace in the result.
    EXPECT_TRUE(pRest->Transpose(nullptr, -2, 1));
    EXPECT_EQ(pRest->GetBasePitch(), 0x88002);
}

TEST(RestTest, WholeRestAloneStandsOneHeadWidthFurtherLeft)
{
    // The pool outlives the chunks that hold records of it.
    CDrawnObjectPool pool;
    CChordBench bench;
    CVerticalEventChunk* pAlone = bench.AddEvent(0);
    CRestChunk* pLone = bench.AddRest(pAlone, 2);
    CVerticalEventChunk* pShared = bench.AddEvent(16000);
    CRestChunk* pWithOther = bench.AddRest(pShared, 2);
    // A second rest in the same event is what makes the difference: the whole rest beside it keeps
    // to the event's position, while the lone one moves left.
    bench.AddRest(pShared, 4);
    // Clears any shift of this rest, so that its left edge can be compared with the event's
    // position directly.
    pWithOther->SetHorizontalShift(0);

    const int nUnit = 800;
    // The expected head width for the unit: 800 * 9 / 8 = 900. The lone rest therefore starts at
    // 1000 - 900 = 100.
    const int w = nUnit * 9 / 8;
    const int nEvent = pool.Allocate();
    // Fills a record for the event by hand at x 1000, so the expected edges follow from known
    // numbers without laying out the whole event.
    pool.Get(nEvent)->Set(nullptr, 1000, 0, 1001, 1, 1000);
    pLone->BuildVoiceDrawnObject(pool, pool.Get(nEvent), nUnit, 0);
    pWithOther->BuildVoiceDrawnObject(pool, pool.Get(nEvent), nUnit, 0);
    ASSERT_NE(pLone->GetDrawObject(), nullptr);
    ASSERT_NE(pWithOther->GetDrawObject(), nullptr);
    EXPECT_EQ(pLone->GetDrawObject()->GetLeft(), 1000 - w);
    EXPECT_EQ(pWithOther->GetDrawObject()->GetLeft(), 1000);
    // A whole rest has width 8 in the table of EachValueHasItsExtentAndWidth, counted in quarters
    // of a head width. Here that is 900 * 8 / 4 = 1800, so the right edge is 2800.
    EXPECT_EQ(pWithOther->GetDrawObject()->GetRight(), 1000 + w * 8 / 4);
}

TEST(RestTest, FermataAreaRemovesOnlyTheFermata)
{
    CChordBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(5000);
    CRestChunk* pRest = bench.AddRest(pEvent, 4);
    // The sign of the fermata gives its side: -1 is above the rest, matching area 0x200, and 1 is
    // below, matching area 0x400.
    pRest->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    CEditTransaction transaction(nullptr, nullptr);
    EXPECT_TRUE(pRest->DeleteAt(&transaction, 0x200));
    EXPECT_EQ(pRest->GetFermata(), 0);
    EXPECT_EQ(pEvent->GetVoice(0), pRest);
    // Area 0 means the rest itself. From here on only the event is asked, because the rest has
    // been taken out of it.
    EXPECT_TRUE(pRest->DeleteAt(&transaction, 0));
    EXPECT_EQ(pEvent->CountVoices(false), 0);
}

// The rests here stand alone, with no event or measure, so their extents must follow from code,
// base and shift alone.
TEST(RestTest, EachValueHasItsExtentAndWidth)
{
    struct Case
    {
        int nCode;
        int nTopSteps;
        int nBelow; // below base × 256
        // Width without the shift. The test sets a shift of 3 and expects it to be added, so a
        // quarter rest of width 4 reports 7.
        int nWidth;
    };
    const Case cases[] = {
        { 1, 2, -512, 6 },
        { 2, 2, 0, 8 },
        { 3, 2, 0, 8 },
        { 4, 3, -512, 4 },
        { 5, 2, -512, 4 },
        { 6, 2, -768, 4 },
        { 7, 4, -768, 6 },
        { 8, 4, -768, 6 },
        { 9, 4, -1280, 6 },
    };
    // Two steps above the default 0x88004, so extents computed from the default position instead
    // of the rest's own base would fail.
    constexpr int kBase = 0x88006;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        CRestChunk rest(1, c.nCode, 0);
        rest.SetBasePitch(kBase);
        rest.SetHorizontalShift(3);
        EXPECT_EQ(rest.GetTop(), (kBase + c.nTopSteps) * 256);
        EXPECT_EQ(rest.GetBottom(), kBase * 256 + c.nBelow);
        EXPECT_EQ(rest.GetWidth(), c.nWidth + 3);
        EXPECT_EQ(rest.GetHighestPitch(), kBase);
        EXPECT_EQ(rest.GetLowestPitch(), kBase);
        // The tool number runs with the duration code: code 1 gives 16422 and code 9 gives 16430.
        EXPECT_EQ(rest.GetToolId(0), 16421 + c.nCode);
    }
}

// The first half asks which tool an area of the rest names, and the second half whether the rest
// takes a given tool in a given mode. An area without a mark names tool 0.
TEST(RestTest, ToolsARestNamesAndAccepts)
{
    CRestChunk rest(1, 5, 0);
    EXPECT_EQ(rest.GetToolId(0x200), 0);
    EXPECT_EQ(rest.GetToolId(0x400), 0);
    EXPECT_EQ(rest.GetToolId2(0), 0) << "no dots";
    rest.SetParam(CDurationChunk::PARAM_FERMATA, -1);
    EXPECT_EQ(rest.GetToolId(0x200), 16439);
    EXPECT_EQ(rest.GetToolId(0x400), 0);
    rest.SetParam(CDurationChunk::PARAM_FERMATA, 1);
    EXPECT_EQ(rest.GetToolId(0x400), 16439);
    // Two dots have a tool of their own, 16433; one and three both answer 16432.
    for (int nDots : { 1, 2, 3 }) {
        rest.SetParam(CDurationChunk::PARAM_DOTS, nDots);
        EXPECT_EQ(rest.GetToolId2(0), nDots == 2 ? 16433 : 16432) << nDots;
    }

    enum Setup { PLAIN, SIX_DOTS, FERMATA };
    struct Case
    {
        const char* what;
        Setup setup;
        // Bit 0x10 is used by the rows that add and 0x40 by those that remove. Bits 0x400 and
        // 0x100000 accept a tool whatever its number.
        DWORD mode;
        int nTool;
        int nOptions;
        bool bAccepts;
    };
    // Adding is refused where it would change nothing or go past six dots, and removing a dot or
    // fermata is refused where there is none. Bit 1 of the options accepts the tool even without a
    // mode.
    const Case cases[] = {
        { "option bit 1", PLAIN, 0, 12345, 1, true },
        { "add a rest of another value", PLAIN, 0x10, 16426, 0, true },
        { "add a rest of its own value", PLAIN, 0x10, 16425, 0, false },
        { "add a dot", PLAIN, 0x10, 16432, 0, true },
        { "add a dot to six", SIX_DOTS, 0x10, 16433, 0, false },
        { "add a fermata", PLAIN, 0x10, 16439, 0, true },
        { "add a triplet", PLAIN, 0x10, 16498, 0, true },
        { "add a septuplet", PLAIN, 0x10, 16561, 0, true },
        { "add a staccato", PLAIN, 0x10, 16434, 0, false },
        { "remove with no tool", PLAIN, 0x40, 0, 0, true },
        { "remove a rest value", PLAIN, 0x40, 16422, 0, true },
        { "remove a dot that is not there", PLAIN, 0x40, 16432, 0, false },
        { "remove a dot", SIX_DOTS, 0x40, 16432, 0, true },
        { "remove a fermata that is not there", PLAIN, 0x40, 16439, 0, false },
        { "remove a fermata", FERMATA, 0x40, 16439, 0, true },
        { "modes that take every tool", PLAIN, 0x400, 12345, 0, true },
        { "the other such mode", PLAIN, 0x100000, 12345, 0, true },
        { "select mode without a tool", PLAIN, 0x10010, 0, 0, true },
        { "no mode", PLAIN, 0, 16426, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Code 4 makes 16421 + 4 = 16425 the rest's own tool, which is refused when adding, while
        // 16426 names another value and is accepted.
        CRestChunk quaver(2, 4, c.setup == SIX_DOTS ? 6 : 0);
        if (c.setup == FERMATA)
            quaver.SetParam(CDurationChunk::PARAM_FERMATA, 1);
        EXPECT_EQ(quaver.AcceptsTool(c.mode, c.nTool, c.nOptions), c.bAccepts);
    }
}

// Records what a rest draws.
class CRestPainter : public CScorePainter
{
public:
    // Each call is stored as a row of numbers led by a tag: 0 for the sign, 1 for dots and 2 for
    // articulations. One comparison of the rows then checks the arguments and the order of the
    // calls together.
    void DrawRestSign(int x, int nDurationCode, int nBaseCode) override
    {
        calls.push_back({ 0, x, nDurationCode, nBaseCode });
    }
    void DrawAugmentationDots(int x, int nDots, int nCount, const int* pPositions) override
    {
        // The first position is read only when there is one, so an empty list of positions is
        // recorded as 0 without touching the pointer.
        calls.push_back({ 1, x, nDots, nCount, nCount > 0 ? pPositions[0] : 0 });
    }
    void DrawArticulations(
        int x, int nTop, int nBottom, const TArticulations* pArticulations, int nFermata) override
    {
        // The pointer is reduced to 1 or 0, because an address could not be written down in an
        // expected row.
        calls.push_back({ 2, x, nTop, nBottom, pArticulations ? 1 : 0, nFermata });
    }
    // A fixed dot unit makes the expected dot position a known number: an offset of 3 quarters is
    // 40 * 3 / 4 = 30 to the right of the rest.
    int GetDotUnit() const override { return 40; }
    std::vector<std::vector<int>> calls;
};

TEST(RestTest, ARestDrawsItsSignDotsAndFermataAndHitAreasForTheFermata)
{
    struct Case
    {
        int nCode;
        int nFermata;
        int nDotOffset; // dot unit quarters right of the rest
        int nDotStep; // above the base
    };
    const Case cases[] = {
        { 2, -1, 3, 1 },
        { 4, 1, 2, 1 },
        { 6, 0, 2, 1 },
        { 7, -1, 0, 3 },
        { 8, 1, 1, 3 },
        { 9, 0, 1, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        CDrawnObjectPool pool;
        CChordBench bench;
        CVerticalEventChunk* pEvent = bench.AddEvent(5000);
        CRestChunk* pRest = bench.AddRest(pEvent, c.nCode, 1);
        // Gives the event a second voice, so the tested rest is not alone. A whole rest on its own
        // would be placed further left.
        bench.AddRest(pEvent, 4, 2);
        pRest->SetParam(CDurationChunk::PARAM_DOTS, 1);
        pRest->SetParam(CDurationChunk::PARAM_FERMATA, c.nFermata);
        std::vector<int> indices;
        // Lays out the event with all its voices, and the rest's own records come from that. The
        // pool is declared before the bench so that it outlives the chunks holding them.
        pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
        CDrawnObject* pObject = pRest->GetDrawObject();
        ASSERT_NE(pObject, nullptr);
        const int nLeft = pObject->GetLeft();
        const int nRight = pObject->GetRight();

        CRestPainter painter;
        pRest->Draw(painter, pObject, 0, 0);
        // The sign comes first, then the dots, with the fermata last if there is one. The dot sits
        // one step above the base for codes 2, 4 and 6, and three steps above it for codes 7 to 9.
        std::vector<std::vector<int>> expected = { { 0, nLeft, c.nCode, 0x88004 },
            { 1, nRight + 40 * c.nDotOffset / 4, 1, 1, 0x88004 + c.nDotStep } };
        // The fermata call gets the centre of the rest and heights in steps. For code 4 on base
        // 0x88004 the top is 0x88007 + 2 = 0x88009 and the bottom 0x88002 - 4 = 0x87FFE. The 0
        // before the fermata says that no articulations were passed.
        if (c.nFermata != 0)
            expected.push_back({ 2, (nLeft + nRight) / 2, pRest->GetTop() / 256 + 2,
                pRest->GetBottom() / 256 - 4, 0, c.nFermata });
        EXPECT_EQ(painter.calls, expected);

        // The fermata's area lies beyond the rest on the fermata's side, and draws nothing.
        CDrawnObject* pArea = nullptr;
        for (int nIndex : pRest->GetDrawnObjectIndices()) {
            // 0x600 covers both fermata areas, 0x200 above and 0x400 below, so the search finds
            // the area on either side.
            if (pool.Get(nIndex)->GetFlags() & 0x600)
                pArea = pool.Get(nIndex);
        }
        ASSERT_EQ(pArea != nullptr, c.nFermata != 0);
        if (!pArea)
            continue;
        // Records keep the smaller layout value as their top.
        const std::pair<int, int> span = c.nFermata < 0
            ? std::make_pair(pRest->GetTop() + 512, pRest->GetTop() + 1536)
            : std::make_pair(pRest->GetBottom() - 1536, pRest->GetBottom() - 512);
        EXPECT_EQ(pArea->GetFlags(), c.nFermata < 0 ? 0x200u : 0x400u);
        // The area is 1024 units, four steps, high and begins two steps outside the rest: from 512
        // to 1536 above its top, or the same distances below its bottom.
        EXPECT_EQ(std::make_pair(pArea->GetTop(), pArea->GetBottom()), span);
        // A fresh painter is used, because the first one already holds the calls made for the rest
        // itself.
        CRestPainter areaPainter;
        pRest->Draw(areaPainter, pArea, 0, 0);
        EXPECT_TRUE(areaPainter.calls.empty());
    }
}

// Area 0x100 is the accidental and area 0 the note. Taking the accidental first must leave the
// note in place and lower it from 61 back to 60; taking the note then leaves the chord with E4
// alone.
TEST(NoteDeleteTest, AccidentalAreaRemovesOnlyTheAccidental)
{
    CChordBench bench;
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(5000), 4, { kC4, kE4 });
    CNoteChunk* pLow = pStem->GetFirstNote();
    pLow->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
    EXPECT_EQ(pLow->GetMidiPitch(), 61);
    EXPECT_TRUE(pLow->DeleteAt(nullptr, 0x100));
    EXPECT_EQ(pLow->GetAccidentalFlags(), 0);
    EXPECT_EQ(pLow->GetMidiPitch(), 60);
    EXPECT_TRUE(pLow->DeleteAt(nullptr, 0));
    // The chord is asked again for its notes instead of using pLow, which has just been deleted.
    ASSERT_EQ(pStem->CountNotes(), 1);
    EXPECT_EQ(pStem->GetFirstNote()->GetCode(), kE4);
}

// --- Tool ids ------------------------------------------------------------------------------------

struct TStemToolCase
{
    const char* pszName;
    // The articulation to set, or a negative number to leave the record as it is created.
    int nByte;
    int nValue;
    int nFermata;
    // 0 is the chord itself, 0x200 the marks above it and 0x400 the marks below it.
    int nArea;
    int nTool;
};

void PrintTo(const TStemToolCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class StemToolTest : public ::testing::TestWithParam<TStemToolCase>
{
};

// The stem has no event and no notes, so the tool is found from the duration code, the
// articulations and the fermata alone.
TEST_P(StemToolTest, AreaAnswersItsFirstMark)
{
    const TStemToolCase& c = GetParam();
    CStemChunk stem(1, 5, 0);
    TArticulations articulations;
    if (c.nByte >= 0)
        articulations.Set(c.nByte, c.nValue);
    stem.SetArticulations(articulations);
    stem.SetParam(CDurationChunk::PARAM_FERMATA, c.nFermata);
    EXPECT_EQ(stem.GetToolId(c.nArea), c.nTool);
}

// For staccato, bowing and fermata the sign tells the side, negative above and positive below, and
// for bowing the size tells the kind. The sforzato byte works differently: its value 2 is positive
// and yet answers in the area above. Where a fermata and a sforzando share an area, the fermata is
// named.
const TStemToolCase kStemToolCases[] = {
    { "NoteToolOfTheCode", -1, 0, 0, 0, 16404 },
    { "StaccatoAbove", TArticulations::STACCATO, -1, 0, 0x200, 16434 },
    { "StaccatoBelowNotAbove", TArticulations::STACCATO, 1, 0, 0x200, 0 },
    { "StaccatoBelow", TArticulations::STACCATO, 1, 0, 0x400, 16434 },
    { "UpBowAbove", TArticulations::BOWING, -2, 0, 0x200, 16550 },
    { "SforzandoAbove", TArticulations::SFORZATO, 2, 0, 0x200, 16517 },
    { "FermataAboveBeatsSforzando", TArticulations::SFORZATO, 2, -1, 0x200, 16439 },
    { "FermataBelow", -1, 0, 1, 0x400, 16439 },
};

INSTANTIATE_TEST_SUITE_P(Stems, StemToolTest, ::testing::ValuesIn(kStemToolCases),
    [](const ::testing::TestParamInfo<TStemToolCase>& info) { return std::string(info.param.pszName); });

TEST(StemToolTest, ModifierToolsOfAChordFollowItsGraceDotsAndHeads)
{
    CChordBench bench;
    CStemChunk* pPlain = bench.AddStem(bench.AddEvent(2000), 5, { kE4 });
    CStemChunk* pAcciaccatura = bench.AddStem(bench.AddEvent(4000, 1), 5, { kE4, kF4 });
    CStemChunk* pAppoggiatura = bench.AddStem(bench.AddEvent(6000, 2), 5, { kE4 });
    EXPECT_EQ(pPlain->GraceToolId(), 0);
    EXPECT_EQ(pAcciaccatura->GraceToolId(), 16574);
    EXPECT_EQ(pAppoggiatura->GraceToolId(), 16575);
    EXPECT_EQ(pPlain->BeamToolId(0), 0) << "unbeamed";

    // The dots tool: one for any number but two, none above the chord or with a mordent.
    EXPECT_EQ(pPlain->DotsToolId(0), 0);
    for (int nDots : { 1, 2, 3 }) {
        pPlain->SetParam(CDurationChunk::PARAM_DOTS, nDots);
        EXPECT_EQ(pPlain->DotsToolId(0), nDots == 2 ? 16433 : 16432) << nDots;
        EXPECT_EQ(pPlain->DotsToolId(0x200), 0) << nDots;
    }
    // The stem still carries the three dots from the loop before, so the 0 expected here comes
    // from the ornament and not from a lack of dots.
    for (int nByte : { TArticulations::MORDENT, TArticulations::INVERTED_MORDENT }) {
        TArticulations articulations;
        articulations.Set(nByte, 1);
        pPlain->SetArticulations(articulations);
        EXPECT_EQ(pPlain->DotsToolId(0), 0) << nByte;
    }

    // The head tool only for a chord of one note.
    EXPECT_NE(pPlain->SingleNoteToolId(), 0);
    EXPECT_EQ(pPlain->SingleNoteToolId(), pPlain->GetFirstNote()->SingleNoteToolId(0));
    // This chord has two notes, E4 and F4, so there is no single head whose tool it could name.
    EXPECT_EQ(pAcciaccatura->SingleNoteToolId(), 0);
}

// Each row builds its own bench with a single chord. That is why tools which need a second chord,
// such as the two-chord tremolo and the multiple tie, are refused here.
TEST(StemToolTest, AChordAcceptsAToolToAddOrRemoveByWhatItCarries)
{
    constexpr DWORD kAdd = 0x10;
    constexpr DWORD kRemove = 0x40;
    enum Setup { PLAIN, SIX_DOTS, MARKED };
    struct Case
    {
        const char* what;
        Setup setup;
        DWORD mode;
        int nTool;
        int nOptions;
        bool bAccepts;
    };
    // Adding mostly depends on the tool, while removing depends on what the chord carries. The
    // marked chord has bowing 1, a down bow, and sforzato 1, so 16549 and 16516 can be removed but
    // their neighbours 16550 and 16517 cannot.
    const Case cases[] = {
        { "select mode without a tool", PLAIN, 0x10010, 0, 0, true },
        { "any tool with option bit 1", PLAIN, 0, 12345, 1, true },
        { "add a note value", PLAIN, kAdd, 16404, 0, true },
        { "add a cluster", PLAIN, kAdd, 16409, 0, true },
        { "add a staccato", PLAIN, kAdd, 16434, 0, true },
        { "add a septuplet", PLAIN, kAdd, 16561, 0, true },
        { "add a crescendo", PLAIN, kAdd, 16504, 0, true },
        { "add an up bow", PLAIN, kAdd, 16550, 0, true },
        { "add a dot", PLAIN, kAdd, 16432, 0, true },
        { "add a dot to six", SIX_DOTS, kAdd, 16433, 0, false },
        { "add a two-chord tremolo without a partner", PLAIN, kAdd, 16564, 0, false },
        { "add a multiple tie without a next chord", PLAIN, kAdd, 16415, 0, false },
        { "remove with no tool", PLAIN, kRemove, 0, 0, true },
        { "remove a note value", PLAIN, kRemove, 16408, 0, true },
        { "remove a cluster", PLAIN, kRemove, 16409, 0, false },
        { "remove a dot that is not there", PLAIN, kRemove, 16432, 0, false },
        { "remove a dot", SIX_DOTS, kRemove, 16432, 0, true },
        { "remove a staccato that is not there", PLAIN, kRemove, 16434, 0, false },
        { "remove a staccato", MARKED, kRemove, 16434, 0, true },
        { "remove a down bow", MARKED, kRemove, 16549, 0, true },
        { "remove an up bow that is not there", MARKED, kRemove, 16550, 0, false },
        { "remove a sforzato", MARKED, kRemove, 16516, 0, true },
        { "remove a sforzando that is not there", MARKED, kRemove, 16517, 0, false },
        { "remove a fermata", MARKED, kRemove, 16439, 0, true },
        { "remove a fermata that is not there", PLAIN, kRemove, 16439, 0, false },
        { "remove tremolo strokes", MARKED, kRemove, 16445, 0, true },
        { "remove a two-chord tremolo that is not there", MARKED, kRemove, 16566, 0, false },
        { "another mode that takes every tool", PLAIN, 0x100, 12345, 0, true },
        { "no mode", PLAIN, 0, 16404, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChordBench bench;
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(2000), 4, { kE4 });
        if (c.setup == SIX_DOTS)
            pStem->SetParam(CDurationChunk::PARAM_DOTS, 6);
        // Sets one mark of each sort at once, so the removal rows can tell a mark that is present
        // from a similar one that is not. Tremolo 2 stands for strokes on this chord and not for a
        // tremolo between two chords.
        if (c.setup == MARKED) {
            TArticulations articulations;
            articulations.Set(TArticulations::STACCATO, -1);
            articulations.Set(TArticulations::BOWING, 1);
            articulations.Set(TArticulations::SFORZATO, 1);
            articulations.Set(TArticulations::TREMOLO, 2);
            pStem->SetArticulations(articulations);
            pStem->SetParam(CDurationChunk::PARAM_FERMATA, 1);
        }
        EXPECT_EQ(pStem->AcceptsTool(c.mode, c.nTool, c.nOptions), c.bAccepts);
    }
}

TEST(StemGeometryTest, OppositeStemsShareHeadsOnlyForLikeValuesAndDots)
{
    struct Case
    {
        const char* what;
        int nCodeUp, nCodeDown;
        int nDotsUp, nDotsDown;
        bool bBothUp;
        // kE4 puts both stems on the same note. kC4 selects the separated layout, in which the
        // stem pointing down gets D4 and the one pointing up is moved to F4.
        int nLowerNote; // the note of the stem pointing down
        bool bShares;
    };
    // Quarters and eighths may share a head, and so may two halves, but a half does not share with
    // a quarter and wholes do not share at all. Unequal dots, stems in the same direction and
    // chords that do not overlap each rule it out.
    const Case cases[] = {
        { "two quarters", 4, 4, 0, 0, false, kE4, true },
        { "a quarter and an eighth", 4, 5, 0, 0, false, kE4, true },
        { "two halves", 3, 3, 0, 0, false, kE4, true },
        { "a half and a quarter", 3, 4, 0, 0, false, kE4, false },
        { "two wholes", 2, 2, 0, 0, false, kE4, false },
        { "other dots", 4, 4, 1, 0, false, kE4, false },
        { "both pointing up", 4, 4, 0, 0, true, kE4, false },
        { "the lower chord entirely below", 4, 4, 0, 0, false, kC4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChordBench bench;
        CVerticalEventChunk* pEvent = bench.AddEvent(2000);
        CStemChunk* pUp = bench.AddStem(pEvent, c.nCodeUp, { kE4 }, 0);
        CStemChunk* pDown = bench.AddStem(pEvent, c.nCodeDown, { c.nLowerNote == kC4 ? kD4 : kE4 }, 1);
        if (c.nLowerNote == kC4)
            pUp->GetFirstNote()->SetParam(CNoteChunk::PARAM_CODE, kF4);
        // The code of the note has just been changed in one of the rows, so the heads are put in
        // order again before the chords are compared.
        pUp->SortNoteHeads();
        pUp->SetParam(CDurationChunk::PARAM_DOTS, c.nDotsUp);
        pDown->SetParam(CDurationChunk::PARAM_DOTS, c.nDotsDown);
        pUp->SetStemHeight(1792);
        pDown->SetStemHeight(c.bBothUp ? 1792 : -1792);
        EXPECT_EQ(pUp->CanShareNoteHeads(*pDown), c.bShares);
        // Asked from both chords, since the answer must not depend on which one is the caller.
        EXPECT_EQ(pDown->CanShareNoteHeads(*pUp), c.bShares);
    }
}

TEST(StemGeometryTest, WidthCountsHeadsOnEachSideAndTheFlag)
{
    struct Case
    {
        const char* what;
        int nCode;
        std::vector<int> notes;
        int nHeight;
        int nWidth; // with a shift of 2
    };
    // Each side that holds heads counts 4, and the shift of 2 is added. A flag adds 4 when the
    // heads are on the left, but not when the stem points down and the heads already fill the
    // right side. The second E4 F4 needs both sides, giving 2 + 8.
    const Case cases[] = {
        { "a quarter up: heads left", 4, { kE4 }, 1792, 2 + 4 },
        { "a quarter down: heads right", 4, { kE4 }, -1792, 2 + 4 },
        { "an eighth up: heads left and a flag", 5, { kE4 }, 1792, 2 + 8 },
        { "an eighth down: heads and flag right", 5, { kE4 }, -1792, 2 + 4 },
        { "a second up: heads on both sides", 4, { kE4, kF4 }, 1792, 2 + 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChordBench bench;
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(2000), c.nCode, c.notes);
        pStem->SetStemHeight(c.nHeight);
        pStem->SetHorizontalShift(2);
        EXPECT_EQ(pStem->GetWidth(), c.nWidth);
    }
}

// The pitch search needs pitches that have been worked out, which AddStem has done under the
// default treble clef: F4 is 65, and no note of the chord sounds 61.
TEST(StemGeometryTest, NotesAreFoundByTheirCodeOrTheirPitch)
{
    CChordBench bench;
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(2000), 4, { kC4, kE4, kF4 });
    EXPECT_EQ(pStem->FindNoteByCode(kE4), pStem->GetNotes()[1]);
    // Masking E4 leaves 0x8000, the same low bits without the 0x80000 flag, and that must not
    // match.
    EXPECT_EQ(pStem->FindNoteByCode(kE4 & 0xFFFF), nullptr) << "the flag bits count";
    EXPECT_EQ(pStem->FindNoteByCode(kD4), nullptr);
    EXPECT_EQ(pStem->FindNoteByMidiPitch(65), pStem->GetNotes()[2]);
    EXPECT_EQ(pStem->FindNoteByMidiPitch(61), nullptr);
}

TEST(ArticulationsTest, StemParametersSixToEightAreThePlayingAmounts)
{
    CStemChunk stem(1, 4, 0);
    const int bytes[]
        = { TArticulations::STACCATO_LENGTH, TArticulations::TENUTO_LENGTH, TArticulations::ACCENT_INCREASE };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The three parameter numbers follow one another in the same order as the bytes listed
        // above, so one index walks both. Reordering either side breaks the pairing.
        stem.SetParam(CStemChunk::PARAM_STACCATO_LENGTH + i, 0x80 + i);
        // Articulation bytes can read back as negative numbers, as the mordent's -1 does in the
        // last test. The mask makes the comparison with 0x80 and above independent of the sign.
        EXPECT_EQ(stem.GetArticulations().Get(bytes[i]) & 0xFF, 0x80 + i);
        EXPECT_EQ(stem.GetParam(CStemChunk::PARAM_STACCATO_LENGTH + i) & 0xFF, 0x80 + i);
    }
    EXPECT_EQ(stem.GetParam(9), 0) << "numbers beyond the stem's read 0";
}

// Extents and tool both follow from the flags alone, through static functions, so no note is
// needed.
TEST(NoteAccidentalTest, EachPrintedAccidentalHasItsExtentAndTool)
{
    struct Case
    {
        int nFlags;
        int nAbove, nBelow, nWidth;
        int nTool;
    };
    // The parenthesis bit, 4, widens a sign and replaces its tool by 16421: a flat goes from width
    // 3 to 6. It prints nothing alone, and neither does 64, which counts only together with 128 as
    // the double sharp 192.
    const Case cases[] = {
        { 0, 0, 0, 0, 0 },
        { 8, 3, 3, 3, 16420 },
        { 32, 4, 2, 3, 16418 },
        { 48, 4, 2, 6, 16419 },
        { 128, 3, 3, 4, 16416 },
        { 192, 1, 1, 4, 16417 },
        { 12, 3, 3, 6, 16421 },
        { 36, 4, 3, 6, 16421 },
        { 52, 4, 3, 8, 16421 },
        { 132, 3, 3, 6, 16421 },
        { 196, 1, 1, 6, 16421 },
        { 4, 0, 0, 0, 0 },
        { 64, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFlags);
        const CNoteChunk::TAccidentalExtents extents = CNoteChunk::GetAccidentalExtents(c.nFlags);
        // The three extents are compared as one vector, so a failure shows all of them and not
        // just the first that differs.
        EXPECT_EQ((std::vector<int> { extents.nAbove, extents.nBelow, extents.nWidth }),
            (std::vector<int> { c.nAbove, c.nBelow, c.nWidth }));
        EXPECT_EQ(CNoteChunk::GetAccidentalToolId(c.nFlags), c.nTool);
    }
}

TEST(NoteAccidentalTest, ANoteAcceptsAToolByItsAccidentalAndItsLinks)
{
    struct Case
    {
        const char* what;
        bool bSharp;
        DWORD mode;
        int nTool;
        int nOptions;
        bool bAccepts;
    };
    // Option bit 1 means something narrower here than for a chord or a rest: the note takes the
    // tool only if it has an accidental, even in the mode that would otherwise add a sharp. Ties
    // and glissandos need a next chord, which the bench does not provide, while removing a flat is
    // accepted even though the note has none.
    const Case cases[] = {
        { "option bit 1 with an accidental", true, 0, 0, 1, true },
        { "option bit 1 without one", false, 0x10, 16416, 1, false },
        { "add a sharp", false, 0x10, 16416, 0, true },
        { "add a natural", false, 0x10, 16420, 0, true },
        { "add a tie without a next chord", false, 0x10, 16414, 0, false },
        { "add a glissando without a next chord", false, 0x10, 16557, 0, false },
        { "add an arpeggio where there is none", false, 0x10, 16556, 0, true },
        { "remove the accidental", true, 0x40, 0, 0, true },
        { "remove with no tool and no accidental", false, 0x40, 0, 0, false },
        { "remove a cluster", false, 0x40, 16409, 0, true },
        { "remove a flat", false, 0x40, 16418, 0, true },
        { "remove a tie that is not there", false, 0x40, 16414, 0, false },
        { "remove a glissando that is not there", false, 0x40, 16557, 0, false },
        { "a mode that takes every tool", false, 0x100000, 12345, 0, true },
        { "select mode without a tool", false, 0x10010, 0, 0, true },
        { "no mode", false, 0, 16416, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChordBench bench;
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(2000), 4, { kE4 });
        CNoteChunk* pNote = pStem->GetFirstNote();
        if (c.bSharp)
            pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
        EXPECT_EQ(pNote->AcceptsTool(c.mode, c.nTool, c.nOptions), c.bAccepts);
    }
}

// A turn, its alteration and a mordent are set in that order. Setting the mordent must clear both
// the turn and the alteration that belonged to it, so the ornament set last is the one that
// remains.
TEST(ArticulationsTest, OrnamentsExcludeEachOtherAndNewRecordsTakeThePlayingAmounts)
{
    TArticulations articulations;
    // A new record is not all zero: the staccato length, tenuto length and accent increase start
    // at 50, 30 and 15.
    EXPECT_EQ(articulations.Get(TArticulations::STACCATO_LENGTH), 50);
    EXPECT_EQ(articulations.Get(TArticulations::TENUTO_LENGTH), 30);
    EXPECT_EQ(articulations.Get(TArticulations::ACCENT_INCREASE), 15);
    articulations.Set(TArticulations::TURN, -1);
    articulations.Set(TArticulations::UPPER_ALTERATION, 1);
    articulations.Set(TArticulations::MORDENT, -1);
    EXPECT_EQ(articulations.Get(TArticulations::TURN), 0);
    EXPECT_EQ(articulations.Get(TArticulations::UPPER_ALTERATION), 0);
    EXPECT_EQ(articulations.Get(TArticulations::MORDENT), -1);
}

} // namespace
} // namespace qm
