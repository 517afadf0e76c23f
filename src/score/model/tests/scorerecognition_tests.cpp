// Assembling recognised page scores into the document's score and finishing it: parts, staff
// instruments and names, tablature templates, piano grouping, the 2/2 default tempo.
#include "score/model/tests/scorefixtures.h"

#include "framework/io/zavformat.h"
#include "framework/progress/progressinterface.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/textsymbol.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A page score of one part with that many main staves and bars.
std::unique_ptr<CScore> MakePageScore(IScoreDocument& document, int nStaves, int nBars)
{
    // The page gets the same owner document as the score it will be appended to; the caller owns
    // the page and may let it go once its parts have been taken over.
    auto pPage = std::make_unique<CScore>();
    pPage->SetOwner(&document);
    test::AddFixturePart(*pPage, nStaves, nBars);
    return pPage;
}

// The document is declared before the score, so it is built first and destroyed last, and the
// owner pointer given to the score in the constructor stays valid for the score's whole life.
struct TRecognisedScore
{
    CStandaloneScoreDocument document;
    CScore score;
    TRecognisedScore() { score.SetOwner(&document); }
    void Append(int nStaves, int nBars, bool bNewPart)
    {
        // The page score lives only for this call. It has to end up with no parts, because
        // AppendPageScore is expected to take them over rather than copy them.
        auto pPage = MakePageScore(document, nStaves, nBars);
        score.AppendPageScore(*pPage, bNewPart, false);
        EXPECT_EQ(pPage->GetPartCount(), 0);
    }
    CStaff* MainStaff(int nPart, int nStaff) const
    {
        // Both indexes count from zero and nothing is checked for null, so the part must have been
        // appended first.
        return score.GetPart(nPart)->GetSystemManager()->GetMainStaff(nStaff);
    }
};

TEST(ScoreRecognitionTest, PagesBecomePartsOrContinueTheLastPart)
{
    TRecognisedScore r;
    // The first page always becomes the first part, even when it asks to continue.
    r.Append(2, 3, false);
    // This stops the test on failure, because the checks below go through part 0 without testing
    // for null.
    ASSERT_EQ(r.score.GetPartCount(), 1);
    r.Append(2, 4, false);
    ASSERT_EQ(r.score.GetPartCount(), 1);
    // Each bar is a system of its own here: 3 bars from the first page and 4 from the continuing
    // one make 7 in the same part.
    EXPECT_EQ(r.score.GetPart(0)->GetSystemManager()->GetSystemCount(), 7);
    r.Append(1, 2, true);
    EXPECT_EQ(r.score.GetPartCount(), 2);
}

// A text in a style, nothing more.
class CRecognisedText : public test::CPlainMeasureChunk, public ITextSymbol
{
public:
    CRecognisedText(DWORD id, int nStyle)
        : CPlainMeasureChunk(MakeZAVTag("text"), id)
        , m_nStyle(nStyle)
    {
    }
    int GetStyleIndex() const override { return m_nStyle; }
    bool DropStyle(CEditTransaction*, int) override { return true; }
    bool ApplyStyle(CEditTransaction*, int) override { return true; }
    bool ChangeContentStyle(CEditTransaction*, int nStyle) override
    {
        // The index is stored at once and the transaction is ignored. After construction m_nStyle
        // changes only here, so a different value after the append shows that the mapping reached
        // this text.
        m_nStyle = nStyle;
        return true;
    }
    bool ScaleMeasuredSize(CEditTransaction*, int) override { return false; }
    int m_nStyle;
};

// The score already has an upright size 10. The page brings upright 10, italic 10 and upright 12,
// so the first must reuse the existing style and the other two must be added behind it.
TEST(ScoreRecognitionTest, PageTextStylesMapBySizeAndItalicFlag)
{
    TRecognisedScore r;
    // This is a copy of the style table, so the added style reaches the score only through
    // SetTextStyles below. The page's table is handled the same way.
    CETextStyleMgr styles = r.score.GetTextStyles();
    const int nExisting = styles.AddRecognitionStyle(10, false);
    r.score.SetTextStyles(styles);
    // The count is taken after the size 10 style was added, so it includes that one and equals the
    // index the next new style will get.
    const int nStandard = styles.GetCount();

    auto pPage = MakePageScore(r.document, 1, 1);
    CETextStyleMgr pageStyles = pPage->GetTextStyles();
    const int nTen = pageStyles.AddRecognitionStyle(10, false);
    const int nTenItalic = pageStyles.AddRecognitionStyle(10, true);
    const int nTwelve = pageStyles.AddRecognitionStyle(12, false);
    pPage->SetTextStyles(pageStyles);
    CMeasure* pMeasure = pPage->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    std::vector<CRecognisedText*> texts;
    // The order here fixes the meaning of texts[0] to texts[3] in the checks below. The last one
    // uses index 1 directly, without adding a style for it.
    for (int nStyle : { nTen, nTenItalic, nTwelve, 1 }) {
        texts.push_back(new CRecognisedText(test::FixtureNewId(*pPage), nStyle));
        // The raw pointers are read again after the append, so the text objects themselves must
        // move into the score with their measure.
        pMeasure->AddChunk(texts.back());
    }
    r.score.AppendPageScore(*pPage, true, false);

    EXPECT_EQ(texts[0]->m_nStyle, nExisting);
    EXPECT_EQ(texts[1]->m_nStyle, nStandard);
    EXPECT_EQ(texts[2]->m_nStyle, nStandard + 1);
    EXPECT_EQ(texts[3]->m_nStyle, 1) << "standard styles keep their index";
    // Three page styles were offered but only two are new, because upright 10 was matched to the
    // one already there.
    ASSERT_EQ(r.score.GetTextStyles().GetCount(), nStandard + 2);
    EXPECT_EQ(std::string(r.score.GetTextStyles().GetName(nStandard + 1)), "Recognition 12");
    // The height is stored negated, which in a Windows LOGFONT asks for a character height rather
    // than a cell height.
    EXPECT_EQ(r.score.GetTextStyles().GetAt(nStandard).lf.lfHeight, -10);
    EXPECT_EQ(r.score.GetTextStyles().GetAt(nStandard).lf.lfItalic, 1);
    // A size only the standard styles have is not found among the added ones.
    EXPECT_EQ(r.score.GetTextStyles().FindRecognitionStyle(16, false), -1);
}

TEST(ScoreRecognitionTest, StavesTakeInstrumentsByTheirCountOrArePartsOfTheirOwn)
{
    struct Case
    {
        int nStaves;
        // Expected template numbers, one for each staff from the top. From two staves up the last
        // two are 0 and 1, the pair that the grand staff test treats as piano.
        std::vector<int> templates;
    };
    for (const Case& c :
        { Case { 1, { 9 } }, Case { 2, { 0, 1 } }, Case { 3, { 24, 0, 1 } }, Case { 4, { 66, 67, 0, 1 } } }) {
        SCOPED_TRACE(c.nStaves);
        TRecognisedScore r;
        r.Append(c.nStaves, 2, true);
        r.score.FinishRecognition(0, nullptr);
        for (int i = 0; i < c.nStaves; ++i) {
            EXPECT_EQ(r.MainStaff(0, i)->GetInstrumentTemplate(), c.templates[std::size_t(i)]);
            EXPECT_TRUE(r.MainStaff(0, i)->GetOwnName().IsEmpty());
        }
    }

    // Five staves are beyond the table above, so each staff gets numbered names instead. Numbers
    // count from one: index 4 gives "Part 5" and "Prt5".
    TRecognisedScore r;
    r.Append(5, 2, true);
    r.score.FinishRecognition(0, nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(r.MainStaff(0, i)->GetOwnName()), "Part " + std::to_string(i + 1));
        EXPECT_EQ(std::string(r.MainStaff(0, i)->GetOwnShortName()), "Prt" + std::to_string(i + 1));
    }
}

TEST(ScoreRecognitionTest, TwoPianoStavesBecomeAGrandStaff)
{
    TRecognisedScore r;
    r.Append(2, 2, true);
    r.score.FinishRecognition(0, nullptr);
    const DWORD upper = r.MainStaff(0, 0)->GetGroupFlags();
    const DWORD lower = r.MainStaff(0, 1)->GetGroupFlags();
    EXPECT_TRUE(upper & CStaff::GROUP_GRAND_STAFF_START);
    EXPECT_TRUE(lower & CStaff::GROUP_GRAND_STAFF_END);

    // The right hand plays to the right, the left hand to the left: a pan controller per voice at
    // the start of each hand's first measure.
    auto pans = [](const CStaff* pStaff) {
        // Collects voice and value of each controller in the staff's first measure, in chunk
        // order. Comparing whole lists therefore also catches a missing, doubled or reordered
        // voice.
        std::vector<std::pair<int, DWORD>> found;
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(0)->GetChunks()) {
            if (auto* pControl = dynamic_cast<CControlEvChunk*>(pChunk)) {
                EXPECT_EQ(pControl->GetEventData().time, 0U);
                found.emplace_back(pControl->GetEventData().nVoice, pControl->GetEventData().param2);
                EXPECT_EQ(pControl->GetEventData().param1, 10U);
            }
        }
        return found;
    };
    // The seven-bit pan value sits in the upper half of a 14-bit number: 114 * 128 is 14592 and 14
    // * 128 is 1792. The two lie 50 steps either side of the MIDI centre, 64.
    const std::vector<std::pair<int, DWORD>> right
        = { { 0, 114 * 128 }, { 1, 114 * 128 }, { 2, 114 * 128 }, { 3, 114 * 128 } };
    const std::vector<std::pair<int, DWORD>> left
        = { { 0, 14 * 128 }, { 1, 14 * 128 }, { 2, 14 * 128 }, { 3, 14 * 128 } };
    EXPECT_EQ(pans(r.MainStaff(0, 0)), right);
    EXPECT_EQ(pans(r.MainStaff(0, 1)), left);

    // Three staves (voice over piano) are not grouped as one grand staff; the piano is still panned.
    TRecognisedScore three;
    three.Append(3, 2, true);
    three.score.FinishRecognition(0, nullptr);
    EXPECT_FALSE(three.MainStaff(0, 1)->GetGroupFlags() & CStaff::GROUP_GRAND_STAFF_START);
    EXPECT_TRUE(pans(three.MainStaff(0, 0)).empty());
    EXPECT_EQ(pans(three.MainStaff(0, 1)), right);
    EXPECT_EQ(pans(three.MainStaff(0, 2)), left);
}

TEST(ScoreRecognitionTest, TablatureStavesTakeGuitarOrBassByTheirLines)
{
    for (int nStrings : { 6, 4 }) {
        SCOPED_TRACE(nStrings);
        TRecognisedScore r;
        // Five staves put the score in the case where staves get "Part" names, so the empty names
        // checked below show that the tablature staff is left out of that naming.
        r.Append(5, 2, true);
        CStaff* pTab = r.MainStaff(0, 2);
        pTab->ConvertToTablature(nullptr, nStrings, nullptr, false);
        ASSERT_TRUE(pTab->IsTablature());
        r.score.FinishRecognition(0, nullptr);
        EXPECT_EQ(pTab->GetInstrumentTemplate(), nStrings == 6 ? 9 : 13);
        EXPECT_TRUE(pTab->GetOwnName().IsEmpty());
        EXPECT_TRUE(pTab->GetOwnShortName().IsEmpty());
        // The staves around keep their part names.
        EXPECT_EQ(std::string(r.MainStaff(0, 3)->GetOwnName()), "Part 4");
    }
}

TEST(ScoreRecognitionTest, CutTimeGetsAHalfNoteTempoAndOtherTimesKeepTheirs)
{
    // A denominator of 0 is expected to behave like 2, while 4 is the control case whose tempo
    // must not change.
    for (int nDenominator : { 2, 0, 4 }) {
        SCOPED_TRACE(nDenominator);
        TRecognisedScore r;
        r.Append(1, 2, true);
        const CScore::TDefaultTempo before = r.score.GetDefaultTempo();
        r.score.GetPart(0)->GetSystemManager()->GetFirstSystem()->GetTimeSignature()->SetFraction(
            2, nDenominator);
        r.score.FinishRecognition(0, nullptr);
        if (nDenominator == 4) {
            EXPECT_EQ(r.score.GetDefaultTempo(), before);
            continue;
        }
        // The beat is the half note, so 60 of them a minute equal 120 quarters, which is what
        // GetDefaultQuarterTempo must report.
        EXPECT_EQ(r.score.GetDefaultTempo().nNoteValue, 3);
        EXPECT_EQ(r.score.GetDefaultTempo().nDots, 0);
        EXPECT_EQ(r.score.GetDefaultTempo().nBpm, 60);
        EXPECT_EQ(r.score.GetDefaultQuarterTempo(), 120);
    }
}

TEST(ScoreRecognitionTest, FinishingLaysOutEveryPartAndKeepsTheGridsWhole)
{
    TRecognisedScore r;
    // Parts of different staff and bar counts, so that layout and progress cannot pass by handling
    // the first part alone.
    r.Append(2, 6, true);
    r.Append(1, 3, true);
    CProgressInterface progress;
    r.score.FinishRecognition(0, &progress);
    // A step for each part, each divided among its staves; the levels closed at the end.
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(r.score, &reason)) << reason;
    for (int p = 0; p < r.score.GetPartCount(); ++p)
        EXPECT_GT(r.score.GetPart(p)->GetPageCount(), 0);
    // The score's page count has to be the plain sum over its parts, so no page is shared between
    // two parts.
    EXPECT_EQ(
        r.score.GetPageCount(), r.score.GetPart(0)->GetPageCount() + r.score.GetPart(1)->GetPageCount());
}

// Bars hidden at the start of a staff take the layout of its first shown bar, so that showing
// them later does not change the staff's spacing.
TEST(ScoreRecognitionTest, HiddenBarsBeforeTheFirstShownOneTakeItsLayout)
{
    TRecognisedScore r;
    r.Append(2, 4, true);
    CStaff* pStaff = r.MainStaff(0, 0);
    for (int b = 0; b < 2; ++b) {
        // The two leading bars start with a value unlike any other in the test, so a bar that was
        // not updated shows up as 11.
        pStaff->GetMeasure(b)->SetVisible(false);
        pStaff->GetMeasure(b)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 11);
    }
    CMeasure* pShown = pStaff->GetMeasure(2);
    // Three different values, so that a parameter copied into the wrong slot fails the comparison.
    pShown->SetParam(CMeasure::PARAM_SPACE_ABOVE, 700);
    pShown->SetParam(CMeasure::PARAM_SPACE_BELOW, 800);
    pShown->SetParam(CMeasure::PARAM_LINE_DISTANCE, 230);
    pStaff->GetMeasure(3)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 12);
    CMeasure* pOther = r.MainStaff(0, 1)->GetMeasure(0);
    pOther->SetParam(CMeasure::PARAM_SPACE_ABOVE, 13);

    r.score.FinishRecognition(0, nullptr);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const CMeasure& hidden = *pStaff->GetMeasure(b);
        // Compared with what the shown bar holds now, not with the literal 700, so the check still
        // holds if finishing adjusts that bar as well.
        EXPECT_EQ(
            hidden.GetParam(CMeasure::PARAM_SPACE_ABOVE), pShown->GetParam(CMeasure::PARAM_SPACE_ABOVE));
        EXPECT_EQ(
            hidden.GetParam(CMeasure::PARAM_SPACE_BELOW), pShown->GetParam(CMeasure::PARAM_SPACE_BELOW));
        EXPECT_EQ(
            hidden.GetParam(CMeasure::PARAM_LINE_DISTANCE), pShown->GetParam(CMeasure::PARAM_LINE_DISTANCE));
    }
    EXPECT_EQ(pStaff->GetMeasure(3)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 12)
        << "bars after it keep theirs";
    EXPECT_EQ(pOther->GetParam(CMeasure::PARAM_SPACE_ABOVE), 13) << "a staff shown from its first bar";
}

TEST(ScoreRecognitionTest, GuitarChordsAlignAtTheSmallestPositionAmongThem)
{
    TRecognisedScore r;
    r.Append(2, 3, true);
    CSystemManager& manager = *r.score.GetPart(0)->GetSystemManager();
    const DWORD guch = MakeZAVTag("guch");
    const DWORD text = MakeZAVTag("text");
    std::vector<CMeasureChunk*> chords;
    // The smallest, 700, is neither first nor last, so taking the first or last chord's position
    // would fail.
    const int pitches[] = { 900, 700, 1200 };
    for (int b = 0; b < 3; ++b) {
        auto* pChord = new test::CPlainPosChunk(guch, test::FixtureNewId(r.score), pitches[b]);
        // The chords go to staves 0, 1 and 0 in bars 0, 1 and 2, so the alignment has to reach
        // across both staves and all systems.
        manager.GetSystem(b)->GetMeasure(b % 2)->AddChunk(pChord);
        chords.push_back(pChord);
    }
    // At 300 this text lies below every chord. If the tag were ignored, the chords would land at
    // 300 instead of 700.
    auto* pText = new test::CPlainPosChunk(text, test::FixtureNewId(r.score), 300);
    manager.GetSystem(0)->GetMeasure(0)->AddChunk(pText);
    r.score.FinishRecognition(0, nullptr);
    for (const CMeasureChunk* pChord : chords)
        EXPECT_EQ(pChord->GetPitch(), 700);
    EXPECT_EQ(pText->GetPitch(), 300);

    // A part without guitar chords has nothing to align.
    EXPECT_FALSE(manager.AlignChunkPositions(nullptr, MakeZAVTag("none"), false));
}

} // namespace
} // namespace qm
