// The System Manager's rows and tables over laid-out fixture parts, without widgets: ossia staves,
// rows of other parts, the current line against the whole part, pending checks and large parts.
#include "dialogs/systemmanager/systemmanagerrows.h"
#include "scoreview/scorecontext.h"

#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "midi/model/midiinstrument.h"
#include "resources/instrumentnaming.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/clefchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

class SystemManagerRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        score.SetOwner(&document);
        // Part 1: three main staves and an ossia above the second; part 2: four staves.
        CPart* pFirst = test::AddFixturePart(score, 3, 16);
        pFirst->GetSystemManager()->InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 1);
        CPart* pSecond = test::AddFixturePart(score, 4, 16);
        for (CPart* pPart : { pFirst, pSecond }) {
            int n = 0;
            for (CStaff* pStaff : pPart->GetSystemManager()->GetStaves())
                if (!pStaff->IsOssia())
                    pStaff->SetName(
                        CString(QStringLiteral("%1 staff %2").arg(pPart == pFirst ? "A" : "B").arg(++n)));
            for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
                pBar->SetWidth(10668);
        }
        score.Reformat(nullptr);
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    CPart* Second() { return score.GetPart(1); }
    CZAVSystem* FirstLineOf(CPart* pPart) { return pPart->GetPages().front()->GetLine(0); }
    // Staff 3 (index 2) of the second part is left out of its first line.
    CZAVSystem* HideThirdStaffInFirstLine()
    {
        CZAVSystem* pLine = FirstLineOf(Second());
        const int nBars = pLine->GetBarCount();
        CStaff* pStaff = Second()->GetSystemManager()->GetMainStaff(2);
        for (int b = 0; b < nBars; ++b)
            pStaff->GetMeasure(b)->SetVisible(false);
        score.Reformat(nullptr);
        return FirstLineOf(Second());
    }

    CStandaloneScoreDocument document;
    CScore score;
};

} // namespace

TEST_F(SystemManagerRowsTest, OssiaStavesGiveNoRowAndMainStavesKeepTheirIndexes)
{
    CSystemManagerRows rows;
    CPart* pFirst = score.GetPart(0);
    rows.Build(pFirst, FirstLineOf(pFirst));
    ASSERT_EQ(pFirst->GetSystemManager()->GetStaffCount(), 4);
    ASSERT_EQ(rows.PartRows().GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.PartRows()[i].GetStaffIndex(), i);
        EXPECT_EQ(rows.PartRows()[i].bOssia, 0);
    }
    EXPECT_EQ(rows.PartRows()[1].strName, CString("A staff 2"));
    // The line's ossia staff gives no line row either.
    EXPECT_EQ(rows.LineRows().GetCount(), 3);
    EXPECT_EQ(rows.GetStaffCount(), 3);
    rows.ComputeListValues(score, 0);
    EXPECT_EQ(rows.GetFirstRow(), 0);
    EXPECT_EQ(rows.GetTotalRows(), 7);
}

TEST_F(SystemManagerRowsTest, TheLineAgainstThePartAndTheRowsOfOtherParts)
{
    CZAVSystem* pLine = HideThirdStaffInFirstLine();
    CSystemManagerRows rows;
    rows.Build(Second(), pLine);
    rows.ComputeListValues(score, 1);
    ASSERT_EQ(rows.GetFirstRow(), 3);
    ASSERT_EQ(rows.GetTotalRows(), 7);
    EXPECT_EQ(rows.LineRows().GetCount(), 3);
    EXPECT_TRUE(rows.IsShownInPart(2));
    EXPECT_FALSE(rows.IsShownInLine(2));
    EXPECT_EQ(rows.MergedRows()[2].bInLine, 0);
    EXPECT_EQ(rows.MergedRows()[3].bInLine, 1);

    struct Mode
    {
        bool bSuper;
        BYTE hiddenStaffFlags;
    };
    for (const Mode& m : { Mode { false, 0 }, Mode { true, kSystemRowChecked } }) {
        SCOPED_TRACE(m.bSuper ? "Super" : "Active");
        rows.SetSuperMode(m.bSuper);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(rows.GetRowFlags(r), kSystemRowOtherPart | kSystemRowChecked) << r;
        EXPECT_EQ(rows.GetRowFlags(3), kSystemRowChecked);
        EXPECT_EQ(rows.GetRowFlags(3 + 2), m.hiddenStaffFlags);
    }
    rows.SetVisibilityLocked(true);
    EXPECT_EQ(rows.GetRowFlags(3) & kSystemRowLocked, kSystemRowLocked);
    EXPECT_EQ(rows.GetRowFlags(0) & kSystemRowLocked, 0);

    // Other parts show names only; the current part's voice cells stay empty for unused voices.
    const std::vector<CString> texts = rows.ListTexts(score);
    ASSERT_EQ(texts.size(), 7u);
    const CString abbreviation = score.GetPart(0)->GetSystemManager()->GetMainStaff(1)->GetShortName();
    EXPECT_EQ(texts[1], CString(QStringLiteral("\tA staff 2\t%1\t\t\t\t").arg(abbreviation.ToQString())));
    EXPECT_EQ(texts[4], rows.FormatRow(1));
    EXPECT_TRUE(texts[4].ToQString().startsWith("\tB staff 2\t"));
    EXPECT_EQ(texts[4].ToQString().count('\t'), 6);
}

// A voice with notes only in a later line: its cell is empty for the current line ("Active") and
// names its instrument for the whole part ("Super").
TEST_F(SystemManagerRowsTest, AVoiceUsedOnlyElsewhereInThePartShowsInSuperMode)
{
    CStaff* pStaff = Second()->GetSystemManager()->GetMainStaff(0);
    CMeasure* pLast = pStaff->GetMeasure(pStaff->GetMeasureCount() - 1);
    auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(score));
    pEvent->SetPositionDirect(1000);
    pLast->AddChunk(pEvent);
    auto* pStem = new CStemChunk(test::FixtureNewId(score), 5, 0);
    pStem->SetVoiceDirect(1);
    pStem->AttachToVerticalEvent(pEvent);
    pStem->CreateNote(test::FixtureNewId(score))->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
    score.Reformat(nullptr);
    CZAVSystem* pLine = FirstLineOf(Second());
    ASSERT_LT(pLine->GetBarCount(), pStaff->GetMeasureCount()) << "the last bar lies in a later line";
    // The score context's voice tables: voice 2 of staff 1 has content in the part, not in the line.
    const std::vector<CScoreContext::TStaffVoices> inPart = CScoreContext::VoicesInPart(Second());
    const std::vector<CScoreContext::TStaffVoices> inLine = CScoreContext::VoicesInLine(Second(), pLine);
    ASSERT_EQ(inPart.size(), 4u);
    ASSERT_EQ(inLine.size(), 4u);
    EXPECT_EQ(inPart[0], (CScoreContext::TStaffVoices { 0, 1, 0, 0 }));
    EXPECT_EQ(inLine[0], (CScoreContext::TStaffVoices { 0, 0, 0, 0 }));
    EXPECT_EQ(inPart[1], (CScoreContext::TStaffVoices { 0, 0, 0, 0 }));
    CSystemManagerRows rows;
    rows.Build(Second(), pLine);
    rows.ComputeListValues(score, 1);
    EXPECT_FALSE(rows.IsVoiceUsed(0, 1));
    const CString instrument = rows.InstrumentNames()[std::size_t(rows.PartRows()[0].programs[1] & 0x7F)];
    ASSERT_FALSE(instrument.IsEmpty());
    for (const bool bSuper : { false, true }) {
        SCOPED_TRACE(bSuper ? "Super" : "Active");
        rows.SetSuperMode(bSuper);
        const QStringList cells = rows.FormatRow(0).ToQString().split('\t');
        ASSERT_EQ(cells.size(), 7);
        EXPECT_EQ(cells[4], bSuper ? instrument.ToQString() : QString());
        EXPECT_EQ(cells[3], QString()) << "voice 1 has no notes anywhere";
        EXPECT_EQ(rows.IsVoiceUsed(0, 1), bSuper);
    }
}

// A document that holds MIDI instruments, whose mixer changes a voice's program.
class InstrumentListDocument : public CStandaloneScoreDocument
{
public:
    CMidiInstrumentList* GetInstrumentList() const override { return &m_list; }

private:
    mutable CMidiInstrumentList m_list { this };
};

// A voice row names what the voice plays: a program the mixer set over the stored one, the stored
// one, the instrument template's for a template voice, and the drum instrument's on a percussion
// staff whatever its voices store.
TEST_F(SystemManagerRowsTest, VoiceProgramsAreThoseTheVoicesPlay)
{
    InstrumentListDocument listed;
    CScore live;
    live.SetOwner(&listed);
    CPart* pPart = test::AddFixturePart(live, 2, 2);
    CStaff& melody = *pPart->GetSystemManager()->GetMainStaff(0);
    CStaff& drums = *pPart->GetSystemManager()->GetMainStaff(1);
    TStaffVoice voice = melody.GetVoice(0);
    for (CStaff* pStaff : { &melody, &drums }) {
        voice.program = 41;
        pStaff->SetVoice(0, voice);
        voice.program = 73;
        pStaff->SetVoice(1, voice);
        voice.program = TStaffVoice::TEMPLATE_PROGRAM;
        pStaff->SetVoice(2, voice);
    }
    ASSERT_NE(melody.GetMidiInstrument(1), nullptr);
    melody.GetMidiInstrument(1)->SetProgram(56);
    drums.GetMeasure(0)->AddChunk(new CClefChunk(test::FixtureNewId(live), CClefChunk::KIND_PERCUSSION));
    drums.RelinkClefs();
    ASSERT_TRUE(drums.IsPercussion());
    listed.GetInstrumentList()->GetPercussionInstrument()->SetProgram(25);
    // A template whose program the live instrument's 0 for a template voice would hide.
    const CInstrumentTemplates& templates = live.GetInstrumentTemplates();
    int nTemplate = 0;
    while (nTemplate < templates.GetCount() && templates.GetProgram(nTemplate) == 0)
        ++nTemplate;
    ASSERT_LT(nTemplate, templates.GetCount());
    melody.SetInstrumentTemplate(nTemplate);
    const int nTemplateProgram = templates.GetProgram(nTemplate) & 0xFF;

    const struct
    {
        const CStaff* pStaff;
        int nVoice;
        int nProgram;
    } cases[] = {
        { &melody, 0, 41 },
        { &melody, 1, 56 },
        { &melody, 2, nTemplateProgram },
        { &drums, 0, 25 },
        { &drums, 1, 25 },
        { &drums, 2, 25 },
    };
    CSystemManagerRows rows;
    rows.Build(pPart, nullptr);
    ASSERT_EQ(rows.PartRows().GetCount(), 2);
    for (const auto& c : cases)
        EXPECT_EQ(rows.PartRows()[c.pStaff->GetIndex()].programs[std::size_t(c.nVoice)], c.nProgram)
            << "staff " << c.pStaff->GetIndex() << " voice " << c.nVoice;
    live.SetOwner(&document);
}

// The voice cells name programs as the score names its instruments.
TEST_F(SystemManagerRowsTest, VoiceNamesFollowTheScoresNamingScheme)
{
    const struct
    {
        int nScheme;
    } cases[] = { { 0 }, { 4 }, { 1 } };
    for (const auto& c : cases) {
        CInstrumentTemplates templates = score.GetInstrumentTemplates();
        templates.SetSchemes(c.nScheme, templates.GetDrumScheme());
        score.SetInstrumentTemplates(templates);
        CSystemManagerRows rows;
        rows.Build(Second(), FirstLineOf(Second()));
        ASSERT_EQ(rows.InstrumentNames().size(), 128u);
        for (int n : { 0, 40, 127 })
            EXPECT_EQ(rows.InstrumentNames()[std::size_t(n)], GetInstrumentName(n, c.nScheme))
                << c.nScheme << " " << n;
    }
    // Scheme 4 numbers the programs, so it differs from the first scheme's names.
    EXPECT_NE(GetInstrumentName(0, 4), GetInstrumentName(0, 0));
}

TEST_F(SystemManagerRowsTest, CheckingAndClearingRowsChangesTheLineAsPendingChanges)
{
    CZAVSystem* pLine = HideThirdStaffInFirstLine();
    CSystemManagerRows rows;
    rows.Build(Second(), pLine);
    rows.ComputeListValues(score, 1);

    rows.SetShownInLine(1, false);
    EXPECT_FALSE(rows.IsShownInLine(1));
    EXPECT_TRUE(rows.IsStaffHidden());
    EXPECT_EQ(rows.MergedRows()[1].bInLine, 0);
    rows.SetShownInLine(2, true);
    EXPECT_TRUE(rows.IsShownInLine(2));
    EXPECT_EQ(rows.MergedRows()[2].bInLine, 1);
    rows.SetSuperMode(false);
    EXPECT_EQ(rows.GetRowFlags(3 + 1) & kSystemRowChecked, 0);
    EXPECT_EQ(rows.GetRowFlags(3 + 2) & kSystemRowChecked, kSystemRowChecked);
    // The score is untouched until the dialog applies.
    EXPECT_EQ(FirstLineOf(Second())->GetStaffCount(), 3);

    // The user's voice choices survive a rebuild of the same part.
    rows.VoiceShown()[0][1] = 0;
    rows.Build(Second(), pLine);
    EXPECT_EQ(rows.VoiceShown()[0][1], 0);
    EXPECT_FALSE(rows.IsStaffHidden());
}

TEST_F(SystemManagerRowsTest, TablesFollowTheSizeOfLargeParts)
{
    CScore large;
    large.SetOwner(&document);
    CPart* pPart = test::AddFixturePart(large, 130, 2);
    CSystemManagerRows rows;
    rows.Build(pPart, nullptr);
    rows.ComputeListValues(large, 0);
    EXPECT_EQ(rows.PartRows().GetCount(), 130);
    EXPECT_EQ(rows.GetStaffCount(), 130);
    EXPECT_EQ(rows.GetTotalRows(), 130);
    ASSERT_EQ(rows.VoiceShown().size(), 130u);
    rows.SetShownInLine(125, true);
    EXPECT_TRUE(rows.IsShownInLine(125));
    EXPECT_EQ(rows.MergedRows()[125].bInLine, 1);
    rows.SetSuperMode(false);
    EXPECT_EQ(rows.GetRowFlags(125), kSystemRowChecked);
    EXPECT_EQ(rows.GetRowFlags(124), 0);
}

} // namespace qm
