// The bar column: its record (the first bar of the solo staff template, the body size per staff),
// its parameters and width, its neighbours through the barlines, joined widths and whether a bar
// plays at full length.
#include "score/model/columntimesbatch.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/timesignaturechunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

using test::CByteBuilder;

class SystemTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

void AppendRecord(CByteBuilder& file, const char (&tag)[5], DWORD id, const CByteBuilder& body)
{
    file.Frame(tag, int(body.bytes.size()) + ZAV_RECORD_FRAME_SIZE, id);
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
}

CByteBuilder SoloSystemBody(DWORD startId, DWORD endId, DWORD measureId, int nWidth, int nParam1)
{
    CByteBuilder b;
    b.U32(6).U32(startId).U32(endId).U32(14).U32(0).U16(1).U32(measureId);
    b.U32(DWORD(nWidth)).U16(0).U32(DWORD(nParam1)).U32(0).U32(DWORD(-4516)).U32(0).U8(1);
    return b;
}

CByteBuilder SoloMeasureBody(DWORD systemId, DWORD measureId)
{
    (void)measureId;
    CByteBuilder b;
    b.U32(systemId).U32(7).U32(0).U32(2286).U32(2286).U16(609).U32(0x087FF900).U32(0x8000).U32(5).U32(0);
    b.U16(0xFFFF).U8(1).U8(0).U16(0);
    return b;
}

CByteBuilder SoloBarlineBody(DWORD before, DWORD after)
{
    CByteBuilder b;
    b.U32(1).U32(before).U32(after).U32(6).U16(0).U32(0).U8(0).U8(2).U8(0).U8(0);
    return b;
}

// The first two bars of the solo staff template: part 6, staff 7, barlines 8, 15 and 18, bar
// columns 9 and 16 with measures 10 and 17, one time signature 14 written after the first bar.
std::vector<BYTE> SoloTemplateBytes()
{
    CByteBuilder file;
    file.Tag("ZAV ").U16(ZAV_CURRENT_VERSION);
    CStandaloneScoreDocument document;
    CScore header;
    header.SetOwner(&document);
    CZAVWriter scoreRecord;
    header.Save(scoreRecord);
    // The score record of an empty score, with one part id patched in: count 1, id 6.
    std::vector<BYTE> record(
        scoreRecord.GetData() + ZAV_FILE_HEADER_SIZE, scoreRecord.GetData() + scoreRecord.GetLength());
    record.insert(record.begin() + ZAV_RECORD_FRAME_SIZE + 2, { 0, 0, 0, 6 });
    record[ZAV_RECORD_FRAME_SIZE + 1] = 1;
    const std::size_t nLength = record.size();
    record[4] = BYTE(nLength >> 8);
    record[5] = BYTE(nLength);
    file.bytes.insert(file.bytes.end(), record.begin(), record.end());

    CByteBuilder part;
    part.U8(3).U16(0).U8(0).U8(0).U32(0).U32(0);
    CZAVWriter templates;
    CPageTemplateList().Write(templates);
    part.bytes.insert(part.bytes.end(), templates.GetData(), templates.GetData() + templates.GetLength());
    part.U16(1).U32(7).U16(2).U32(9).U32(16).U16(0);
    AppendRecord(file, "part", 6, part);
    CByteBuilder staff;
    staff.U32(6).U32(0).U8(3).U16(0).U8(3).U16(0).U32(7).U32(0).U8(0);
    for (int i = 0; i < 4; ++i)
        staff.U32(0).U8(0).U8(0).U32(100).U8(255).U8(0).U8(0).U8(0);
    for (int i = 0; i < CDrumSet::BYTE_COUNT; ++i)
        staff.U8(0);
    staff.U16(2).U32(10).U32(17).U16(0);
    AppendRecord(file, "staf", 7, staff);
    AppendRecord(file, "brln", 8, SoloBarlineBody(0, 9));
    AppendRecord(file, "syst", 9, SoloSystemBody(8, 15, 10, 15450, 6705));
    AppendRecord(file, "meas", 10, SoloMeasureBody(9, 10));
    CByteBuilder time;
    time.U32(4).U32(4).U8(1).U8(0);
    AppendRecord(file, "tmsg", 14, time);
    AppendRecord(file, "brln", 15, SoloBarlineBody(9, 16));
    AppendRecord(file, "syst", 16, SoloSystemBody(15, 18, 17, 14596, 0));
    AppendRecord(file, "meas", 17, SoloMeasureBody(16, 17));
    AppendRecord(file, "brln", 18, SoloBarlineBody(16, 0));
    return file.bytes;
}

TEST_F(SystemTest, TheFirstBarOfTheSoloTemplateParses)
{
    // The record alone: every field.
    CByteBuilder body = SoloSystemBody(8, 15, 10, 15450, 6705);
    EXPECT_EQ(body.bytes.size(), 49u);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(body.bytes.data(), int(body.bytes.size()));
    reader.SetVersion(ZAV_CURRENT_VERSION);
    CSystem column(9, 0, -1);
    column.Read(reader);
    EXPECT_FALSE(reader.IsCorrupt());
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_EQ(column.GetLinkId(CSystem::ROW_PART, 0), 6u);
    EXPECT_EQ(column.GetLinkRow(CSystem::ROW_BARLINES), (std::vector<DWORD> { 8, 15 }));
    EXPECT_EQ(column.GetLinkId(CSystem::ROW_TIME_SIGNATURE, 0), 14u);
    EXPECT_EQ(column.GetLinkRow(CSystem::ROW_MEASURES), (std::vector<DWORD> { 10 }));
    EXPECT_EQ(column.GetMultiRestCount(), 0);
    EXPECT_EQ(column.GetWidth(), 15450);
    const std::vector<int> params { column.GetParam(0), column.GetParam(1), column.GetParam(2),
        column.GetParam(3), column.GetParam(4), column.GetParam(5) };
    EXPECT_EQ(params, (std::vector<int> { 0, 6705, 0, -4516, 0, 1 }));

    // A damaged record keeps a width of at least 1 and no negative multi-rest count.
    for (int nWidth : { 0, -7 }) {
        CByteBuilder damaged = SoloSystemBody(8, 15, 10, nWidth, 6705);
        const DWORD nNegative = DWORD(-3);
        for (int i = 0; i < 4; ++i)
            damaged.bytes[16 + std::size_t(i)] = BYTE(nNegative >> (24 - 8 * i));
        CZAVReader damagedReader("", nullptr);
        damagedReader.LoadFromBytes(damaged.bytes.data(), int(damaged.bytes.size()));
        damagedReader.SetVersion(ZAV_CURRENT_VERSION);
        CSystem damagedColumn(9, 0, -1);
        damagedColumn.Read(damagedReader);
        EXPECT_EQ(damagedColumn.GetWidth(), 1) << nWidth;
        EXPECT_EQ(damagedColumn.GetMultiRestCount(), 0) << nWidth;
        EXPECT_EQ(damagedColumn.GetParam(1), 6705) << nWidth;
    }

    // In its file: the second bar shares the time signature, which only the first bar writes.
    CStandaloneScoreDocument document;
    auto pScore = test::LoadScoreBytes(SoloTemplateBytes(), document);
    ASSERT_TRUE(pScore);
    ASSERT_EQ(pScore->GetPartCount(), 1);
    const CSystemManager& grid = *pScore->GetPart(0)->GetSystemManager();
    std::string why;
    ASSERT_TRUE(grid.CheckGrid(&why)) << why;
    ASSERT_EQ(grid.GetSystemCount(), 2);
    const CSystem& first = *grid.GetSystem(0);
    CSystem& second = *grid.GetSystem(1);
    EXPECT_EQ(first.GetWidth(), 15450);
    EXPECT_EQ(second.GetWidth(), 14596);
    EXPECT_EQ(first.GetParam(1), 6705);
    EXPECT_EQ(first.GetEndBarline(), second.GetStartBarline());
    ASSERT_NE(first.GetTimeSignature(), nullptr);
    EXPECT_EQ(first.GetTimeSignature(), second.GetTimeSignature());
    EXPECT_TRUE(first.HasOwnTimeSignature());
    EXPECT_FALSE(second.HasOwnTimeSignature());

    CZAVWriter writer;
    second.Write(writer, false);
    CZAVReader written(writer, nullptr);
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, written));
    std::vector<DWORD> tags;
    for (CScoreObject* pObject : objects) {
        tags.push_back(pObject->GetTag());
        delete pObject;
    }
    EXPECT_EQ(tags, (std::vector<DWORD> { CSystem::TAG, CMeasure::TAG }));
    // It still names the shared time signature.
    EXPECT_EQ((DWORD(writer.GetData()[22]) << 24) | (DWORD(writer.GetData()[23]) << 16)
            | (DWORD(writer.GetData()[24]) << 8) | writer.GetData()[25],
        second.GetTimeSignature()->GetObjectId());
}

TEST_F(SystemTest, TheRecordBodyIs49BytesForOneStaffAnd4ForEachFurtherStaff)
{
    for (int nStaves : { 1, 2, 3, 5 }) {
        CStandaloneScoreDocument document;
        CScore score;
        score.SetOwner(&document);
        CPart* pPart = test::AddFixturePart(score, nStaves, 2);
        CZAVWriter writer;
        pPart->GetSystemManager()->GetSystem(1)->Write(writer, false);
        const int nLength = (writer.GetData()[4] << 8) | writer.GetData()[5];
        EXPECT_EQ(nLength - ZAV_RECORD_FRAME_SIZE, 49 + 4 * (nStaves - 1)) << nStaves;
    }
}

TEST_F(SystemTest, ParametersAndWidthKeepTheirBounds)
{
    CSystem column(1, 0, 0);
    // The five shorthands reach their own index and leave the full-length flag alone.
    column.ChangeParam0(nullptr, -7);
    column.ChangeParam1(nullptr, 11);
    column.ChangeParam2(nullptr, 22);
    column.ChangeParam3(nullptr, 33);
    column.ChangeParam4(nullptr, 44);
    EXPECT_EQ((std::vector<int> { column.GetParam(0), column.GetParam(1), column.GetParam(2),
                  column.GetParam(3), column.GetParam(4), column.GetParam(5) }),
        (std::vector<int> { -7, 11, 22, 33, 44, 1 }));
    EXPECT_EQ(column.GetParam(5), 1);
    EXPECT_EQ(column.GetParam(6), 0);
    EXPECT_EQ(column.GetParam(-1), 0);
    column.SetParam(5, 0);
    EXPECT_FALSE(column.GetFullLengthFlag());
    column.SetParam(5, 7);
    EXPECT_EQ(column.GetParam(5), 1);
    column.SetParam(9, 100);
    for (int nWidth : { 0, -5 }) {
        column.SetWidth(nWidth);
        EXPECT_EQ(column.GetWidth(), 1);
        EXPECT_EQ(column.GetCurrentWidth(), 1);
    }
    // The direct form the recorded resize applies keeps the same floor; unrecorded resizes use it.
    EXPECT_TRUE(column.SetWidthDirect(-3));
    EXPECT_EQ(column.GetWidth(), 1);
    column.Resize(nullptr, 800);
    EXPECT_EQ(column.GetWidth(), 800);
    column.SetWidth(1000);
    column.ScaleWidth(1.5);
    EXPECT_EQ(column.GetCurrentWidth(), 1500);
    EXPECT_EQ(column.GetWidth(), 1000);
}

TEST_F(SystemTest, NeighboursJoinedWidthsAndFullLengthFollowTheBarlinesAndTheDocument)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    CSystemManager& grid = *test::AddFixturePart(score, 1, 5)->GetSystemManager();
    for (int b = 0; b < 5; ++b)
        grid.GetSystem(b)->SetWidth(1000 * (b + 1));
    grid.GetSystem(1)->GetEndBarline()->SetBreakCode(CBarlineChunk::BREAK_NEVER);
    grid.GetSystem(2)->GetEndBarline()->SetBreakCode(CBarlineChunk::BREAK_NEVER);
    EXPECT_EQ(grid.GetSystem(1)->GetJoinedWidth(), 2000 + 3000 + 4000);
    EXPECT_EQ(grid.GetSystem(0)->GetJoinedWidth(), 1000);
    EXPECT_TRUE(grid.GetSystem(2)->MustStayOnLine());
    // A break code belongs to the boundary: the column after the barline begins the page.
    grid.GetSystem(3)->GetEndBarline()->SetBreakCode(CBarlineChunk::BREAK_PAGE);
    EXPECT_FALSE(grid.GetSystem(3)->BeginsPage());
    EXPECT_TRUE(grid.GetSystem(4)->BeginsPage());
    EXPECT_EQ(grid.GetSystem(0)->GetNext(), grid.GetSystem(1));
    EXPECT_EQ(grid.GetSystem(0)->GetPreviousBar(), nullptr);
    EXPECT_EQ(grid.GetLastSystem()->GetNext(), nullptr);
    EXPECT_EQ(grid.GetSystem(3)->GetIndex(), 3);

    // The document may let every bar play as written.
    EXPECT_TRUE(grid.GetSystem(0)->IsFullLength());
    document.SetPropertyInt(CSystem::PROP_PLAY_AS_WRITTEN, 1);
    for (const CSystem* pSystem : grid.GetSystems())
        EXPECT_FALSE(pSystem->IsFullLength());
    EXPECT_TRUE(grid.GetSystem(0)->GetFullLengthFlag());
}

// The barlines, not the system manager's order, name a column's neighbours; without a barline on
// that side the manager's order does.
TEST_F(SystemTest, NeighboursFollowTheBarlinesWhereTheManagersOrderDiffers)
{
    CScore score;
    CSystemManager& grid = *test::AddFixturePart(score, 1, 3)->GetSystemManager();
    CSystem* pA = grid.GetSystem(0);
    CSystem* pB = grid.GetSystem(1);
    CSystem* pC = grid.GetSystem(2);
    CBarlineChunk* pAB = pA->GetEndBarline();
    CBarlineChunk* pBC = pB->GetEndBarline();
    // The barline after A leads to C; B keeps no start barline.
    ASSERT_TRUE(pB->SetBarline(true, nullptr, nullptr));
    ASSERT_TRUE(pC->SetBarline(true, pAB, nullptr));
    ASSERT_EQ(grid.GetSystem(1), pB);
    EXPECT_EQ(pA->GetNext(), pC);
    EXPECT_EQ(pC->GetPreviousBar(), pA);
    EXPECT_EQ(pB->GetPreviousBar(), pA) << "no start barline: the manager's previous column";
    EXPECT_EQ(pB->GetNext(), nullptr) << "its end barline leads nowhere now";

    ASSERT_TRUE(pC->SetBarline(true, pBC, nullptr));
    ASSERT_TRUE(pB->SetBarline(true, pAB, nullptr));
    EXPECT_EQ(pA->GetNext(), pB);
    EXPECT_EQ(pB->GetNext(), pC);
    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(score, &reason)) << reason;
}

// A part appended after another's images moves its measures' page-image indices past them; a
// measure without a rectangle keeps none.
TEST_F(SystemTest, PageImageIndicesShiftOnlyWhereTheMeasureHasARectangle)
{
    CScore score;
    CSystemManager& grid = *test::AddFixturePart(score, 2, 2)->GetSystemManager();
    grid.GetSystem(0)->GetMeasure(0)->SetRecogRect(TRecogRect(CRect(1, 2, 3, 4), 0));
    grid.GetSystem(1)->GetMeasure(1)->SetRecogRect(TRecogRect(CRect(5, 6, 7, 8), 1));
    grid.ShiftPageImageIndices(3);
    grid.GetSystem(1)->ShiftPageImageIndices(1);
    EXPECT_EQ(grid.GetSystem(0)->GetMeasure(0)->GetRecogRect().m_nImage, 3);
    EXPECT_EQ(grid.GetSystem(0)->GetMeasure(1)->GetRecogRect().m_nImage, -1);
    EXPECT_EQ(grid.GetSystem(1)->GetMeasure(0)->GetRecogRect().m_nImage, -1);
    EXPECT_EQ(grid.GetSystem(1)->GetMeasure(1)->GetRecogRect().m_nImage, 5);
    EXPECT_EQ(grid.GetSystem(1)->GetMeasure(1)->GetRecogRect().m_rect, CRect(5, 6, 7, 8));
}

TEST(SystemTimeSignatureTest, ClearingTakesTheColumnOutOfTheSignaturesUsers)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    CPart* pPart = test::AddFixturePart(score, 1, 2);
    const std::vector<CSystem*>& systems = pPart->GetSystemManager()->GetSystems();
    ASSERT_EQ(systems.size(), 2u);
    CTimeSignatureChunk* pTime = systems[0]->GetTimeSignature();
    ASSERT_NE(pTime, nullptr);
    ASSERT_EQ(systems[1]->GetTimeSignature(), pTime);
    ASSERT_EQ(pTime->GetSystems().size(), 2u);

    systems[1]->SetTimeSignature(nullptr);
    EXPECT_EQ(systems[1]->GetTimeSignature(), nullptr);
    EXPECT_EQ(pTime->GetSystems(), std::vector<CSystem*> { systems[0] });
    // The last user going deletes the signature (the sanitizer build sees a leak otherwise).
    systems[0]->SetTimeSignature(nullptr);
    EXPECT_EQ(systems[0]->GetTimeSignature(), nullptr);
}

// A change to the meter in force is no change; another meter gives the column a signature of its
// own (the later columns that shared the old one follow it) and undoes to the bytes before.
TEST(SystemTimeSignatureTest, ChangingTheMeterGivesTheColumnItsOwnSignatureOnlyWhenItDiffers)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    test::CMeasureEditFixture f(1, 4);
    CSystemManager& grid = f.Manager();
    CTimeSignatureChunk* pCommon = grid.GetSystem(0)->GetTimeSignature();
    ASSERT_NE(pCommon, nullptr);
    ASSERT_EQ(grid.GetSystem(3)->GetTimeSignature(), pCommon);
    const int nNumerator = pCommon->GetNumerator();
    const int nDenominator = pCommon->GetDenominator();
    const std::vector<BYTE> before = f.Save();

    EXPECT_EQ(grid.GetSystem(2)->ChangeTimeSignature(nullptr, 3, 4), nullptr) << "no transaction";
    const int nSteps = f.stack.GetUndoCount();
    EXPECT_EQ(grid.GetSystem(2)->ChangeTimeSignature(&f.recording, nNumerator, nDenominator), pCommon);
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps);

    CTimeSignatureChunk* pThree = nullptr;
    ASSERT_TRUE(
        f.Record([&](CEditTransaction& t) { pThree = grid.GetSystem(2)->ChangeTimeSignature(&t, 3, 4); }));
    ASSERT_NE(pThree, nullptr);
    EXPECT_NE(pThree, pCommon);
    EXPECT_EQ(pThree->GetNumerator(), 3);
    EXPECT_EQ(pThree->GetDenominator(), 4);
    EXPECT_TRUE(grid.GetSystem(2)->HasOwnTimeSignature());
    EXPECT_EQ(grid.GetSystem(3)->GetTimeSignature(), pThree);
    EXPECT_EQ(grid.GetSystem(1)->GetTimeSignature(), pCommon);
    // A column that already writes its own signature changes that one.
    CTimeSignatureChunk* pAgain = nullptr;
    ASSERT_TRUE(
        f.Record([&](CEditTransaction& t) { pAgain = grid.GetSystem(2)->ChangeTimeSignature(&t, 5, 8); }));
    EXPECT_EQ(pAgain, pThree);
    EXPECT_EQ(pThree->GetNumerator(), 5);

    while (f.stack.Undo()) { }
    EXPECT_TRUE(f.Save() == before);
    QLoggingCategory::setFilterRules(QString());
}

// A bar that need not be full is checked against the column's longest staff, as this timing
// measures it: the triplet was added without a re-timing (its staff still measured three whole
// eighths), and a load links the triplet's stems only when the staves complete.
TEST(SystemTimingTest, EveryStaffIsCheckedAgainstTheLengthsOfTheSameTiming)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    CStandaloneScoreDocument document;
    auto pScore = test::MakeLargeScore(document, 2, 1);
    CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    manager.GetSystem(0)->SetFullLength(false);
    auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(*pScore));
    pEvent->SetPositionDirect(1000);
    manager.GetStaff(0)->GetMeasure(0)->AddChunk(pEvent);
    auto* pQuarter = new CStemChunk(test::FixtureNewId(*pScore), 4, 0);
    pQuarter->SetVoiceDirect(0);
    pQuarter->AttachToVerticalEvent(pEvent);
    pQuarter->CreateNote(test::FixtureNewId(*pScore))->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
    test::AddFixtureBeamGroups(*pScore, manager.GetStaff(1), 1, true);
    manager.RecalcMeasureTimes();
    ASSERT_EQ(manager.GetStaff(1)->GetMeasure(0)->GetActualLength(), 43008u);
    ASSERT_FALSE(manager.GetStaff(0)->GetMeasure(0)->HasTimingError());

    auto pLoaded = test::LoadScoreBytes(test::SaveScoreBytes(*pScore), document);
    ASSERT_NE(pLoaded, nullptr);
    CSystemManager& loaded = *pLoaded->GetPart(0)->GetSystemManager();
    ASSERT_FALSE(loaded.GetSystem(0)->IsFullLength());
    const auto flags = [&loaded] {
        return std::vector<bool> { loaded.GetStaff(0)->GetMeasure(0)->HasTimingError(),
            loaded.GetStaff(1)->GetMeasure(0)->HasTimingError() };
    };
    EXPECT_EQ(flags(), (std::vector<bool> { false, false }));
    EXPECT_EQ(loaded.GetStaff(1)->GetMeasure(0)->GetActualLength(), 43008u);
    loaded.RecalcMeasureTimes();
    EXPECT_EQ(flags(), (std::vector<bool> { false, false }));
    QLoggingCategory::setFilterRules(QString());
}

// A batch holds back the re-timing that edits of its part ask for and times each held column at
// its flush; an edit of another part is timed at once.
TEST(SystemTimingTest, ABatchTimesTheColumnsOfItsPartAtTheFlush)
{
    CStandaloneScoreDocument document;
    auto pScore = test::MakeLargeScore(document, 1, 3);
    auto pOther = test::MakeLargeScore(document, 1, 1);
    const auto addQuarter = [](CScore& score, CMeasure* pMeasure) {
        auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(score));
        pMeasure->AddChunk(pEvent);
        auto* pQuarter = new CStemChunk(test::FixtureNewId(score), 4, 0);
        pQuarter->AttachToVerticalEvent(pEvent);
    };
    CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    CMeasure* pHeld = manager.GetStaff(0)->GetMeasure(1);
    CMeasure* pElsewhere = pOther->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(0);
    {
        CColumnTimesBatch batch(&manager);
        addQuarter(*pScore, pHeld);
        addQuarter(*pOther, pElsewhere);
        EXPECT_EQ(pHeld->GetActualLength(), 0u);
        EXPECT_EQ(pElsewhere->GetActualLength(), 43008u);
        batch.Flush();
        EXPECT_EQ(pHeld->GetActualLength(), 43008u);
        addQuarter(*pScore, pHeld);
        EXPECT_EQ(pHeld->GetActualLength(), 43008u);
    }
    EXPECT_EQ(pHeld->GetActualLength(), 2 * 43008u);
}

} // namespace
} // namespace qm
