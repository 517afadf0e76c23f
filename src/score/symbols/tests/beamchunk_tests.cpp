// Beams: heights and their staff reference, anchors per measure, stem fitting, beam levels and
// partial beams, end heights from the stems, flipping, splitting and merging, the record, and the
// recorded height changes.
#include "score/symbols/beamchunk.h"

#include "editing/beamtupletoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/part.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace qm::test {
namespace {

// The editing context with chords added on the piano's lower staff.
struct CBeamFixture
{
    // Every pointer the helpers hand out belongs to the score in this context, so chords and beams
    // are usable only while the fixture lives. Tests that loop over cases build a new fixture in
    // each pass to start from an unchanged score and an empty undo stack.
    CEditContext context;

    CStaff* Staff() { return context.Manager(0).GetStaff(1); }
    // A chord of the duration code with the notes in the bar at the position; stem up unless
    // nHeight says otherwise.
    CStemChunk* AddChord(
        int nBar, int nPosition, int nCode, const std::vector<int>& codes, int nHeight = 1792)
    {
        // The chord is built bottom up: event, position, measure, stem, notes. Nothing here goes
        // through a recorded operation, only ids are drawn from the transaction, so chords set up
        // before an edit add no undo step of their own. The caller has to choose distinct
        // positions, because a new event is made on each call.
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        Staff()->GetMeasure(nBar)->AddChunk(pEvent);
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), nCode, 0);
        // The voice is chosen before the stem is attached, because an event holds its stems by
        // voice. The chords made here all use voice 0, which leaves the higher voices free for the
        // tests that fill or split them.
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        for (int nCodeOfNote : codes)
            pStem->CreateNote(context.transaction.NewObjectId())
                ->SetParam(CNoteChunk::PARAM_CODE, nCodeOfNote);
        // Heights count 256 to a staff step and their sign gives the direction: the default 1792
        // is a stem of 7 steps up, -1792 one of 7 steps down. Note codes count whole steps, so the
        // tip of a chord on 0x88002 lies at 0x88002 * 256 + 1792 = 0x08800900.
        pStem->SetStemHeight(nHeight);
        return pStem;
    }
    // Three eighth chords: two in bar 4, one in bar 5.
    std::vector<CStemChunk*> AddThreeChordsOverTwoBars()
    {
        // The elements of a braced list are evaluated left to right, so the chords are made, and
        // draw their ids, in the order of the beam. The bar change between the second and third
        // chord is what gives a beam over them two anchors, with two stems and one stem.
        return { AddChord(4, 4000, 5, { 0x88002 }), AddChord(4, 20000, 5, { 0x88004 }),
            AddChord(5, 4000, 5, { 0x88006 }) };
    }
    // Makes an unrecorded beam on the fixture's staff: without a transaction neither its creation
    // nor the joining of stems counts as an undo step, so undo counts and saved bytes taken
    // afterwards see only the edit under test. The segments are laid out once, after the last
    // stem, and the anchors can be read as soon as this returns.
    CBeamChunkData* Beam(const std::vector<CStemChunk*>& stems)
    {
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Staff());
        EXPECT_NE(pBeam, nullptr);
        for (CStemChunk* pStem : stems)
            pBeam->AddStem(pStem);
        pBeam->LayoutSegments();
        return pBeam;
    }
    // Runs the edit as one group and tells whether the undo stack grew by exactly one. Several
    // operations inside the edit still count as one step, and a group that recorded nothing adds
    // none, so tests use a false result to show that an edit did nothing.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44050);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
};

// A height holds the staff it refers to in its top bits and the position below them: 0x08 is the
// beam's own staff, 0x20 the staff above, 0x01 the staff below. The start value 0x08801000 is
// therefore 0x1000 / 256 = 16 steps over position 0x8000 of the own staff.
TEST(BeamTest, HeightsStartAtSixteenStepsAndShareTheStaffReference)
{
    CBeamChunkData beam(1);
    EXPECT_EQ(beam.GetStartPitch(), 0x08801000);
    EXPECT_EQ(beam.GetEndPitch(), 0x08801000);
    struct Case
    {
        const char* what;
        bool bStart;
        int nHeight;
        int nStart;
        int nEnd;
        // What the setter returns: only the reference bits both ends had before the call, not the
        // old height.
        int nOldReference;
    };
    // The cases run in order on one beam, each starting from the heights the one before it left.
    // Both ends must share a reference, so setting the start to 0x20801234 turns the end from
    // 0x08801000 into 0x20801000: its position 0x801000 stays and only the reference changes. The
    // last case does the same to the start, 0x20801234 becoming 0x01801234.
    const Case cases[] = {
        { "the start moves to the staff above, the end follows", true, 0x20801234, 0x20801234, 0x20801000,
            0x08000000 },
        { "the end moves within the staff above, the start stays", false, 0x20802000, 0x20801234, 0x20802000,
            0x20000000 },
        { "the end goes to the staff below", false, 0x01800500, 0x01801234, 0x01800500, 0x20000000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int nOld = c.bStart ? beam.SetStartPitch(c.nHeight) : beam.SetEndPitch(c.nHeight);
        EXPECT_EQ(nOld, c.nOldReference);
        EXPECT_EQ(beam.GetStartPitch(), c.nStart);
        EXPECT_EQ(beam.GetEndPitch(), c.nEnd);
    }
}

// A beam has one anchor for each measure from its first stem to its last, even for a measure
// without stems of its own. The stems here lie in bars 4 and 6, so bar 5 gets an empty anchor that
// only carries the beams through.
TEST(BeamTest, AnchorsCoverEveryMeasureAndTheMiddleOneDrawsTheCommonBeamsAcross)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 8000, 5, { 0x88004 });
    CStemChunk* pSixteenth = f.AddChord(4, 20000, 6, { 0x88004 });
    CStemChunk* pLast = f.AddChord(6, 4000, 5, { 0x88004 });
    // Added out of order: the beam sorts its stems by bar and position.
    CBeamChunkData* pBeam = f.Beam({ pLast, pSixteenth, pFirst });
    // The order counts for everything that follows: the first and last stems decide the ends of
    // the beam, and each anchor takes a consecutive run of this list.
    ASSERT_EQ(pBeam->GetStems(), (std::vector<CDurationChunk*> { pFirst, pSixteenth, pLast }));
    // Its members step along that order, ending at either end and for a chunk not among them.
    EXPECT_EQ(pBeam->GetNextMember(pFirst), pSixteenth);
    EXPECT_EQ(pBeam->GetNextMember(pLast), nullptr);
    EXPECT_EQ(pBeam->GetPreviousMember(pLast), pSixteenth);
    EXPECT_EQ(pBeam->GetPreviousMember(pFirst), nullptr);
    EXPECT_EQ(pBeam->GetNextMember(pBeam->GetAnchors()[0]), nullptr);
    ASSERT_EQ(pBeam->GetAnchors().size(), 3u);
    EXPECT_EQ(pBeam->GetAnchors()[1]->GetMeasure(), f.Staff()->GetMeasure(5));
    EXPECT_TRUE(pBeam->GetAnchors()[1]->GetStems().empty());
    EXPECT_EQ(pFirst->GetBeamAnchor(), pBeam->GetAnchors()[0]);
    EXPECT_EQ(pLast->GetBeamAnchor(), pBeam->GetAnchors()[2]);
    EXPECT_TRUE(pFirst->IsFirstOfBeam());
    // Only the first anchor draws the beam's start and only the last its end.
    for (std::size_t i = 0; i < 3; ++i) {
        const CBeamChunk* pAnchor = pBeam->GetAnchors()[i];
        EXPECT_EQ(pAnchor->IsStartAnchor(), i == 0) << i;
        EXPECT_EQ(pAnchor->IsEndAnchor(), i == 2) << i;
        EXPECT_EQ(pBeam->StemSpannerIsFirstAnchor(pAnchor), i == 0) << i;
        EXPECT_EQ(pBeam->IsLastAnchor(pAnchor), i == 2) << i;
    }
    EXPECT_FALSE(pBeam->StemSpannerIsFirstAnchor(nullptr));
    EXPECT_FALSE(pBeam->IsLastAnchor(nullptr));

    // Through the middle measure: min(sixteenth 2, eighth 1) beams over the whole anchor.
    const CBeamChunk* pMiddle = pBeam->GetAnchors()[1];
    // The result holds a beam count with its left and right x. The duration code less 4 gives the
    // beams of a chord, so code 6 asks for 2 and code 5 for 1, and only the smaller number can
    // cross. With no stem in this measure, the limits 1100 and 1900 come back unchanged and the
    // hook length 10 has no effect.
    EXPECT_EQ(pMiddle->CollectRuns(1000, 1100, 1900, 10), (std::vector<TBeamRun> { { 1, 1100, 1900 } }));
    // The lengths add up along the beam.
    const CBeamChunk* pStart = pBeam->GetAnchors()[0];
    EXPECT_EQ(pStart->GetFromX(), pFirst->GetX());
    // The length before an anchor is the sum of the spans of the anchors ahead of it, which for
    // the middle one is just the first anchor's span. Before, own and after must add up to the
    // total, since every anchor draws its piece of one sloping line and the pieces have to meet at
    // the bar lines.
    EXPECT_EQ(pMiddle->GetRawLengthBefore(), pStart->GetToX() - pStart->GetFromX());
    EXPECT_EQ(pBeam->GetTotalLength(),
        pMiddle->GetRawLengthBefore() + (pMiddle->GetToX() - pMiddle->GetFromX())
            + pMiddle->GetRawLengthAfter());

    // A stem leaving shrinks the beam to its remaining measure.
    pBeam->RemoveStem(pLast);
    // RemoveStem brings the anchors up to date by itself; no layout call is needed. Both remaining
    // stems are in bar 4, so the anchors of bars 5 and 6 leave the beam, and pMiddle must not be
    // used from here on.
    EXPECT_EQ(pBeam->GetAnchors().size(), 1u);
    EXPECT_FALSE(pLast->IsBeamed());
    EXPECT_EQ(pLast->GetBeamAnchor(), nullptr);
}

// A rebuild keeps the anchors it would make again (the same objects) and hands the stems out anew
// when an anchor's run or a stem's link back to its anchor is not what it would give.
TEST(BeamTest, ARebuildKeepsItsAnchorsAndMendsAStaleRunOrAnchorLink)
{
    // A stem and its anchor know each other from both sides: the anchor lists the stem, the stem
    // points to the anchor. Each case disturbs one side for the second stem, so that a rebuild
    // which looked only at the other side would miss it. The first case disturbs nothing and shows
    // that a consistent beam stays as it is.
    struct Case
    {
        const char* what;
        std::function<void(const std::vector<CBeamChunk*>&, CStemChunk*)> spoil;
    };
    const Case cases[] = {
        { "nothing stale", [](const std::vector<CBeamChunk*>&, CStemChunk*) {} },
        { "a stem forgot its anchor",
            [](const std::vector<CBeamChunk*>&, CStemChunk* pStem) { pStem->SetBeamAnchor(nullptr); } },
        { "a stem points to the next anchor",
            [](const std::vector<CBeamChunk*>& anchors, CStemChunk* pStem) {
                pStem->SetBeamAnchor(anchors[1]);
            } },
        { "an anchor lost a stem",
            [](const std::vector<CBeamChunk*>& anchors, CStemChunk* pStem) {
                anchors[0]->RemoveStem(pStem);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBeamFixture f;
        CStemChunk* pFirst = f.AddChord(4, 8000, 5, { 0x88004 });
        CStemChunk* pSecond = f.AddChord(4, 20000, 5, { 0x88004 });
        CStemChunk* pThird = f.AddChord(5, 4000, 5, { 0x88004 });
        CBeamChunkData* pBeam = f.Beam({ pFirst, pSecond, pThird });
        const std::vector<CBeamChunk*> anchors = pBeam->GetAnchors();
        ASSERT_EQ(anchors.size(), 2u);
        c.spoil(anchors, pSecond);
        pBeam->RebuildSegments();
        // This compares pointers, not contents: the rebuild has to mend the links inside the
        // existing anchors. Anything that holds a pointer to an anchor relies on it surviving a
        // rebuild that keeps the same measures.
        EXPECT_EQ(pBeam->GetAnchors(), anchors);
        EXPECT_EQ(anchors[0]->GetStems(), (std::vector<CDurationChunk*> { pFirst, pSecond }));
        EXPECT_EQ(anchors[1]->GetStems(), (std::vector<CDurationChunk*> { pThird }));
        EXPECT_EQ(pFirst->GetBeamAnchor(), anchors[0]);
        EXPECT_EQ(pSecond->GetBeamAnchor(), anchors[0]);
        EXPECT_EQ(pThird->GetBeamAnchor(), anchors[1]);
    }
}

// A stem with more beams than a neighbour keeps only the common ones on that side and needs a hook
// for the rest. The half-beam switch picks the side when there are neighbours on both sides; at
// either end of the beam the only side with a neighbour is taken.
TEST(BeamTest, PartialBeamsPointWhereNothingContinuesElseWhereTheSwitchSays)
{
    struct Case
    {
        const char* what;
        std::vector<int> codes;
        int nSwitch;
        std::size_t nStem;
        int nLeft;
        int nRight;
    };
    const Case cases[] = {
        { "a middle sixteenth with the switch set hooks right", { 5, 6, 5 }, 1, 1, 1, 2 },
        { "a middle sixteenth with the switch 0 hooks left", { 5, 6, 5 }, 0, 1, 2, 1 },
        { "a last sixteenth hooks left whatever the switch", { 5, 6 }, 1, 1, 2, 0 },
        { "a first sixteenth hooks right whatever the switch", { 6, 5 }, 0, 0, 0, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBeamFixture f;
        std::vector<CStemChunk*> stems;
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            stems.push_back(f.AddChord(4, 4000 + int(i) * 6000, c.codes[i], { 0x88004 }));
        // The switch is also set on stems at an end of the beam, where it must not matter. It is
        // set before the beam is laid out, because that is when the levels are worked out.
        stems[c.nStem]->SetParam(CStemChunk::PARAM_HALF_BEAM, c.nSwitch);
        CBeamChunkData* pBeam = f.Beam(stems);
        ASSERT_EQ(pBeam->GetAnchors().size(), 1u);
        // The levels have one extra entry in front of the first stem and one behind the last, so
        // stem i is found at i + 1. The two numbers are the beams to the left and to the right of
        // the stem: for codes 5, 6, 5 with the switch set, the sixteenth has 1 on the left, shared
        // with the eighth, and 2 on the right.
        const CBeamChunk::TLevel& level = pBeam->GetAnchors()[0]->GetLevels().at(c.nStem + 1);
        EXPECT_EQ(level.nLeft, c.nLeft);
        EXPECT_EQ(level.nRight, c.nRight);
    }
    // The hook of a middle sixteenth pointing right, as drawing runs.
    CBeamFixture f;
    // No switch is set on these stems, yet the hook is expected on the right: a new stem starts
    // with the switch on.
    std::vector<CStemChunk*> stems;
    for (int i = 0; i < 3; ++i)
        stems.push_back(f.AddChord(4, 4000 + i * 6000, i == 1 ? 6 : 5, { 0x88004 }));
    CBeamChunk* pAnchor = f.Beam(stems)->GetAnchors()[0];
    const auto& levels = pAnchor->GetLevels();
    const int x1 = levels[1].x;
    const int x2 = levels[2].x;
    const int x3 = levels[3].x;
    // The two common runs join neighbouring stems with one beam. The hook is a run of count 2 that
    // starts at the sixteenth and is as long as the last argument, 10, instead of reaching the
    // next stem.
    EXPECT_EQ(pAnchor->CollectRuns(0, 0, 5000, 10),
        (std::vector<TBeamRun> { { 1, x1, x2 }, { 1, x2, x3 }, { 2, x2, x2 + 10 } }));
}

// Records each beam segment: count, length, rise, origin x, clip, first bar, stacking, size.
class CBeamCallPainter : public CScorePainter
{
public:
    // Keeps the arguments in the order they arrive, with the flags as 0 or 1, so that a whole call
    // can be compared as one list of numbers. Nothing is drawn.
    void DrawBeam(int nCount, int nLength, int nRise, int nLeftX, int nClipStart, int nClipEnd, int nFirstBar,
        bool bStackUpward, bool bSmall) override
    {
        calls.push_back({ nCount, nLength, nRise, nLeftX, nClipStart, nClipEnd, nFirstBar,
            bStackUpward ? 1 : 0, bSmall ? 1 : 0 });
    }
    std::vector<std::vector<int>> calls;
};

// An eighth, a sixteenth and an eighth rising by a step each, drawn at a staff spacing of 400:
// the whole beam, then the sixteenth's second beam as a hook of 450 to the side its switch says.
TEST(BeamTest, ABeamDrawsItsSegmentsAsRecorded)
{
    for (const int nSwitch : { 1, 0 }) {
        SCOPED_TRACE(nSwitch);
        // The pool has to be declared before the fixture: locals are destroyed in reverse order,
        // so the chunks that refer to its records go first.
        CDrawnObjectPool pool;
        CBeamFixture f;
        const std::vector<CStemChunk*> stems { f.AddChord(4, 4000, 5, { 0x88004 }),
            f.AddChord(4, 10000, 6, { 0x88005 }), f.AddChord(4, 16000, 5, { 0x88006 }) };
        stems[1]->SetParam(CStemChunk::PARAM_HALF_BEAM, nSwitch);
        CBeamChunkData* pBeam = f.Beam(stems);
        // The ends differ by 0x200, which is two steps over the whole beam and the rise expected
        // in every call below. The layout is run again so that the anchors are built from these
        // heights before they are placed.
        pBeam->SetStartPitch(0x08801000);
        pBeam->SetEndPitch(0x08801200);
        pBeam->LayoutSegments();
        ASSERT_EQ(pBeam->GetAnchors().size(), 1u);
        CBeamChunk* pAnchor = pBeam->GetAnchors()[0];
        std::vector<int> indices;
        pAnchor->BuildDrawnObject(pool, 1000, 200, indices, 0);
        ASSERT_EQ(indices.size(), 1u);
        CDrawnObject* pObject = pool.Get(indices[0]);
        // The anchor's own placement: from the first to the last stem at the measure's x, over
        // the beam's nominal band of staff positions.
        EXPECT_EQ(pObject->GetLeft(), 1000 + pAnchor->GetFromX());
        EXPECT_EQ(pObject->GetRight(), 1000 + pAnchor->GetToX());
        // The smaller and the larger value are compared, so the check does not depend on which of
        // top and bottom holds which. The values are plain positions without the reference bits
        // that the beam's heights carry.
        EXPECT_EQ(std::min(pObject->GetTop(), pObject->GetBottom()), 0x800C00);
        EXPECT_EQ(std::max(pObject->GetTop(), pObject->GetBottom()), 0x800E00);
        // The spacing is changed after the object was built with a unit of 200, and the hook
        // follows the new value: 450 is 9/8 of 400, where 9/8 of 200 would give 225.
        pObject->SetStaffSpacing(400);
        CBeamCallPainter painter;
        pAnchor->Draw(painter, pObject, 0, 0);
        const int x1 = 1000 + pAnchor->GetLevels()[1].x;
        const int x2 = 1000 + pAnchor->GetLevels()[2].x;
        const int x3 = 1000 + pAnchor->GetLevels()[3].x;
        const int nLength = pBeam->GetTotalLength();
        ASSERT_EQ(nLength, x3 - x1);
        // Each call gets the origin, length and rise of the whole beam, and only the clip limits
        // select the piece from one stem to the next. That keeps all the pieces on the same slope;
        // a rise given per piece would have to be rounded each time and the joints could shift.
        const std::vector<int> first { 1, nLength, 0x200, x1, x1, x2, 0x08801000, 0, 0 };
        const std::vector<int> second { 1, nLength, 0x200, x1, x2, x3, 0x08801000, 0, 0 };
        // Each gap draws its common beams, then a hook off the stem that has more.
        const std::vector<std::vector<int>> expected = nSwitch
            ? std::vector<std::vector<int>> { first, second,
                  { 2, nLength, 0x200, x1, x2, x2 + 450, 0x08801000, 0, 0 } }
            : std::vector<std::vector<int>> { first,
                  { 2, nLength, 0x200, x1, x2 - 450, x2, 0x08801000, 0, 0 }, second };
        EXPECT_EQ(painter.calls, expected);
    }
}

TEST(BeamTest, StemsReachTheBeamLine)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pLast = f.AddChord(4, 20000, 5, { 0x88006 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pLast });
    pBeam->SetPitchDirect(true, 0x08800A00);
    pBeam->SetPitchDirect(false, 0x08800E00);
    // The stem height is the beam line less the head: 0x08800A00 - 0x08800200 = 0x800, which is 8
    // steps, and the same at the other end, where line and head are both four steps higher.
    // Setting the heights directly refits the stems at once, without another layout call.
    EXPECT_EQ(pFirst->GetEffectiveHeight(), 0x08800A00 - 0x88002 * 256);
    EXPECT_EQ(pLast->GetEffectiveHeight(), 0x08800E00 - 0x88006 * 256);
}

// A beamed chord's heads take the sides of the direction it ends up with, however that direction
// came about: a beamed height set directly turns the stem without arranging the heads.
TEST(BeamTest, ABeamedChordsHeadsFollowItsDirectionAtTheBeamLine)
{
    CBeamFixture f;
    // Three seconds: up, the middle head is right of the stem; down, the outer ones are.
    CStemChunk* pChord = f.AddChord(4, 4000, 5, { 0x88004, 0x88005, 0x88006 });
    CStemChunk* pLast = f.AddChord(4, 20000, 5, { 0x88004 });
    f.Beam({ pChord, pLast });
    const int nLow = 256 * 0x88004;
    const int nHigh = 256 * 0x88006;
    struct Step
    {
        const char* what;
        int nDirectHeight; // set without arranging first; 0 none
        int y;
        bool bDown;
    };
    // The steps build on each other, because the chord keeps its direction from one to the next.
    // The two with a direct height turn the stem while the heads keep their old sides, so the
    // following call finds the direction already right and still has to arrange the heads. In the
    // last step the line itself lies under the lowest head and turns the stem.
    const Step steps[] = {
        { "up, no turn", 0, nHigh + 2000, false },
        { "turned down directly, the line below", -2000, nLow - 2100, true },
        { "down, no turn", 0, nLow - 2200, true },
        { "turned up directly, the line above", 2000, nHigh + 2100, false },
        { "the line turns it down", 0, nLow - 1900, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.nDirectHeight != 0)
            pChord->SetBeamedHeight(step.nDirectHeight);
        pChord->SetBeamedStemEnd(step.y, pChord);
        ASSERT_EQ(pChord->IsStemDown(), step.bDown);
        // Side 0 is right of the stem and side 1 left. With the stem down the outer heads stand
        // right and the middle one left, 0 1 0; with the stem up it is the reverse. Neighbouring
        // heads a second apart must never share a side, or they would overlap.
        const std::vector<int> sides
            = step.bDown ? std::vector<int> { 0, 1, 0 } : std::vector<int> { 1, 0, 1 };
        ASSERT_EQ(pChord->GetNotes().size(), sides.size());
        for (std::size_t i = 0; i < sides.size(); ++i)
            EXPECT_EQ(pChord->GetNotes()[i]->GetSide(), sides[i]) << i;
        EXPECT_TRUE(pChord->IsDisplaced());
    }
}

// A head at the beamed end of an end chord takes the beam's end along; other heads, heads of the
// middle chords and a move to another staff leave the beam where it is.
TEST(BeamTest, MovingTheHeadAtABeamedEndMovesThatEndOfTheBeam)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002, 0x88004 });
    CStemChunk* pMiddle = f.AddChord(4, 10000, 5, { 0x88004 });
    CStemChunk* pLast = f.AddChord(4, 16000, 5, { 0x88004 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pMiddle, pLast });
    pBeam->SetStartPitch(CBeamChunkData::REFERENCE_OWN | 0x801000);
    pBeam->SetEndPitch(CBeamChunkData::REFERENCE_OWN | 0x801000);
    struct Case
    {
        const char* what;
        CStemChunk* pStem;
        std::size_t nNote;
        int nCode;
        int nStart;
        int nEnd;
    };
    // The cases run in order on one beam, so the expected heights accumulate. With stems up the
    // head nearest the beam is the top one: moving it from 0x88004 to 0x88006 raises the start by
    // 2 * 256, from 0x801000 to 0x801200. One step down on the last chord lowers the end by 256 to
    // 0x800F00. The move to 0x208003 keeps the step and changes only the staff, so no end moves.
    const Case cases[] = {
        { "the first chord's top head, two steps up", pFirst, 1, 0x88006, 0x801200, 0x801000 },
        { "the first chord's lower head", pFirst, 0, 0x88001, 0x801200, 0x801000 },
        { "a middle chord", pMiddle, 0, 0x88008, 0x801200, 0x801000 },
        { "the last chord, one step down", pLast, 0, 0x88003, 0x801200, 0x800F00 },
        { "to the staff above", pLast, 0, 0x208003, 0x801200, 0x800F00 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNoteChunk* pNote = c.pStem->GetNotes()[c.nNote];
        ASSERT_TRUE(f.Edit([&] { pNote->SetPitch(&f.context.transaction, c.nCode, false); }));
        EXPECT_EQ(pNote->GetCode(), c.nCode);
        EXPECT_EQ(pBeam->GetStartPitch() & ~CBeamChunkData::REFERENCE_MASK, c.nStart);
        EXPECT_EQ(pBeam->GetEndPitch() & ~CBeamChunkData::REFERENCE_MASK, c.nEnd);
    }
    // One undo step takes the head and the beam's end back.
    ASSERT_TRUE(f.context.stack.Undo());
    // The first undo takes back the move to the other staff, which had left the beam alone. The
    // second takes back the step down, and the head and the beam's end return together.
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pLast->GetFirstNote()->GetCode(), 0x88004);
    EXPECT_EQ(pBeam->GetEndPitch() & ~CBeamChunkData::REFERENCE_MASK, 0x801000);
}

// A head moved inside a beamed group leaves the beam line where it is: the chord's stem is fitted
// to the line again, and undo gives back the old length.
TEST(BeamTest, MovingAMiddleHeadKeepsItsStemAtTheBeamLine)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pMiddle = f.AddChord(4, 10000, 5, { 0x88004 });
    CStemChunk* pLast = f.AddChord(4, 16000, 5, { 0x88002 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pMiddle, pLast });
    pBeam->SetPitchDirect(true, CBeamChunkData::REFERENCE_OWN | 0x801000);
    pBeam->SetPitchDirect(false, CBeamChunkData::REFERENCE_OWN | 0x801000);
    const int nLine = pMiddle->GetTop();
    const int nHeight = pMiddle->GetEffectiveHeight();
    for (const int nCode : { 0x88006, 0x88001 }) {
        SCOPED_TRACE(nCode);
        ASSERT_TRUE(f.Edit([&] { pMiddle->GetFirstNote()->SetPitch(&f.context.transaction, nCode, false); }));
        EXPECT_EQ(pMiddle->GetTop(), nLine);
        // The line stays, so the stem loses what the head gains, always measured from the first
        // pitch 0x88004. The height starts at 0x801000 - 0x800400 = 3072; with the head at 0x88006
        // it becomes 3072 - 512 = 2560, and with the head at 0x88001 it becomes 3072 + 768 = 3840.
        EXPECT_EQ(pMiddle->GetEffectiveHeight(), nHeight - (nCode - 0x88004) * 256);
    }
    ASSERT_TRUE(f.context.stack.Undo());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pMiddle->GetEffectiveHeight(), nHeight);
    EXPECT_EQ(pMiddle->GetTop(), nLine);
}

// Pinning a beamed chord to a voice pins its whole beam, in one undo step; unpinning is the
// chord's own.
TEST(BeamTest, APinnedVoiceGoesToTheWholeBeamAndUndoesAsOneStep)
{
    CBeamFixture f;
    const std::vector<CStemChunk*> stems { f.AddChord(4, 4000, 5, { 0x88004 }),
        f.AddChord(4, 10000, 5, { 0x88005 }), f.AddChord(4, 16000, 5, { 0x88006 }) };
    f.Beam(stems);
    CStemChunk* pLone = f.AddChord(4, 22000, 4, { 0x88004 });
    // Reads the pinned voice of each chord, the three beamed ones first and the lone quarter last;
    // -1 means that no voice is pinned. The lone chord is there to show that pinning stops at the
    // end of the beam.
    const auto pinned = [&] {
        std::vector<int> voices;
        for (const CStemChunk* pStem : { stems[0], stems[1], stems[2], pLone })
            voices.push_back(pStem->GetPermanentVoice());
        return voices;
    };
    ASSERT_TRUE(f.Edit([&] { stems[1]->ChangePermanentVoice(&f.context.transaction, 2); }));
    EXPECT_EQ(pinned(), (std::vector<int> { 2, 2, 2, -1 }));
    EXPECT_FALSE(f.Edit([&] { stems[0]->ChangePermanentVoice(&f.context.transaction, 2); }))
        << "a voice pinned already records nothing";
    ASSERT_TRUE(f.Edit([&] { stems[2]->ResetPermanentVoice(&f.context.transaction); }));
    EXPECT_EQ(pinned(), (std::vector<int> { 2, 2, -1, -1 }));
    // Two undos cover the three edits, because pinning to a voice that was already pinned left no
    // step on the stack.
    ASSERT_TRUE(f.context.stack.Undo());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pinned(), (std::vector<int> { -1, -1, -1, -1 }));
    // Without an undo stack the values are set directly.
    pLone->ChangePermanentVoice(nullptr, 1);
    EXPECT_EQ(pLone->GetPermanentVoice(), 1);
}

TEST(BeamTest, EndHeightsComeFromTheEndStemsAndStayFiveStepsClearOfEveryNote)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pHigh = f.AddChord(4, 10000, 5, { 0x88010 });
    CStemChunk* pLast = f.AddChord(4, 16000, 5, { 0x8800A }, -1792);
    CBeamChunkData* pBeam = f.Beam({ pFirst, pHigh, pLast });
    pBeam->RecalcEndPitches(nullptr);
    EXPECT_FALSE(pLast->IsStemDown()) << "the last stem turns to the first's direction";
    // The first stem's tip would be at 0x88002 + 7 = 0x88009 and the last one's, once turned up,
    // at 0x8800A + 7 = 0x88011. The high middle note asks for 0x88010 + 5 = 0x88015, which is
    // above both, so both ends are raised to 0x08801500.
    EXPECT_EQ(pBeam->GetStartPitch(), (0x88010 + 5) * 256);
    EXPECT_EQ(pBeam->GetEndPitch(), (0x88010 + 5) * 256);

    // A note on the staff above among the stems: the references disagree, the beam stays on its own
    // staff, and that note's clearance (another reference) does not apply.
    CBeamFixture g;
    CStemChunk* pA = g.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pB = g.AddChord(4, 16000, 5, { 0x208030 });
    CBeamChunkData* pMixed = g.Beam({ pA, pB });
    pMixed->RecalcEndPitches(nullptr);
    EXPECT_EQ(pMixed->GetStartPitch() & CBeamChunkData::REFERENCE_MASK, 0x08000000);
    EXPECT_EQ(pMixed->GetStartPitch(), 0x88002 * 256 + 1792);
    // Only the staff reference of the stem tip is replaced. The tip is 0x20803000 + 0x700 =
    // 0x20803700; the mask clears the 0x20 and the own staff's 0x08 is put in, giving 0x08803700.
    // The start stays at its own tip, 0x08800900: had the high note's clearance counted, it would
    // have been lifted far above that.
    EXPECT_EQ(pMixed->GetEndPitch(), 0x08000000 | ((0x208030 * 256 + 1792) & 0xD0FFFFFF));
}

TEST(BeamTest, ACopyTakesTheBeamOverTheCopiedStemsAndFitsAPartOfItAnew)
{
    CBeamFixture f;
    CStemChunk* pA = f.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pB = f.AddChord(4, 10000, 5, { 0x88010 });
    CStemChunk* pC = f.AddChord(4, 16000, 5, { 0x88004 });
    CBeamChunkData* pBeam = f.Beam({ pA, pB, pC });
    pBeam->SetPitchDirect(true, 0x08801000);
    pBeam->SetPitchDirect(false, 0x08801200);

    // Two copied stems are enough to carry the beam; one is not.
    const struct
    {
        std::vector<CStemChunk*> marked;
        bool bMarked;
    } marks[] = { { {}, false }, { { pB }, false }, { { pB, pC }, true }, { { pA, pB, pC }, true } };
    // The mark of a beam is not stored but follows from its stems, so each round sets the marks of
    // all three stems, also clearing those left by the round before.
    for (const auto& c : marks) {
        SCOPED_TRACE(c.marked.size());
        for (CStemChunk* pStem : { pA, pB, pC })
            pStem->SetMarked(std::find(c.marked.begin(), c.marked.end(), pStem) != c.marked.end());
        EXPECT_EQ(pBeam->IsMarked(), c.bMarked);
    }

    // The whole beam copied two steps higher keeps its slope, shifted with the notes.
    CStemChunk* pX = f.AddChord(5, 4000, 5, { 0x88004 });
    CStemChunk* pY = f.AddChord(5, 10000, 5, { 0x88012 });
    CStemChunk* pZ = f.AddChord(5, 16000, 5, { 0x88006 });
    // Copies the beam the way a paste does: the map leads from the id of each source stem to the
    // chord pasted for it, and source stems absent from the map are left out of the copy. The new
    // beam is the last spanner of the staff, which holds only because exactly one was added, as
    // checked just before.
    const auto copy = [&](const std::vector<std::pair<CStemChunk*, CStemChunk*>>& pairs) {
        CPasteAssociationsMap map;
        for (const auto& [pFrom, pTo] : pairs)
            map.AddPastedObject(pFrom->GetObjectId(), pTo);
        const std::size_t nBefore = f.Staff()->GetSpanners().size();
        EXPECT_TRUE(f.Edit([&] { pBeam->CopyTo(f.Staff(), &f.context.transaction, &map, 0, 0); }));
        EXPECT_EQ(f.Staff()->GetSpanners().size(), nBefore + 1);
        return dynamic_cast<CBeamChunkData*>(f.Staff()->GetSpanners().back());
    };
    CBeamChunkData* pWhole = copy({ { pA, pX }, { pB, pY }, { pC, pZ } });
    ASSERT_NE(pWhole, nullptr);
    EXPECT_EQ(pWhole->GetStems(), (std::vector<CDurationChunk*> { pX, pY, pZ }));
    EXPECT_EQ(pWhole->GetStartPitch(), 0x08801000 + 2 * 256);
    EXPECT_EQ(pWhole->GetEndPitch(), 0x08801200 + 2 * 256);
    // Undo takes the first copy away, which frees the chords of bar 5 for the next one.
    ASSERT_TRUE(f.context.stack.Undo());

    // A copy of the last two stems starts elsewhere than the source's heights: its ends come from
    // its own stems, the first at its stem's tip, the last clear of the high note.
    CBeamChunkData* pPart = copy({ { pB, pY }, { pC, pZ } });
    ASSERT_NE(pPart, nullptr);
    EXPECT_EQ(pPart->GetStems(), (std::vector<CDurationChunk*> { pY, pZ }));
    // The copy starts at what was the second stem, so the source's start height has no counterpart
    // here. The first end is the tip 0x88012 + 7 = 0x88019. The last chord's own tip, 0x88006 + 7
    // = 0x8800D, would lie under the high note, so that end goes to 0x88012 + 5 = 0x88017.
    EXPECT_EQ(pPart->GetStartPitch(), 0x88012 * 256 + 1792);
    EXPECT_EQ(pPart->GetEndPitch(), (0x88012 + 5) * 256);
}

TEST(BeamTest, FlipMirrorsBothHeightsAboutTheEndChords)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002, 0x88004 });
    CStemChunk* pLast = f.AddChord(4, 16000, 5, { 0x88006 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pLast });
    pBeam->SetPitchDirect(true, 0x08800B00);
    pBeam->SetPitchDirect(false, 0x08800D00);
    pBeam->Flip(nullptr);
    // An end is mirrored about the middle of its chord: lowest plus highest head, less the old
    // height. For the start this is 0x08800200 + 0x08800400 - 0x08800B00 = 0x087FFB00. The line
    // was 7 steps above the top head and is now 7 steps below the lowest one, so the stem keeps
    // its length and the reference bits come out unchanged.
    EXPECT_EQ(pBeam->GetStartPitch(), (0x88002 + 0x88004) * 256 - 0x08800B00);
    EXPECT_EQ(pBeam->GetEndPitch(), (0x88006 + 0x88006) * 256 - 0x08800D00);
    EXPECT_LT(pFirst->GetStemHeight(), 0) << "both ends pointed up: the stems turn down";
    EXPECT_LT(pLast->GetStemHeight(), 0);
}

TEST(BeamTest, SplittingAndMergingMoveTheStemsAndUndoAsOneStep)
{
    struct Case
    {
        const char* what;
        std::function<CBeamChunkData*(CBeamChunkData*, std::vector<CStemChunk*>&, CEditTransaction*)> edit;
        // The number of stems left in the old beam and the number in the beam the edit hands back.
        // The original keeps the named stem in both kinds of split: splitting after it sends the
        // later stems away, splitting before it the earlier ones.
        std::size_t nKept;
        std::size_t nMoved;
    };
    const Case cases[] = {
        { "after the second stem",
            [](CBeamChunkData* p, std::vector<CStemChunk*>& s, CEditTransaction* t) {
                p->SplitAfter(t, s[1]);
                return s[3]->GetBeamData();
            },
            2, 2 },
        { "before the second stem",
            [](CBeamChunkData* p, std::vector<CStemChunk*>& s, CEditTransaction* t) {
                p->SplitBefore(t, s[1]);
                return s[0]->GetBeamData();
            },
            3, 1 },
        { "after the last stem: nothing",
            [](CBeamChunkData* p, std::vector<CStemChunk*>& s, CEditTransaction* t) {
                p->SplitAfter(t, s[3]);
                return static_cast<CBeamChunkData*>(nullptr);
            },
            4, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBeamFixture f;
        std::vector<CStemChunk*> stems;
        for (int i = 0; i < 4; ++i)
            stems.push_back(f.AddChord(4 + i / 2, 4000 + (i % 2) * 10000, 5, { 0x88004 }));
        CBeamChunkData* pBeam = f.Beam(stems);
        const std::vector<BYTE> before = f.context.Save();
        CBeamChunkData* pNew = nullptr;
        // The edit is the left operand, so it runs in every case. Only the case that moves nothing
        // may do without a new undo step.
        ASSERT_TRUE(f.Edit([&] { pNew = c.edit(pBeam, stems, &f.context.transaction); }) || c.nMoved == 0);
        EXPECT_EQ(pBeam->GetStems().size(), c.nKept);
        if (c.nMoved == 0) {
            EXPECT_EQ(f.Staff()->GetSpanners().size(), 1u);
            continue;
        }
        ASSERT_NE(pNew, nullptr);
        ASSERT_NE(pNew, pBeam);
        EXPECT_EQ(pNew->GetStems().size(), c.nMoved);
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_TRUE(f.context.Save() == before);
        EXPECT_EQ(pBeam->GetStems().size(), 4u);
    }

    CBeamFixture f;
    std::vector<CStemChunk*> stems;
    for (int i = 0; i < 4; ++i)
        stems.push_back(f.AddChord(4, 2000 + i * 6000, 5, { 0x88004 }));
    CBeamChunkData* pLeft = f.Beam({ stems[0], stems[1] });
    CBeamChunkData* pRight = f.Beam({ stems[2], stems[3] });
    const std::vector<BYTE> before = f.context.Save();
    ASSERT_TRUE(f.Edit([&] { pLeft->MergeFrom(&f.context.transaction, pRight); }));
    EXPECT_EQ(pLeft->GetStems().size(), 4u);
    // The merged beam takes over the stems and the other one leaves the staff, so pRight must not
    // be used after this edit. Undo has to bring back that beam as well, which the comparison of
    // the saved bytes covers.
    EXPECT_EQ(f.Staff()->GetSpanners().size(), 1u);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
}

TEST(BeamTest, AStemJoinsThroughTheSpannerBaseRecordedOnlyWhenTheTransactionRecords)
{
    for (const bool bRecording : { false, true }) {
        SCOPED_TRACE(bRecording);
        CBeamFixture f;
        const std::vector<CStemChunk*> stems = f.AddThreeChordsOverTwoBars();
        CBeamChunkData* pOld = f.Beam({ stems[0], stems[1] });
        CBeamChunkData* pNew = f.Beam({ stems[2] });
        // The call goes through the base class on purpose: code that knows only spanners must get
        // the same treatment as code that knows it has a beam, including the stem leaving its old
        // beam.
        CLongChunkData& base = *pNew;
        const std::vector<BYTE> before = f.context.Save();
        const int nUndo = f.context.stack.GetUndoCount();
        // A stem of another beam leaves that beam first, also when joined through the base.
        const auto join = [&] { base.Associate(bRecording ? &f.context.transaction : nullptr, stems[1]); };
        if (bRecording)
            ASSERT_TRUE(f.Edit(join));
        else
            join();
        EXPECT_EQ(stems[1]->GetBeamData(), pNew);
        EXPECT_EQ(pOld->GetStems(), std::vector<CDurationChunk*> { stems[0] });
        // The joining stem is earlier than the one already there, so it becomes the first, and the
        // beam now reaches from bar 4 to bar 5 with two anchors. The old beam stays on with a
        // single stem; losing a stem to another beam does not remove it.
        EXPECT_EQ(pNew->GetStems(), (std::vector<CDurationChunk*> { stems[1], stems[2] }));
        EXPECT_EQ(pNew->GetAnchors().size(), 2u);
        if (bRecording) {
            ASSERT_TRUE(f.context.stack.Undo());
            EXPECT_TRUE(f.context.Save() == before);
            EXPECT_EQ(stems[1]->GetBeamData(), pOld);
        } else {
            EXPECT_EQ(f.context.stack.GetUndoCount(), nUndo);
        }
        base.Deassociate(nullptr, stems[2]);
        EXPECT_EQ(stems[2]->GetBeamData(), nullptr);
        // The count is back at its starting value on both paths: the direct join never touched the
        // stack, and the recorded one has been undone. Leaving the beam without a transaction adds
        // nothing either.
        EXPECT_EQ(f.context.stack.GetUndoCount(), nUndo);
    }
}

TEST(BeamTest, DeletingRecordsTheHeightsAndUndoBringsTheBeamBack)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pLast = f.AddChord(5, 4000, 5, { 0x88006 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pLast });
    pBeam->SetPitchDirect(true, 0x20801100);
    const DWORD id = pBeam->GetObjectId();
    const std::vector<BYTE> before = f.context.Save();
    // Deleting any one anchor deletes the whole beam; the second is used here so that the start
    // anchor gets no special part in it.
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pBeam->GetAnchors()[1]->Delete(&f.context.transaction)); }));
    EXPECT_EQ(f.Staff()->FindLongChunkData(id), nullptr);
    EXPECT_FALSE(pFirst->IsBeamed());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
    // The beam is looked up again by its id, because undo may have made a new object and pBeam is
    // not to be relied on after the deletion. The chords were never deleted, so their old pointers
    // can still be compared.
    auto* pBack = dynamic_cast<CBeamChunkData*>(f.Staff()->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetStartPitch(), 0x20801100);
    EXPECT_EQ(pBack->GetStems(), (std::vector<CDurationChunk*> { pFirst, pLast }));
    EXPECT_EQ(pBack->GetAnchors().size(), 2u);
}

TEST(BeamTest, ARecordReadsBackWithNewAnchors)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88002 });
    CStemChunk* pLast = f.AddChord(5, 4000, 6, { 0x88006 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pLast });
    pBeam->SetPitchDirect(true, 0x08800F00);
    pBeam->SetPitchDirect(false, 0x08801100);
    const std::vector<BYTE> bytes = f.context.Save();
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, document);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(1);
    ASSERT_EQ(pStaff->GetSpanners().size(), 1u);
    auto* pBack = dynamic_cast<CBeamChunkData*>(pStaff->GetSpanners()[0]);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetStartPitch(), 0x08800F00);
    EXPECT_EQ(pBack->GetEndPitch(), 0x08801100);
    ASSERT_EQ(pBack->GetStems().size(), 2u);
    EXPECT_EQ(pBack->GetStems()[0]->GetMeasure(), pStaff->GetMeasure(4));
    EXPECT_EQ(pBack->GetStems()[1]->GetDurationCode(), 6);
    EXPECT_EQ(pBack->GetStems()[0]->GetBeamData(), pBack);
    ASSERT_EQ(pBack->GetAnchors().size(), 2u);
    // Anchors are not part of the record and are made while loading. Each must have an id of its
    // own, different from 0, and a lookup of long chunk data by that id must find nothing, so that
    // an anchor is not taken for a beam.
    for (const CBeamChunk* pAnchor : pBack->GetAnchors()) {
        EXPECT_NE(pAnchor->GetObjectId(), 0u);
        EXPECT_EQ(pLoaded->GetPart(0)->FindLongChunkData(pAnchor->GetObjectId()), nullptr);
    }
    EXPECT_NE(pBack->GetAnchors()[0]->GetObjectId(), pBack->GetAnchors()[1]->GetObjectId());
    // From the first load on the file reads back unchanged.
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_TRUE(pTwice);
    EXPECT_TRUE(SaveScoreBytes(*pTwice) == once);
}

// The record's bytes: the spanner fields (no ends for a beam), a two-byte stem count, the stem
// ids in list order and the two heights, all big-endian.
TEST(BeamTest, TheRecordHoldsATwoByteStemCountTheStemIdsAndBothHeights)
{
    CBeamFixture f;
    const std::vector<CStemChunk*> stems = f.AddThreeChordsOverTwoBars();
    CBeamChunkData* pBeam = f.Beam(stems);
    pBeam->SetPitchDirect(true, 0x08800F00);
    pBeam->SetPitchDirect(false, 0x08801100);
    CZAVWriter writer;
    pBeam->Write(writer);
    std::vector<BYTE> expected;
    const auto put = [&expected](DWORD value, int nBytes) {
        // Writes the highest byte first: for two bytes the shifts are 8 and 0, and the cast keeps
        // the low eight bits of each result.
        for (int nShift = 8 * (nBytes - 1); nShift >= 0; nShift -= 8)
            expected.push_back(BYTE(value >> nShift));
    };
    put(CBeamChunkData::TAG, 4);
    // The length counts the whole record including its header: 10 for tag, length and id, 13 for
    // the spanner fields (three of 4 bytes and one single byte), 2 for the stem count, 3 * 4 for
    // the ids and 2 * 4 for the heights, 45 in all. With n stems it is 33 + 4 * n.
    put(10 + 13 + 2 + 3 * 4 + 2 * 4, 2);
    put(pBeam->GetObjectId(), 4);
    put(f.Staff()->GetObjectId(), 4);
    put(0, 4);
    put(0, 4);
    put(0, 1);
    put(3, 2);
    for (const CStemChunk* pStem : stems)
        put(pStem->GetObjectId(), 4);
    put(0x08800F00, 4);
    put(0x08801100, 4);
    EXPECT_EQ(std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength()), expected);
}

// The stem after and before a stem of the beam; none past the ends or for a stem it does not hold.
TEST(BeamTest, EachStemKnowsItsNeighboursInTheBeam)
{
    CBeamFixture f;
    const std::vector<CStemChunk*> stems = f.AddThreeChordsOverTwoBars();
    CStemChunk* pOutside = f.AddChord(6, 4000, 5, { 0x88006 });
    const CBeamChunkData* pBeam = f.Beam(stems);
    struct Case
    {
        const CStemChunk* pStem;
        const CDurationChunk* pNext;
        const CDurationChunk* pPrevious;
    };
    for (const Case& c : { Case { stems[0], stems[1], nullptr }, Case { stems[1], stems[2], stems[0] },
             Case { stems[2], nullptr, stems[1] }, Case { pOutside, nullptr, nullptr },
             Case { nullptr, nullptr, nullptr } }) {
        // Both calls take a stem and give a stem, although one of them speaks of anchors. A null
        // argument and a stem outside the beam give null, just like stepping past an end, so a
        // caller cannot tell these apart from the result.
        EXPECT_EQ(pBeam->GetNextAnchor(c.pStem), c.pNext);
        EXPECT_EQ(pBeam->GetPreviousMember(c.pStem), c.pPrevious);
    }
}

// A record that lists the stems out of their order reads back sorted by bar and position, its
// anchors holding their runs, and saves as the file in order does.
TEST(BeamTest, StemsListedOutOfOrderReadBackInOrder)
{
    CBeamFixture f;
    f.Beam(f.AddThreeChordsOverTwoBars());
    CStandaloneScoreDocument first;
    std::unique_ptr<CScore> pOnce = LoadScoreBytes(f.context.Save(), first);
    ASSERT_TRUE(pOnce);
    // Saved as loaded, the ids written are those the objects hold.
    const std::vector<BYTE> once = SaveScoreBytes(*pOnce);
    const auto* pBeam = dynamic_cast<const CBeamChunkData*>(
        pOnce->GetPart(0)->GetSystemManager()->GetStaff(1)->GetSpanners().at(0));
    ASSERT_NE(pBeam, nullptr);
    ASSERT_EQ(pBeam->GetStems().size(), 3u);
    // Gives the ids as they stand in the file, four bytes each with the highest first, so that the
    // stem list can be found and replaced in the saved bytes without parsing them.
    const auto idBytes = [](const std::vector<const CDurationChunk*>& stems) {
        std::vector<BYTE> bytes;
        for (const CDurationChunk* pStem : stems)
            for (int nShift = 24; nShift >= 0; nShift -= 8)
                bytes.push_back(BYTE(pStem->GetObjectId() >> nShift));
        return bytes;
    };
    const std::vector<CDurationChunk*>& stems = pBeam->GetStems();
    const std::vector<BYTE> inOrder = idBytes({ stems[0], stems[1], stems[2] });
    const std::vector<BYTE> shuffled = idBytes({ stems[2], stems[0], stems[1] });
    std::vector<BYTE> bytes = once;
    const auto at = std::search(bytes.begin(), bytes.end(), inOrder.begin(), inOrder.end());
    ASSERT_NE(at, bytes.end());
    // The second search starts one byte further on and must find nothing. Only then is the place
    // found certain to be the beam's stem list and not some other spot with the same bytes.
    ASSERT_EQ(std::search(std::next(at), bytes.end(), inOrder.begin(), inOrder.end()), bytes.end());
    // The three ids are only reordered, to third, first, second. The record keeps its size, so no
    // length or count in the file has to be adjusted.
    std::copy(shuffled.begin(), shuffled.end(), at);

    CStandaloneScoreDocument second;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, second);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(1);
    const auto* pBack = dynamic_cast<const CBeamChunkData*>(pStaff->GetSpanners().at(0));
    ASSERT_NE(pBack, nullptr);
    ASSERT_EQ(pBack->GetStems().size(), 3u);
    EXPECT_EQ(idBytes({ pBack->GetStems()[0], pBack->GetStems()[1], pBack->GetStems()[2] }), inOrder);
    ASSERT_EQ(pBack->GetAnchors().size(), 2u);
    EXPECT_EQ(pBack->GetAnchors()[0]->GetStems().size(), 2u);
    EXPECT_EQ(pBack->GetAnchors()[1]->GetStems().size(), 1u);
    EXPECT_EQ(pBack->GetAnchors()[1]->GetMeasure(), pStaff->GetMeasure(5));
    EXPECT_TRUE(SaveScoreBytes(*pLoaded) == once);
}

TEST(BeamTest, ADragOfOneEndMergesIntoOneHeightChange)
{
    CBeamFixture f;
    CBeamChunkData* pBeam
        = f.Beam({ f.AddChord(4, 4000, 5, { 0x88002 }), f.AddChord(4, 9000, 5, { 0x88004 }) });
    CBeamChunk* pAnchor = pBeam->GetAnchors()[0];
    TDragInfo drag;
    drag.nKind = CLongChunk::DRAG_START;
    // Ten moves of the same end inside one group: each new height replaces the last one in the
    // operation already recorded. The old value stays that of the first move, 0x08801000, and the
    // new one is 0x08801000 + 10 * 256 = 0x08801A00, so a single undo skips all the stages
    // between.
    ASSERT_TRUE(f.Edit([&] {
        for (int i = 1; i <= 10; ++i)
            pAnchor->OnDrag(drag, 0, 0x08801000 + i * 256, &f.context.transaction);
    }));
    ASSERT_EQ(f.context.stack.GetGroup(0)->GetCount(), 1);
    const auto* pOperation
        = dynamic_cast<const COpBeamPitchEx*>(f.context.stack.GetGroup(0)->GetMembers().front().get());
    ASSERT_NE(pOperation, nullptr);
    EXPECT_EQ(pOperation->GetOldValue(), 0x08801000);
    EXPECT_EQ(pOperation->GetNewValue(), 0x08801A00);
    EXPECT_EQ(pBeam->GetStartPitch(), 0x08801A00);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pBeam->GetStartPitch(), 0x08801000);

    // The handle changes between the two moves, and changes of different ends do not merge: the
    // group holds two operations, yet it is still a single undo step.
    ASSERT_TRUE(f.Edit([&] {
        pAnchor->OnDrag(drag, 0, 0x08801100, &f.context.transaction);
        drag.nKind = CLongChunk::DRAG_END;
        pAnchor->OnDrag(drag, 0, 0x08801200, &f.context.transaction);
    }));
    EXPECT_EQ(f.context.stack.GetGroup(0)->GetCount(), 2);
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

TEST(BeamTest, AChordJoinsTheBeamsOfItsNeighbours)
{
    struct Case
    {
        const char* what;
        std::function<void(CStemChunk*, CEditTransaction*)> edit;
        // Beams of the first five chords before: -1 none.
        std::vector<int> before;
        std::size_t nChord;
        // Stems of the edited chord's beam afterwards and its position there.
        std::size_t nStems;
        std::size_t nIndex;
        std::size_t nBeams;
    };
    // Joining the neighbours merges whatever beams lie on both sides with the chord between them.
    // The other two edits take the chord out of its present beam when needed and place it in the
    // beam of the one neighbour.
    const auto neighbours = [](CStemChunk* p, CEditTransaction* t) { p->BeamToNeighbours(t); };
    const auto next = [](CStemChunk* p, CEditTransaction* t) { p->BeamToNext(t); };
    const auto previous = [](CStemChunk* p, CEditTransaction* t) { p->BeamToPrevious(t); };
    // In the last case chords 0 to 3 already share one beam, so joining chord 1 to the previous
    // one means ending the beam there: chords 0 and 1 stay together, chords 2 and 3 form the
    // second beam. In the second case the chords next to the edited one have no beam, so the new
    // beam holds the chord alone.
    const Case cases[] = {
        { "between two beamed neighbours: one beam", neighbours, { 0, 0, -1, 1, 1 }, 2, 5, 2, 1 },
        { "without beamed neighbours: a new beam", neighbours, { -1, -1, -1, 1, 1 }, 1, 1, 0, 2 },
        { "to the next chord's beam as its first", next, { 0, 0, 0, 1, 1 }, 2, 3, 0, 2 },
        { "to the previous chord's beam as its last", previous, { 0, 0, 0, 0, -1 }, 1, 2, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBeamFixture f;
        std::vector<CStemChunk*> stems;
        for (int i = 0; i < 5; ++i)
            stems.push_back(f.AddChord(4, 2000 + i * 5000, 5, { 0x88004 }));
        std::vector<std::vector<CStemChunk*>> groups(2);
        for (std::size_t i = 0; i < stems.size(); ++i) {
            if (c.before[i] >= 0)
                groups[std::size_t(c.before[i])].push_back(stems[i]);
        }
        for (const auto& group : groups) {
            // An empty group must not be made into a beam: it would stand on the staff without
            // stems and upset the count of beams checked below.
            if (!group.empty())
                f.Beam(group);
        }
        const std::vector<BYTE> before = f.context.Save();
        ASSERT_TRUE(f.Edit([&] { c.edit(stems[c.nChord], &f.context.transaction); }));
        const CBeamChunkData* pBeam = stems[c.nChord]->GetBeamData();
        ASSERT_NE(pBeam, nullptr);
        ASSERT_EQ(pBeam->GetStems().size(), c.nStems);
        EXPECT_EQ(pBeam->GetStems()[c.nIndex], stems[c.nChord]);
        EXPECT_EQ(f.Staff()->GetSpanners().size(), c.nBeams);
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_TRUE(f.context.Save() == before);
    }
}

TEST(BeamTest, AFirstBeamedStemFlipsItsBeamAndAnotherStaysAsItIs)
{
    CBeamFixture f;
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, { 0x88004 });
    CStemChunk* pLast = f.AddChord(4, 16000, 5, { 0x88004 });
    CBeamChunkData* pBeam = f.Beam({ pFirst, pLast });
    // The last stem is tried first, while the height is still at its initial value; the call gives
    // false and changes nothing. The first stem passes the flip on to the beam: 2 * 0x08800400 -
    // 0x08801000 = 0x087FF800, so the line goes from 12 steps above the head to 12 below it.
    EXPECT_FALSE(pLast->FlipStem(nullptr, false));
    EXPECT_EQ(pBeam->GetStartPitch(), 0x08801000);
    EXPECT_TRUE(pFirst->FlipStem(nullptr, false));
    EXPECT_EQ(pBeam->GetStartPitch(), 2 * 0x88004 * 256 - 0x08801000);
    EXPECT_LT(pLast->GetStemHeight(), 0);
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

TEST(BeamTest, AStemTwoDamagedBeamsListBelongsToTheFirstAndLeavesNoLinkBehind)
{
    CBeamFixture f;
    CStemChunk* pStem = f.AddChord(4, 4000, 5, { 0x88004 });
    CBeamChunkData* pFirst = CBeamChunkData::Create(nullptr, f.Staff());
    CBeamChunkData* pSecond = CBeamChunkData::Create(nullptr, f.Staff());
    ASSERT_TRUE(pFirst && pSecond);
    // Links the stem to both beams by hand, with the id in the link row and the attachment made
    // from both sides, as two records naming the same stem would. The order decides: the beam that
    // attaches first gets the stem, and the second attempt must leave neither a list entry nor a
    // back link.
    for (CBeamChunkData* pBeam : { pFirst, pSecond }) {
        pBeam->PrepareLinks();
        pBeam->AddLinkId(CBeamChunkData::ROW_STEMS, pStem->GetObjectId());
        pBeam->AttachChild(pStem);
        pStem->AttachChild(pBeam);
    }
    EXPECT_EQ(pStem->GetBeamData(), pFirst);
    EXPECT_EQ(pFirst->GetStems().size(), 1u);
    EXPECT_TRUE(pSecond->GetStems().empty());
    // The stem goes first; neither beam may keep it.
    pStem->DetachFromVerticalEvent(true);
    EXPECT_TRUE(pFirst->GetStems().empty());
    // Nothing is expected of these calls but that they return: a beam that still held the stem, or
    // an anchor that still listed it, would reach for a chord that has gone.
    pFirst->RebuildSegments();
    pSecond->RebuildSegments();
}

TEST(BeamTest, DeletingABeamedChordIsUndoneIntoItsBeamAndALoneStemLeavesNoBeam)
{
    CBeamFixture f;
    std::vector<CStemChunk*> stems;
    for (int i = 0; i < 3; ++i)
        stems.push_back(f.AddChord(4, 4000 + 8000 * i, 5, { 0x88004 }));
    CBeamChunkData* pBeam = f.Beam(stems);
    const std::vector<BYTE> before = f.context.Save();
    ASSERT_TRUE(f.Edit([&] { stems[1]->Delete(&f.context.transaction); }));
    EXPECT_EQ(pBeam->GetStems().size(), 2u);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pBeam->GetStems().size(), 3u);
    EXPECT_TRUE(f.context.Save() == before);
    // Undo made the deleted chord anew.
    stems.clear();
    // The old pointer in stems[1] belongs to the deleted chord, so the list is filled again from
    // the beam before any more edits.
    for (CDurationChunk* pStem : pBeam->GetStems())
        stems.push_back(dynamic_cast<CStemChunk*>(pStem));
    ASSERT_EQ(stems.size(), 3u);
    ASSERT_TRUE(stems[1]);

    // Two chords: the survivor is no longer beamed, and undo gives the beam back.
    ASSERT_TRUE(f.Edit([&] { stems[2]->Delete(&f.context.transaction); }));
    ASSERT_TRUE(f.Edit([&] { stems[1]->Delete(&f.context.transaction); }));
    EXPECT_FALSE(stems[0]->IsBeamed());
    EXPECT_TRUE(f.Staff()->GetSpanners().empty());
    ASSERT_TRUE(f.context.stack.Undo());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
}

TEST(BeamTest, AnEvenChordSplitsIntoTwoVoicesAndOtherChordsStayWhole)
{
    {
        SCOPED_TRACE("four notes: the lower two go to a new stem pointing down");
        CBeamFixture f;
        // The stem starts out pointing down, so the split has to turn it as well: it keeps the
        // upper two notes and must end up pointing up, with the new stem below it pointing down.
        CStemChunk* pStem = f.AddChord(4, 4000, 4, { 0x88000, 0x88002, 0x88004, 0x88006 }, -1792);
        pStem->SetParam(CDurationChunk::PARAM_DOTS, 1);
        const std::vector<BYTE> before = f.context.Save();
        bool bSplit = false;
        ASSERT_TRUE(f.Edit([&] { bSplit = pStem->SplitChordIntoVoices(&f.context.transaction); }));
        EXPECT_TRUE(bSplit);
        CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
        CStemChunk* pNew = nullptr;
        // The voice the new stem gets is left open: every voice of the event is looked at, and the
        // stem that is not the original one is taken. An empty voice gives null and is passed
        // over.
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            auto* pOther = dynamic_cast<CStemChunk*>(pEvent->GetVoice(v));
            if (pOther && pOther != pStem)
                pNew = pOther;
        }
        ASSERT_NE(pNew, nullptr);
        EXPECT_FALSE(pStem->IsStemDown());
        EXPECT_TRUE(pNew->IsStemDown());
        EXPECT_EQ(pNew->GetDurationCode(), 4);
        EXPECT_EQ(pNew->GetDots(), 1);
        ASSERT_EQ(pNew->CountNotes(), 2);
        EXPECT_EQ(pNew->GetNotes()[0]->GetCode(), 0x88000);
        EXPECT_EQ(pNew->GetNotes()[1]->GetCode(), 0x88002);
        ASSERT_EQ(pStem->CountNotes(), 2);
        EXPECT_EQ(pStem->GetNotes()[0]->GetCode(), 0x88004);
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_TRUE(f.context.Save() == before);
    }
    {
        SCOPED_TRACE("three notes, or four voices in use: nothing");
        CBeamFixture f;
        CStemChunk* pOdd = f.AddChord(4, 4000, 4, { 0x88000, 0x88002, 0x88004 });
        EXPECT_FALSE(f.Edit([&] { pOdd->SplitChordIntoVoices(&f.context.transaction); }));
        CStemChunk* pFull = f.AddChord(4, 20000, 4, { 0x88000, 0x88002 });
        // Fills the remaining voices with stems without notes. The chord has an even number of
        // notes, so only the lack of a free voice can stop this split.
        for (int v = 1; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            auto* pOther = new CStemChunk(f.context.transaction.NewObjectId(), 4, 0);
            pOther->SetVoiceDirect(v);
            ASSERT_TRUE(pOther->AttachToVerticalEvent(pFull->GetVerticalEvent()));
        }
        EXPECT_FALSE(f.Edit([&] { pFull->SplitChordIntoVoices(&f.context.transaction); }));
        EXPECT_EQ(pFull->CountNotes(), 2);
    }
}

// Records the lines that join chords across staves.
class CVoicingLinePainter : public CScorePainter
{
public:
    void DrawNoteLine(int x0, int nY0, int x1, int nY1, bool bDashed, int nVoice, int nHighlight) override
    {
        lines.push_back({ x0, nY0, x1, nY1, bDashed ? 1 : 0, nVoice, nHighlight });
    }
    std::vector<std::vector<int>> lines;
};

TEST(BeamTest, AChordOnAnotherStaffIsJoinedToItsVoiceUnlessBeamed)
{
    // 0x200000 puts the middle chord on the staff above and 0x10000 on the staff below, while it
    // still belongs to this staff's voice. The neighbours keep the staff's own 0x80000.
    for (const int nStaffBit : { 0x200000, 0x10000 }) {
        SCOPED_TRACE(nStaffBit);
        // The pool outlives the chords that name its records.
        CDrawnObjectPool pool;
        CBeamFixture f;
        // The property is 1 only in the second round, and the lines expected there are the dashed
        // ones, so both settings of the switch are covered.
        f.context.document.SetPropertyInt(8248, nStaffBit == 0x10000 ? 1 : 0);
        CStemChunk* pPrevious = f.AddChord(4, 4000, 4, { 0x88004 });
        CStemChunk* pMoved = f.AddChord(4, 14000, 4, { 0x8004 | nStaffBit, 0x8006 | nStaffBit });
        CStemChunk* pNext = f.AddChord(4, 24000, 4, { 0x88002 });
        std::vector<int> indices;
        for (CStemChunk* pStem : { pPrevious, pMoved, pNext })
            pStem->GetVerticalEvent()->BuildDrawnObject(pool, 0, 200, indices, 0);
        const CDrawnObject* p = pPrevious->GetDrawObject();
        const CDrawnObject* m = pMoved->GetDrawObject();
        const CDrawnObject* n = pNext->GetDrawObject();
        ASSERT_TRUE(p && m && n);
        // The lines run from the right edge of one chord to the left edge of the next, so the
        // expected values make sense only when the placements do not overlap.
        ASSERT_LT(p->GetRight(), m->GetLeft());

        CVoicingLinePainter painter;
        pMoved->Draw(painter, pMoved->GetDrawObject(), 1, 0);
        // Larger layout values lie higher: a chord above is reached from over its neighbours and
        // left from under itself; a chord below the other way round.
        const std::vector<std::vector<int>> expected = nStaffBit == 0x200000
            ? std::vector<std::vector<int>> { { p->GetRight(), p->GetBottom() + 512, m->GetLeft(),
                                                  m->GetTop() - 512, 0, 0, 1 },
                  { m->GetRight(), m->GetTop() - 512, n->GetLeft(), n->GetBottom() + 512, 0, 0, 1 } }
            : std::vector<std::vector<int>> {
                  { p->GetRight(), p->GetTop() - 512, m->GetLeft(), m->GetBottom() + 512, 1, 0, 1 },
                  { m->GetRight(), m->GetBottom() + 512, n->GetLeft(), n->GetTop() - 512, 1, 0, 1 }
              };
        EXPECT_EQ(painter.lines, expected);

        // The neighbours draw no lines, and neither does the chord once beamed.
        CVoicingLinePainter others;
        pPrevious->Draw(others, pPrevious->GetDrawObject(), 0, 0);
        // Once the moved chord is in a beam with its neighbour, the beam shows which voice it
        // belongs to and the lines are left out. The drawn objects from before are used again, so
        // only the beam makes the difference.
        f.Beam({ pMoved, pNext });
        pMoved->Draw(others, pMoved->GetDrawObject(), 0, 0);
        EXPECT_TRUE(others.lines.empty());
    }
}

TEST(BeamTest, AHeadShapeGoesToTheNotesLikeTheReference)
{
    CBeamFixture f;
    CStemChunk* pReferenceChord = f.AddChord(4, 4000, 4, { 0x88000, 0x88004 });
    CStemChunk* pLike = f.AddChord(4, 9000, 4, { 0x88000, 0x88002 });
    CStemChunk* pShorter = f.AddChord(4, 14000, 5, { 0x88000 });
    CStemChunk* pSharp = f.AddChord(4, 19000, 4, { 0x88000 });
    pSharp->GetNotes()[0]->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
    const CNoteChunk* pReference = pReferenceChord->GetNotes()[0];
    const auto shapes = [](const CStemChunk* pStem) {
        std::vector<int> result;
        for (const CNoteChunk* pNote : pStem->GetNotes())
            result.push_back(pNote->GetHeadShape());
        return result;
    };
    int nChanged = 0;
    ASSERT_TRUE(f.Edit([&] {
        for (CStemChunk* pStem : { pLike, pShorter, pSharp })
            nChanged += pStem->ApplyHeadShapeToSimilar(&f.context.transaction, pReference, 3);
    }));
    // A note has to match the reference in pitch, duration and accidental. Only the first note of
    // pLike does: its second note has another pitch, pShorter another duration code and pSharp an
    // accidental, so the count of changed notes is 1.
    EXPECT_EQ(nChanged, 1);
    EXPECT_EQ(shapes(pLike), std::vector<int>({ 3, 0 }));
    EXPECT_EQ(shapes(pShorter), std::vector<int>({ 0 }));
    EXPECT_EQ(shapes(pSharp), std::vector<int>({ 0 }));
    // Without a reference every note of the chord takes the shape, whatever its pitch or duration.
    ASSERT_TRUE(f.Edit([&] { pShorter->ApplyHeadShapeToSimilar(&f.context.transaction, nullptr, 2); }));
    EXPECT_EQ(shapes(pShorter), std::vector<int>({ 2 }));
    ASSERT_TRUE(f.context.stack.Undo());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(shapes(pLike), std::vector<int>({ 0, 0 }));
}

// The stems a painter draws: their duration codes as drawn.
class CStemCallPainter : public CScorePainter
{
public:
    void DrawStemAndFlags(int /*x*/, int nDurationCode, int /*nLowestCode*/, int /*nHighestCode*/,
        int /*nHeight*/, int /*nGraceKind*/, int /*nTremoloStrokes*/) override
    {
        codes.push_back(nDurationCode);
    }
    std::vector<int> codes;
};

// A beamed eighth and sixteenth draw no flags; an eighth of its own keeps its flag.
TEST(BeamTest, BeamedStemsDrawNoFlagsAndALoneOneDoes)
{
    CDrawnObjectPool pool;
    CBeamFixture f;
    const std::vector<CStemChunk*> stems { f.AddChord(4, 4000, 5, { 0x88004 }),
        f.AddChord(4, 10000, 6, { 0x88005 }), f.AddChord(4, 16000, 5, { 0x88006 }) };
    f.Beam({ stems[0], stems[1] });
    CStemCallPainter painter;
    for (CStemChunk* pStem : stems) {
        std::vector<int> indices;
        pStem->GetVerticalEvent()->BuildDrawnObject(pool, 1000, 200, indices, 0);
        ASSERT_NE(pStem->GetDrawObject(), nullptr);
        pStem->Draw(painter, pStem->GetDrawObject(), 0, 0);
    }
    // A beamed stem is drawn with code 4, a stem without flags, whatever its own duration, because
    // the beam shows the shorter value. The chord left out of the beam passes its own code 5.
    EXPECT_EQ(painter.codes, (std::vector<int> { 4, 4, 5 }));
}

// Picking a chord up also picks its beam place, grace, dots and head shape; a note's accidental
// area answers for the accidental instead.
TEST(BeamTest, APickedUpChordNamesItsPlaceInTheBeamAndItsModifiers)
{
    CBeamFixture f;
    const std::vector<CStemChunk*> stems { f.AddChord(4, 4000, 5, { 0x88004 }),
        f.AddChord(4, 10000, 5, { 0x88005 }), f.AddChord(4, 16000, 5, { 0x88006 }),
        f.AddChord(4, 22000, 5, { 0x88004, 0x88006 }) };
    f.Beam({ stems[0], stems[1], stems[2] });
    stems[1]->SetParam(CDurationChunk::PARAM_DOTS, 1);
    CNoteChunk* pNote = stems[1]->GetFirstNote();
    pNote->SetParam(CNoteChunk::PARAM_HEAD_SHAPE, 3);
    pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP | CNoteChunk::ACC_PARENTHESES);
    struct Case
    {
        const char* what;
        const CChunk* pChunk;
        int nArea;
        std::vector<int> tools; // GetToolId, then the four modifiers
    };
    // The second id follows the place in the beam: 16410 first, 16411 middle, 16412 last, and 0
    // without a beam. The last id is 16568 plus the head shape, so shape 3 gives 16571; a chord of
    // two notes names no head shape. Over the articulations only the head shape is still answered,
    // and over the accidental the head shape is what drops out.
    const Case cases[] = {
        { "first of the beam", stems[0], 0, { 16404, 16410, 0, 0, 16568 } },
        { "middle, dotted, diamond head", stems[1], 0, { 16404, 16411, 0, 16432, 16571 } },
        { "last of the beam", stems[2], 0, { 16404, 16412, 0, 0, 16568 } },
        { "articulations above: no beam or dots", stems[1], 0x200, { 0, 0, 0, 0, 16571 } },
        { "unbeamed two-note chord", stems[3], 0, { 16404, 0, 0, 0, 0 } },
        { "a note answers as its chord", pNote, 0, { 16404, 16411, 0, 16432, 16571 } },
        { "a note's accidental area", pNote, 0x100, { 16421, 16421, 0, 16432, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((std::vector<int> { c.pChunk->GetToolId(c.nArea), c.pChunk->GetToolId2(c.nArea),
                      c.pChunk->GetToolId3(c.nArea), c.pChunk->GetToolId4(c.nArea),
                      c.pChunk->GetToolId5(c.nArea) }),
            c.tools);
    }
}

// Breaking the part into lines gives the bars their widths on the page: the beams follow, each
// anchor running from its first stem to its last and its levels at the stems.
TEST(BeamTest, ABeamFollowsItsStemsWhenTheLinesAreBroken)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    CStaff* pStaff = AddFixturePart(score, 1, 2)->GetSystemManager()->GetStaff(0);
    AddFixtureBeamGroups(score, pStaff, 2, false);
    score.Reformat(nullptr);
    ASSERT_EQ(pStaff->GetSpanners().size(), 4u);
    for (const CLongChunkData* pSpanner : pStaff->GetSpanners()) {
        const auto* pBeam = dynamic_cast<const CBeamChunkData*>(pSpanner);
        ASSERT_NE(pBeam, nullptr);
        ASSERT_EQ(pBeam->GetAnchors().size(), 1u);
        const CBeamChunk* pAnchor = pBeam->GetAnchors()[0];
        EXPECT_EQ(pAnchor->GetFromX(), pBeam->GetFirstStem()->GetX());
        EXPECT_EQ(pAnchor->GetToX(), pBeam->GetLastStem()->GetX());
        // Three stems give five levels, since there is one extra entry before the first stem and
        // one after the last. The loop below therefore compares level i + 1 with stem i.
        ASSERT_EQ(pAnchor->GetLevels().size(), 5u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(pAnchor->GetLevels()[i + 1].x, pBeam->GetStems()[i]->GetX()) << i;
    }
    // The document was declared first and so outlives the score; the link is cut here, before the
    // score is destroyed, so that the document does not keep a pointer to it.
    document.SetScore(nullptr);
}

} // namespace
} // namespace qm::test
