// The selection set: its lists, the common voice, marks, the measure block, the difference of two
// sets, and runs of chunks against their beam.
#include "layout/scoreselection.h"

#include "editing/tests/editingfixtures.h"
#include "framework/gdi/selectionrect.h"
#include "layout/drawnobject.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/rhythmcode.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Checks how a selection gathers objects, chunks and measures, and how runs of chunks relate to a
// beam. The fixture supplies real chords, beams and drawn objects on one staff of an edit context,
// while the probe chunk and the recording view stand in for notation and drawing so that voices,
// tool acceptance and call order can be set or read exactly. Each test builds its own selection,
// changes it step by step and compares the lists after each stage, so later expectations depend on
// the additions made before them.
struct CSelectionFixture
{
    test::CEditContext context;
    CDrawnObjectPool pool;

    CStaff* Staff() { return context.Manager(0).GetStaff(1); }
    // Builds the chain from the outside in: the event gets its position and joins the bar, then
    // the stem gets its voice and is attached to the event. The returned stem is what tests pass
    // to Beam or put into a run.
    CStemChunk* AddChord(int nBar, int nPosition, int nVoice)
    {
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        Staff()->GetMeasure(nBar)->AddChunk(pEvent);
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 5, 0);
        pStem->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        // The single note is needed later, when the beam test passes GetNotes().front() in place
        // of the stem.
        pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88004);
        return pStem;
    }
    // A beam over the stems, laid out.
    CBeamChunkData* Beam(const std::vector<CStemChunk*>& stems)
    {
        // A failed creation is recorded as a test failure and returned as null, so callers assert
        // on the result before using the beam.
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Staff());
        EXPECT_NE(pBeam, nullptr);
        if (!pBeam)
            return nullptr;
        for (CStemChunk* pStem : stems)
            pBeam->AddStem(pStem);
        // Layout runs once, after the last stem has been added, so the segments are worked out
        // over the complete beam.
        pBeam->LayoutSegments();
        return pBeam;
    }
    // Wraps a chunk in an object from the fixture's pool with a fixed 10 by 10 overlay. A null
    // chunk is allowed and gives an object with nothing behind it.
    CDrawnObject* Object(CChunk* pChunk)
    {
        CDrawnObject* pObject = pool.Get(pool.Allocate());
        pObject->SetOverlay(pChunk, 0, 0, 10, 10, 0);
        return pObject;
    }
};

// A chunk of a voice that accepts every tool unless told otherwise.
class CVoiceProbeChunk : public CChunk
{
public:
    CVoiceProbeChunk(DWORD id, int nVoice, bool bAccepts = true)
        : CChunk(MakeZAVTag("vprb"), id)
        , m_nVoice(nVoice)
        , m_bAccepts(bAccepts)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    // Ignores the tool arguments, so whether a probe is collected depends on its constructor flag
    // alone.
    bool AcceptsTool(DWORD, int, int) const override { return m_bAccepts; }
    int GetVoice() const override { return m_nVoice; }

private:
    int m_nVoice;
    bool m_bAccepts;
};

// Records both kinds of drawing call in one list, which lets a test check the order between
// objects and measures as well as the number of calls.
class CRecordingSelectionView : public IScoreSelectionView
{
public:
    void DrawObjectSelection(CDrawnObject* pObject, bool bSelected) override
    {
        // The pointer left null tells the two kinds apart: an object call has no measure, and a
        // measure call has no object.
        calls.push_back({ pObject, nullptr, bSelected });
    }
    void DrawMeasureSelection(CMeasure* pMeasure, bool bSelected) override
    {
        calls.push_back({ nullptr, pMeasure, bSelected });
    }
    struct TCall
    {
        CDrawnObject* pObject;
        CMeasure* pMeasure;
        bool bSelected;
        bool operator==(const TCall& o) const
        {
            return pObject == o.pObject && pMeasure == o.pMeasure && bSelected == o.bSelected;
        }
    };
    std::vector<TCall> calls;
};

TEST(ScoreSelectionTest, CommonVoiceMarksAndHighlight)
{
    CSelectionFixture f;
    CScoreSelection selection;
    EXPECT_TRUE(selection.IsEmpty());
    // With no chunks the common voice is -2, distinct from the -1 that means the chunks disagree.
    EXPECT_EQ(selection.GetCommonVoice(), -2);
    // The refusing probe shares voice 2 with the first two, so only the chunk list, not the common
    // voice, can reveal whether it was left out.
    CVoiceProbeChunk first(1, 2), second(2, 2), refusing(3, 2, false), other(4, 3);
    CVoiceProbeChunk* pFirst = &first;
    CVoiceProbeChunk* pSecond = &second;
    CVoiceProbeChunk* pOther = &other;
    CDrawnObject* pFirstObject = f.Object(pFirst);
    selection.AddObject(pFirstObject);
    selection.AddObject(f.Object(&refusing));
    selection.AddObject(f.Object(nullptr));
    selection.AddObject(f.Object(pSecond));
    // Four objects yield two chunks: the refusing probe and the object without a chunk are
    // dropped, and the rest keep the order in which their objects were added.
    selection.CollectChunks(0x10, 0);
    EXPECT_EQ(selection.GetChunks(), (std::vector<CChunk*> { pFirst, pSecond }));
    EXPECT_EQ(selection.GetCommonVoice(), 2);
    // Voice 3 joins two chunks of voice 2, so there is no longer a common voice.
    selection.AddChunk(pOther);
    EXPECT_EQ(selection.GetCommonVoice(), -1);

    CMeasure* pMeasure = f.Staff()->GetMeasure(3);
    selection.AddMeasure(pMeasure);
    // A null measure is accepted into the set, but marking has to cope with it and highlighting
    // must skip it.
    selection.AddMeasure(nullptr);
    selection.MarkSelected();
    EXPECT_TRUE(pFirst->IsSelected());
    EXPECT_TRUE(pOther->IsSelected());
    EXPECT_TRUE(pMeasure->IsWholeSelected());

    CRecordingSelectionView view;
    // Objects are drawn before measures, and an object without a chunk still gets its call, which
    // gives 4 + 1 = 5.
    selection.Highlight(view, true);
    ASSERT_EQ(view.calls.size(), 5u) << "four objects, then the one real measure";
    EXPECT_EQ(view.calls.front(), (CRecordingSelectionView::TCall { pFirstObject, nullptr, true }));
    EXPECT_EQ(view.calls.back(), (CRecordingSelectionView::TCall { nullptr, pMeasure, true }));

    // A copy shares its members; the difference with itself is empty.
    const CScoreSelection copy = selection;
    EXPECT_EQ(copy.GetObjects(), selection.GetObjects());
    EXPECT_EQ(copy.GetMeasures(), selection.GetMeasures());
    EXPECT_TRUE(selection.Difference(copy)->IsEmpty());
    CScoreSelection smaller;
    smaller.AddObject(pFirstObject);
    // The tag 5 is there to show that the difference does not take over the tag of the set being
    // subtracted.
    smaller.SetTag(5);
    const std::unique_ptr<CScoreSelection> pRest = selection.Difference(smaller);
    EXPECT_EQ(pRest->GetObjects(),
        (std::vector<CDrawnObject*> {
            selection.GetObjects()[1], selection.GetObjects()[2], selection.GetObjects()[3] }));
    EXPECT_EQ(pRest->GetMeasures(), selection.GetMeasures());
    // The difference carries objects and measures only; the three chunks held by the larger set do
    // not come along.
    EXPECT_TRUE(pRest->GetChunks().empty());
    EXPECT_EQ(pRest->GetTag(), 0);
    EXPECT_EQ(pRest->GetRectangle(), nullptr);

    // Each list is cleared on its own, and the set counts as empty once all three have been.
    selection.ClearObjects();
    selection.ClearChunks();
    selection.ClearMeasures();
    EXPECT_TRUE(selection.IsEmpty());
}

TEST(ScoreSelectionTest, MeasureRangeFillsTheBlockRowByRow)
{
    test::CEditContext context;
    CSystemManager& manager = context.Manager(1);
    // Make room: four staves of the second part.
    while (manager.GetStaves().size() < 4)
        manager.InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, int(manager.GetStaves().size()));
    const auto measure = [&](int nStaff, int nBar) { return manager.GetStaff(nStaff)->GetMeasure(nBar); };
    CScoreSelection selection;
    // The two measures are opposite corners given crosswise: the upper staff has the later bar.
    // The range must therefore take the smallest and largest staff and bar separately, giving
    // staves 1 to 3 and bars 2 to 4.
    selection.AddMeasure(measure(1, 4));
    selection.AddMeasure(measure(3, 2));
    selection.FillMeasureRange(manager);
    std::vector<CMeasure*> want;
    for (int s = 1; s <= 3; ++s)
        for (int b = 2; b <= 4; ++b)
            want.push_back(measure(s, b));
    // The nine measures replace the two corner entries instead of following them, ordered by staff
    // first and then by bar.
    EXPECT_EQ(selection.GetMeasures(), want);
    for (CMeasure* pMeasure : want)
        EXPECT_TRUE(pMeasure->IsSelectionShown());

    // A set without entries stays empty.
    CScoreSelection none;
    none.FillMeasureRange(manager);
    EXPECT_TRUE(none.GetMeasures().empty());
}

TEST(ScoreSelectionTest, RectangleCornersAreKeptWhenAttachedAsPageXAndDeviceY)
{
    // At a zoom other than 100 the device x and the page x differ; the hit tests take page x.
    CSelectionRect rect;
    // Each call takes the device point first and the page point second; here the page values are
    // 90 times the device values, so a mix-up would show.
    rect.Begin({ CPoint(500, 90), CPoint(45000, 8100) });
    // The drag runs leftwards, so the x values must be swapped: page x goes from 45000 to 18000,
    // yet the expected left edge is 18000 and the right edge 45000.
    rect.Extend({ CPoint(200, 300), CPoint(18000, 27000) });
    CScoreSelection selection;
    selection.AttachRectangle(&rect);
    // Moving the band after attaching it must not alter the stored corners, although the selection
    // still points to the same band.
    rect.Extend({ CPoint(900, 900), CPoint(0, 0) });
    EXPECT_EQ(selection.GetRectangle(), &rect);
    EXPECT_EQ(selection.GetRectangleCorners(), CRect(18000, 90, 45000, 300));

    // A copy shares the members and keeps the band and the corners taken when it was attached.
    selection.SetTag(3);
    CDrawnObjectPool pool;
    CDrawnObject* pObject = pool.Get(pool.Allocate());
    selection.AddObject(pObject);
    selection.AddMeasure(nullptr);
    CScoreSelection copy;
    copy.CopyFrom(selection);
    EXPECT_EQ(copy.GetTag(), 3);
    EXPECT_EQ(copy.GetObjects(), std::vector<CDrawnObject*> { pObject });
    EXPECT_EQ(copy.GetMeasures(), std::vector<CMeasure*> { nullptr });
    EXPECT_EQ(copy.GetRectangle(), &rect);
    EXPECT_EQ(copy.GetRectangleCorners(), CRect(18000, 90, 45000, 300));

    // Detaching the band from the original leaves the copy's pointer in place, so the two sets do
    // not share this state.
    selection.AttachRectangle(nullptr);
    EXPECT_EQ(selection.GetRectangle(), nullptr);
    EXPECT_EQ(copy.GetRectangle(), &rect);
}

TEST(ScoreSelectionTest, RunsOfChunksAgainstTheirBeam)
{
    CSelectionFixture f;
    std::vector<CStemChunk*> stems;
    // The chords land at positions 4000, 10000 and 16000 of one bar and are later joined under one
    // beam.
    for (int i = 0; i < 3; ++i)
        stems.push_back(f.AddChord(4, 4000 + i * 6000, 0));
    CStemChunk* pLoose = f.AddChord(5, 4000, 0);
    // This chord gets a beam of its own, which allows a one-chord beam and a run across two beams
    // to be tested.
    CStemChunk* pOther = f.AddChord(5, 12000, 0);
    CBeamChunkData* pBeam = f.Beam(stems);
    ASSERT_NE(pBeam, nullptr);
    ASSERT_NE(f.Beam({ pOther }), nullptr);

    const std::vector<CChunk*> run { stems[0], stems[1], stems[2], pLoose };
    // Notes stand for their stems.
    const std::vector<CChunk*> notes { stems[0]->GetNotes().front(), stems[1], stems[2]->GetNotes().front() };
    EXPECT_EQ(CollectSpannerAnchors(pBeam), (std::vector<CChunk*> { stems[0], stems[1], stems[2] }));
    const struct
    {
        const char* name;
        const std::vector<CChunk*>* pRun;
        int nFirst;
        // Used as the end index, one past the last chunk, not as a length: 1 and 3 cover stems[1]
        // and stems[2], and 1 and 4 reach the end of the four-entry run.
        int nCount;
        // One beamed chunk in the range is enough for this to hold, even beside a loose chord.
        bool bAny;
        // Needs more than one chunk, all under the same beam; a single beamed chunk gives null.
        bool bCommon;
        bool bWhole;
    } cases[] = {
        { "the whole beam", &run, 0, 3, true, true, true },
        { "its first two", &run, 0, 2, true, true, false },
        { "its last two", &run, 1, 3, true, true, false },
        { "one chunk", &run, 2, 3, true, false, false },
        { "with a loose chord", &run, 1, 4, true, false, false },
        { "the loose chord alone", &run, 3, 4, false, false, false },
        { "notes of the whole beam", &notes, 0, 3, true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnySpanner(*c.pRun, c.nFirst, c.nCount), c.bAny);
        EXPECT_EQ(GetCommonSpanner(*c.pRun, c.nFirst, c.nCount), c.bCommon ? pBeam : nullptr);
        EXPECT_EQ(IsWholeSpanner(*c.pRun, c.nFirst, c.nCount), c.bWhole);
    }

    // The tuplet tool's beam pattern of the chords a tuplet spans: 0 one whole beam, 1 inside a
    // longer beam, 2 anything else.
    const struct
    {
        const char* name;
        // Unlike the common beam above, a single chord counts here: the middle chord of three
        // gives 1, and the only chord of its beam gives 0.
        std::vector<CDurationChunk*> run;
        int nPattern;
    } patterns[] = {
        { "the whole beam", { stems[0], stems[1], stems[2] }, 0 },
        { "its first two", { stems[0], stems[1] }, 1 },
        { "its middle chord", { stems[1] }, 1 },
        { "the only chord of its beam", { pOther }, 0 },
        { "the beam and a loose chord", { stems[1], stems[2], pLoose }, 2 },
        { "two beams", { stems[2], pOther }, 2 },
        { "a loose chord", { pLoose }, 2 },
        { "nothing", {}, 2 },
    };
    // An empty run falls under 2, the same answer as for loose chords or mixed beams.
    for (const auto& c : patterns)
        EXPECT_EQ(RhythmBeamPattern(c.run), c.nPattern) << c.name;
}

} // namespace
} // namespace qm
