// Measure-wide passes: counting tags, resetting velocities, dropping empty events, collecting a
// selection and drawing the staff lines.
#include "editing/selectionset.h"
#include "layout/scorepainter.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scoretestdoubles.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Records the backgrounds asked for with the staff lines.
class CStaffLinePainterDouble : public CScorePainter
{
public:
    void DrawMeasureStaffLines(
        int nLineCount, int, unsigned, int, bool, bool bSelection, bool bWarning, int) override
    {
        ++m_nCalls;
        m_nLines = nLineCount;
        m_bSelection = bSelection;
        m_bWarning = bWarning;
    }
    int m_nCalls = 0;
    int m_nLines = 0;
    bool m_bSelection = false;
    bool m_bWarning = false;
};

TEST(MeasurePassesTest, ThePianoTemplateMeasureCountsItsTags)
{
    // The first measure of the piano template: a "meta" chunk, the clef, four "ctrl" chunks and
    // the key signature it writes.
    CStaff staff(11);
    CSystem system(14, 1, 0);
    auto* pMeasure = new CMeasure(15);
    system.SetMeasure(0, pMeasure);
    staff.SetMeasureSlot(0, pMeasure);
    pMeasure->AddChunk(new CPlainMeasureChunk(MakeZAVTag("meta"), 16));
    pMeasure->AddChunk(new CClefChunk(17));
    for (DWORD id = 18; id <= 21; ++id)
        pMeasure->AddChunk(new CPlainMeasureChunk(MakeZAVTag("ctrl"), id));
    (new CKeySignatureChunk(22))->AddMeasure(pMeasure);
    std::map<DWORD, int> counts;
    pMeasure->CountTags(counts);
    EXPECT_EQ(counts,
        (std::map<DWORD, int> { { MakeZAVTag("meta"), 1 }, { CClefChunk::TAG, 1 }, { MakeZAVTag("ctrl"), 4 },
            { CKeySignatureChunk::TAG, 1 } }));
}

TEST(MeasurePassesTest, VelocitiesEmptyEventsAndVoices)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    CVerticalEventChunk* pChord = f.AddEvent(pMeasure, 1000);
    CStemChunk* pStem = f.AddStem(pChord, 0, 4, { 0x88002, 0x88004 });
    for (CNoteChunk* pNote : pStem->GetNotes())
        pNote->SetParam(CNoteChunk::PARAM_VELOCITY, 85);
    CVerticalEventChunk* pRestEvent = f.AddEvent(pMeasure, 9000);
    f.AddRest(pRestEvent, 2, 4);
    CVerticalEventChunk* pEmpty = f.AddEvent(pMeasure, 17000);
    ASSERT_EQ(pChord->GetAverageVelocity(), 85);
    EXPECT_FALSE(f.Record([&](CEditTransaction& t) { EXPECT_FALSE(pMeasure->ResetVelocities(&t)); }));
    pStem->GetNotes().front()->SetParam(CNoteChunk::PARAM_VELOCITY, 40);
    EXPECT_TRUE(f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pMeasure->ResetVelocities(&t)); }));
    EXPECT_EQ(pChord->GetAverageVelocity(), 85);

    EXPECT_TRUE(pMeasure->HasVoice(2));
    EXPECT_FALSE(pMeasure->HasVoice(1));
    f.direct.BeginGroup(44040);
    pMeasure->DeleteEmptyEvents(&f.direct);
    f.direct.EndGroup();
    EXPECT_TRUE(pMeasure->HoldsChunk(pRestEvent));
    EXPECT_FALSE(pMeasure->HoldsChunk(pEmpty));
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 2);
}

TEST(MeasurePassesTest, SelectionAndStaffLines)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(0);
    CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 1000);
    CStemChunk* pStem = f.AddStem(pEvent, 0, 4, { 0x88002 });
    CRestChunk* pRest = f.AddRest(pEvent, 1, 4);

    CSelectionSet none;
    pMeasure->CollectSelected(none);
    EXPECT_TRUE(none.GetChunks().empty());
    EXPECT_TRUE(none.GetMeasures().empty());
    pRest->Select();
    CSelectionSet part;
    pMeasure->CollectSelected(part);
    EXPECT_EQ(part.GetChunks(), (std::vector<CChunk*> { pRest }));
    EXPECT_EQ(pMeasure->CountSelectedEvents(), 1);

    pMeasure->SetWholeSelected();
    CSelectionSet whole;
    pMeasure->CollectSelected(whole);
    const std::vector<CChunk*> expected { pMeasure->GetSystem()->GetTimeSignature(), pMeasure->GetStartClef(),
        pStem, pRest };
    std::vector<CChunk*> got = whole.GetChunks();
    std::sort(got.begin(), got.end());
    std::vector<CChunk*> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(got, sortedExpected);
    EXPECT_EQ(whole.GetMeasures(), (std::vector<CMeasure*> { pMeasure }));

    f.document.SetPropertyInt(8252, 1);
    pMeasure->SetTimingError(true);
    CStaffLinePainterDouble screen;
    pMeasure->DrawStaffLines(screen, 0, 0);
    EXPECT_TRUE(screen.m_bSelection);
    EXPECT_TRUE(screen.m_bWarning);
    EXPECT_EQ(screen.m_nLines, 5);
    CStaffLinePainterDouble printer;
    pMeasure->DrawStaffLines(printer, 0x80, 0);
    EXPECT_EQ(printer.m_nCalls, 1);
    EXPECT_FALSE(printer.m_bSelection);
    EXPECT_FALSE(printer.m_bWarning);

    pMeasure->DeselectAll();
    EXPECT_FALSE(pMeasure->IsWholeSelected());
    EXPECT_FALSE(pMeasure->HasSelection(0));
}

} // namespace
} // namespace qm::test
