// Recognising a located stem on drawn staves: beams and stubs at its ends, ledger lines, head
// slots, heads, dots, direction and the final keep-or-drop, with the boundary cases of each step.
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/ledgerlines.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/stemendsearch.h"

#include "detectionharness.h"
#include "pagetestutil.h"
#include "recognition/analysis/accidentals.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace qm {
namespace {

constexpr int kDotClass = 15;

// Answers every head question with one class and every dot question with the dot class.
class FixedAnswerNets : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifySolidNotehead(const prodigy::TRect&) override
    {
        ++headCalls;
        prodigy::SymbolData d;
        d.code = headAnswer;
        return d;
    }
    prodigy::SymbolData ClassifyDot(const prodigy::TRect&) override
    {
        prodigy::SymbolData d;
        d.code = kDotClass;
        return d;
    }
    int headAnswer = 170;
    int headCalls = 0;
};

// A staff of spacing 20 and line thickness 2 with its top line at row 200, on a 900 x 600 page;
// one stave of the location set holds its parameters and trace buffers.
struct DrawnStave
{
    static constexpr int S = 20;
    static constexpr int kTop = 200;

    DrawnStave()
        : page(900, 600)
        , trace(test::MakeStaffTrace(kTop, S, 20, 880))
    {
        page.DrawStaff(20, 880, kTop, S, 2);
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
            storage[k].assign(TLocStaveParams::kTraceBufferLength, 0);
            buffers[k] = storage[k].data();
        }
    }
    void Run()
    {
        run = test::RunFirstPass(page, 300);
        Located().SetNets(&nets);
        pStave = Located().GetOrCreateStave(0);
        Params().Setup(
            &trace, &run->Page().m_bitmapInfo, 26, 28, test::MeasureLineProfile(run->Page().m_rle, trace));
        Params().traceBuffers = buffers;
    }
    CLocPage& Located() { return run->Page().m_locPage; }
    TLocStaveParams& Params() { return pStave->Params(); }
    // A stem record of the page with the given rectangle.
    std::unique_ptr<CLocStem> Stem(int left, int top, int right, int bottom)
    {
        auto stem = std::make_unique<CLocStem>(&Located(), true);
        test::SetStemRect(*stem, left, top, right, bottom);
        stem->m_overall = stem->m_stem;
        return stem;
    }
    // Staff line k's middle row.
    static int LineRow(int k) { return kTop + k * S; }

    test::TestPage page;
    TStaffTrace trace;
    FixedAnswerNets nets;
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    std::unique_ptr<test::FirstPassRun> run;
    CLocStave* pStave = nullptr;
};

// The program's settings for one test, with one hidden boolean set; gone again afterwards.
struct HiddenBoolSetting
{
    HiddenBoolSetting(DWORD nId, bool bValue)
    {
        owner.CreateHiddenProperties(false);
        owner.AddBool(nId, false, false);
        owner.SetHiddenBool(nId, bValue);
        SetSettingsApp(&owner);
    }
    ~HiddenBoolSetting() { SetSettingsApp(nullptr); }
    HiddenBoolSetting(const HiddenBoolSetting&) = delete;
    HiddenBoolSetting& operator=(const HiddenBoolSetting&) = delete;

    IPropertiesOwner owner;
};

TEST(StemRecognition, OneFilledHeadOnTheSecondLine)
{
    DrawnStave f;
    // The head centred on the second line, left of a stem 3.5 spacings long rising from it.
    const int y = DrawnStave::LineRow(1) + 1;
    f.page.FillRect(400, y - 70, 403, y + 2);
    f.page.FillEllipse(388, y, 26, 19);
    f.Run();
    auto stem = f.Stem(400, y - 70, 403, y + 2);
    ASSERT_EQ(stem->Recognize(f.Params()), 1);
    ASSERT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(stem->GetNote(0).nPosition, 134);
    EXPECT_EQ(stem->GetNote(0).nFilled, 1);
    EXPECT_EQ(stem->GetNote(0).nLeftOfStem, 1);
    EXPECT_EQ(stem->m_nDirection, 0);
    EXPECT_EQ(stem->m_nValid, 1);
    EXPECT_EQ(stem->m_nLedgers, 0);
}

// The search candidates of a stem: its slots laid out, then the position search's heads, each with
// its side (1 right of the stem) and staff position.
TEST(StemRecognition, SearchCandidatesCarryTheFoundHeadsSideAndPosition)
{
    for (const bool bLeft : { true, false }) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(1) + 1;
        f.page.FillRect(400, y - 70, 403, y + 2);
        f.page.FillEllipse(bLeft ? 388 : 415, y, 26, 19);
        f.Run();
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        stem->CollectSearchCandidates(f.Params());
        EXPECT_GT(stem->m_nSlots, 0) << bLeft;
        ASSERT_GE(stem->m_nCandidates, 1) << bLeft;
        bool found = false;
        for (int k = 0; k < stem->m_nCandidates; ++k) {
            const THeadSlot& c = stem->m_aCandidates[k];
            found = found || (c.nPosition == 134 && c.nSide == (bLeft ? 0 : 1));
        }
        EXPECT_TRUE(found) << bLeft;
    }
}

// More accepted heads than a stem's note records hold: the search stops at the fifteenth and keeps
// the notes found so far.
TEST(StemRecognition, TheHeadSearchKeepsFifteenNotesWhenMoreAreAccepted)
{
    DrawnStave f;
    const int y = DrawnStave::LineRow(1) + 1;
    f.page.FillRect(400, y - 70, 403, y + 2);
    f.page.FillEllipse(388, y, 26, 19);
    f.Run();
    auto stem = f.Stem(400, y - 70, 403, y + 2);
    stem->m_nLightAnalysis = 1; // the slot test and the candidates only
    stem->m_nCandidates = 20;
    for (int k = 0; k < stem->m_nCandidates; ++k)
        stem->m_aCandidates[k] = THeadSlot { CRect(404, y - 5, 430, y + 5), 1, 134 };
    EXPECT_EQ(stem->FindHeads(f.Params()), 15);
    EXPECT_EQ(stem->GetNoteCount(), 15);
    EXPECT_EQ(f.nets.headCalls, 14); // one head from the slot test, then fourteen candidates
}

// The stave's stem analysis goes on past a stem that cannot be recognised (an empty stem
// rectangle raises a record exception): the stems after it are still recognised.
TEST(StemRecognition, TheStavesAnalysisSkipsAStemThatFails)
{
    DrawnStave f;
    const int y = DrawnStave::LineRow(1) + 1;
    f.page.FillRect(400, y - 70, 403, y + 2);
    f.page.FillEllipse(388, y, 26, 19);
    f.Run();
    auto empty = f.Stem(600, y - 70, 600, y + 2); // no columns
    auto stem = f.Stem(400, y - 70, 403, y + 2);
    f.pStave->AddStemSorted(*empty);
    f.pStave->AddStemSorted(*stem);
    ASSERT_EQ(f.pStave->GetStemCount(), 2);
    ASSERT_EQ(f.pStave->GetStem(0).m_stem.left, 600);
    EXPECT_THROW(f.pStave->GetStem(0).Recognize(f.Params()), CLocExc_BadRect);
    EXPECT_NO_THROW(f.pStave->AnalyseStems());
    EXPECT_EQ(f.pStave->GetStem(0).GetNoteCount(), 0);
    ASSERT_EQ(f.pStave->GetStem(1).GetNoteCount(), 1);
    EXPECT_EQ(f.pStave->GetStem(1).GetNote(0).nPosition, 134);
}

// A slot whose head test fails is tried once more three columns away from the stem, and only on a
// page of thin stems, where a head is often drawn a little off its stem.
TEST(StemRecognition, AHeadOffItsStemIsFoundOnlyOnThinStemPages)
{
    const struct
    {
        int shift; // columns the head lies left of where it touches the stem
        bool thin;
        int notes;
    } cases[] = {
        { 0, false, 1 },
        { 3, false, 0 },
        { 3, true, 1 },
        { 5, true, 1 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(1) + 1;
        f.page.FillRect(400, y - 70, 403, y + 2);
        f.page.FillEllipse(388 - c.shift, y, 26, 19);
        f.Run();
        f.Located().SetThinStemPage(c.thin);
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        stem->Recognize(f.Params());
        EXPECT_EQ(stem->GetNoteCount(), c.notes) << c.shift << " " << c.thin;
    }
}

// The stave's head-width means learn from the heads of full analyses of stems at least three
// quarters of the staff height long (60 rows here); probe stems and short strokes teach nothing.
TEST(StemRecognition, HeadWidthMeansLearnOnlyFromFullAnalysesOfLongStems)
{
    const struct
    {
        const char* name;
        int length;
        bool light;
        int samples; // added to the filled-head mean
    } cases[] = {
        { "full, long", 72, false, 1 },
        { "full, 60 rows", 60, false, 1 },
        { "full, 59 rows", 59, false, 0 },
        { "light, long", 72, true, 0 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(1) + 1;
        f.page.FillRect(400, y + 2 - c.length, 403, y + 2);
        f.page.FillEllipse(388, y, 26, 19);
        f.Run();
        const TRunningMean before = f.Params().nSolidHeadWidth;
        auto stem = f.Stem(400, y + 2 - c.length, 403, y + 2);
        if (c.light)
            stem->RecognizeLight(f.Params());
        else
            stem->Recognize(f.Params());
        ASSERT_EQ(stem->GetNoteCount(), 1) << c.name;
        EXPECT_EQ(f.Params().nSolidHeadWidth.nCount, before.nCount + c.samples) << c.name;
        EXPECT_EQ(f.Params().nHollowHeadWidth.nCount, 1) << c.name;
    }
}

// The direction check after the heads are found compares the stem with its head union, which
// holds the stem: a stem running on past its heads at the wrong end keeps them (a check against
// the heads alone was measured to lose real notes), while the direction still follows the heads.
TEST(StemRecognition, AStemRunningOnPastItsHeadsAtEitherEndKeepsThem)
{
    const struct
    {
        const char* name;
        int top; // stem rows, relative to the head's centre row
        int bottom;
        int headX;
        int direction;
    } cases[] = {
        { "left head at the foot of a rising stem", -70, 2, 388, 0 },
        { "left head at the top of a stem running on below it", -2, 70, 388, 0 },
        { "right head at the top of a falling stem", -2, 70, 416, 1 },
        { "right head at the foot of a stem running on above it", -70, 2, 416, 1 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(1) + 1;
        f.page.FillRect(400, y + c.top, 403, y + c.bottom);
        f.page.FillEllipse(c.headX, y, 26, 19);
        f.Run();
        auto stem = f.Stem(400, y + c.top, 403, y + c.bottom);
        EXPECT_EQ(stem->Recognize(f.Params()), 1) << c.name;
        EXPECT_EQ(stem->m_nDirection, c.direction) << c.name;
        EXPECT_EQ(stem->GetNoteCount(), 1) << c.name;
        EXPECT_EQ(stem->m_nValid, 1) << c.name;
    }
}

// The flag detector of an unbeamed stem of filled heads follows the program's hidden setting 520:
// the flag net by default, the band profile when it is set. Beamed stems and stems of hollow heads
// are not searched at all.
TEST(StemRecognition, TheFlagSearchFollowsItsSettingAndSkipsBeamedAndHollowStems)
{
    struct FlagNet : FixedAnswerNets
    {
        prodigy::SymbolData ClassifyFlag(const prodigy::TRect&) override
        {
            ++flagCalls;
            prodigy::SymbolData d;
            d.code = 171; // the net sees no flag
            return d;
        }
        int flagCalls = 0;
    };
    const struct
    {
        const char* name;
        bool byProfile;
        bool beamed;
        bool hollow;
        int flags;
        int netCalls;
    } cases[] = {
        { "net by default", false, false, false, 0, 1 },
        { "bands when set", true, false, false, 2, 0 },
        { "beamed", true, true, false, 0, 0 },
        { "hollow heads", true, false, true, 0, 0 },
        { "beamed, net", false, true, false, 0, 0 },
    };
    for (const auto& c : cases) {
        const HiddenBoolSetting setting(520, c.byProfile);

        DrawnStave f;
        const int y = DrawnStave::LineRow(3) + 1;
        const int top = y - 70;
        f.page.FillRect(400, top, 403, y + 2);
        if (c.hollow)
            f.page.FillEllipse(388, y, 26, 19, 4);
        else
            f.page.FillEllipse(388, y, 26, 19);
        // Two slanted bands leaving the stem's top to the right, as a plain font draws flags.
        const int H = 4 * DrawnStave::S;
        for (int k = 0; k < 2; ++k) {
            const int bandTop = top + k * (H / 6 + H / 16);
            for (int r = 0; r < H / 6; ++r)
                f.page.FillRect(403 + r / 2, bandTop + r, 403 + r / 2 + 17, bandTop + r + 1);
        }
        f.Run();
        FlagNet nets;
        nets.headAnswer = c.hollow ? 169 : 170;
        f.Located().SetNets(&nets);
        auto stem = f.Stem(400, top, 403, y + 2);
        if (c.beamed)
            stem->EndBeams(0).nLeft = 2;
        ASSERT_EQ(stem->Recognize(f.Params()), 1) << c.name;
        EXPECT_EQ(stem->m_nFlags, c.flags) << c.name;
        EXPECT_EQ(nets.flagCalls, c.netCalls) << c.name;
        EXPECT_EQ(stem->m_nFilled, c.hollow ? 0 : 1) << c.name;
        if (c.flags > 0) {
            EXPECT_EQ(stem->m_nFlagKind, 1) << c.name;
            EXPECT_EQ(stem->m_flag.top, top) << c.name;
        }
        f.Located().SetNets(nullptr);
    }
}

TEST(StemRecognition, HeadAboveTheStaffCountsItsLedgerLine)
{
    DrawnStave f;
    // A head in the space above the first ledger line (code 139) with a stem going down.
    const int ledger = DrawnStave::LineRow(0) - DrawnStave::S;
    f.page.FillRect(365, ledger, 435, ledger + 2);
    const int y = ledger - DrawnStave::S / 2 + 1;
    f.page.FillRect(400, y - 1, 403, y + 70);
    f.page.FillEllipse(416, y, 26, 19);
    f.Run();
    auto stem = f.Stem(400, y - 1, 403, y + 70);
    stem->Recognize(f.Params());
    EXPECT_EQ(stem->m_nLedgers, 1);
    bool slot139 = false;
    for (int k = 0; k < stem->m_nSlots; ++k)
        slot139 = slot139 || stem->m_aSlots[k].nPosition == 139;
    EXPECT_TRUE(slot139);
}

// The ledger lines are counted in a window left of the stem and one right of it; the stem keeps
// the run with more lines, and the left one when both count alike. The kept run's window gives the
// ledger extent's columns.
TEST(StemRecognition, TheLeftLedgerRunWinsATie)
{
    const struct
    {
        const char* name;
        int ledgerLeft;
        int ledgerRight;
        bool leftWindow;
    } cases[] = {
        { "a ledger line across both windows", 365, 435, true },
        { "a ledger line right of the stem only", 404, 440, false },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int ledger = DrawnStave::LineRow(0) - DrawnStave::S;
        f.page.FillRect(c.ledgerLeft, ledger, c.ledgerRight, ledger + 2);
        const int y = ledger - DrawnStave::S / 2 + 1;
        f.page.FillRect(400, y - 1, 403, y + 70);
        f.page.FillEllipse(416, y, 26, 19);
        f.Run();
        auto stem = f.Stem(400, y - 1, 403, y + 70);
        ASSERT_GT(stem->BuildHeadSlots(f.Params()), 0) << c.name;
        EXPECT_EQ(stem->m_nLedgers, 1) << c.name;
        // The left window starts well left of the stem, the right one within a head's quarter.
        EXPECT_EQ(stem->m_ledgerExtent.left < 380, c.leftWindow)
            << c.name << ": " << stem->m_ledgerExtent.left;
    }
}

// Heads the searches took beside a stem whose top two beams cross: the pieces of the beams beside
// the stem go, while a head on a staff line, one touching a neighbour's head and one beside a
// ledger line stay.
TEST(StemRecognition, PiecesOfABeamAcrossTheStemAreNoHeads)
{
    DrawnStave f;
    const int top = DrawnStave::LineRow(0) - 4;
    const int y = DrawnStave::LineRow(4) + 1;
    for (int x : { 340, 370, 400, 430, 460 })
        f.page.FillRect(x, top, x + 3, y + 2);
    for (int band = 0; band < 2; ++band)
        f.page.FillRect(340, top + band * 14, 463, top + band * 14 + 9);
    f.page.FillEllipse(388, y, 26, 19); // on the bottom line
    f.page.FillEllipse(414, y, 26, 19); // its neighbour across the stem, touching it
    const int ledger = DrawnStave::LineRow(4) + 2 * DrawnStave::S;
    f.page.FillRect(360, ledger, 445, ledger + 2);
    f.page.FillEllipse(388, ledger - DrawnStave::S / 2, 26, 19);
    f.Run();
    auto stem = f.Stem(400, top, 403, y + 2);
    const auto head = [&](int left, int headTop, int leftOfStem, int position) {
        TLocNote& note = stem->m_aNotes[stem->m_nNotes++];
        note.head = CRect(left, headTop, left + 26, headTop + 19);
        note.nLeftOfStem = leftOfStem;
        note.nPosition = position;
    };
    head(375, top, 1, 140); // the upper beam
    head(403, top + 8, 0, 139); // across both beams and their gap
    head(375, y - 9, 1, 128);
    head(403, y - 9, 0, 128);
    head(375, ledger - DrawnStave::S / 2 - 9, 1, 125);
    stem->DropBeamPieces(f.Params());
    ASSERT_EQ(stem->GetNoteCount(), 3);
    EXPECT_EQ(stem->GetNote(0).nPosition, 128);
    EXPECT_EQ(stem->GetNote(1).nPosition, 128);
    EXPECT_EQ(stem->GetNote(2).nPosition, 125);
}

// At the first and last stems of a beamed group the beams leave on one side only: a head taken on
// the beams there goes, whether over one beam or two, while a head running into its neighbours'
// heads beside the stem stays.
TEST(StemRecognition, PiecesOfABeamLeavingTheGroupsEndStemAreNoHeads)
{
    DrawnStave f;
    const int top = DrawnStave::LineRow(0) - 4;
    const int y = DrawnStave::LineRow(4) + 1;
    // The first stem of a group, its beam leaving rightwards.
    f.page.FillRect(100, top, 103, y + 2);
    f.page.FillRect(160, top, 163, y + 2);
    f.page.FillRect(100, top, 163, top + 10);
    // The last stem of a group, two beams coming in from the left.
    f.page.FillRect(240, top, 243, y + 2);
    f.page.FillRect(300, top, 303, y + 2);
    for (int band = 0; band < 2; ++band)
        f.page.FillRect(240, top + band * 14, 303, top + band * 14 + 9);
    // A stem whose head right of it runs into the heads of the next notes at the same height.
    f.page.FillRect(600, top, 603, y + 2);
    for (int x : { 614, 636, 658 })
        f.page.FillEllipse(x, y, 26, 19);
    f.Run();
    const struct
    {
        int stemLeft;
        int headLeft;
        int headTop;
        int leftOfStem;
        int kept;
    } cases[] = {
        { 100, 103, top - 4, 0, 0 },
        { 300, 274, top + 2, 1, 0 },
        { 600, 601, y - 9, 0, 1 },
    };
    for (const auto& c : cases) {
        auto stem = f.Stem(c.stemLeft, top, c.stemLeft + 3, y + 2);
        TLocNote& note = stem->m_aNotes[stem->m_nNotes++];
        note.head = CRect(c.headLeft, c.headTop, c.headLeft + 26, c.headTop + 19);
        note.nLeftOfStem = c.leftOfStem;
        stem->DropBeamPieces(f.Params());
        EXPECT_EQ(stem->GetNoteCount(), c.kept) << c.stemLeft;
    }
}

// Where a dotted value meets a shorter one, the second beam is a stub about a head wide at the
// group's last or first stem: a head taken on it goes while the stem's own head stays. A head
// right under the beams stays, and so does a stub-like head that is the stem's only one.
TEST(StemRecognition, TheSecondBeamsStubAtAGroupsEndIsNoHead)
{
    DrawnStave f;
    const int top = DrawnStave::LineRow(0) - 4;
    const int y = DrawnStave::LineRow(4) + 1;
    // The last stem of a group, the stub left of it.
    f.page.FillRect(300, top, 303, y + 2);
    f.page.FillRect(240, top, 303, top + 10);
    f.page.FillRect(278, top + 14, 300, top + 24);
    f.page.FillEllipse(288, y, 26, 19);
    // The first stem of a group, the stub right of it.
    f.page.FillRect(400, top, 403, y + 2);
    f.page.FillRect(400, top, 463, top + 10);
    f.page.FillRect(403, top + 14, 425, top + 24);
    f.page.FillEllipse(388, y, 26, 19);
    // A short stem whose upper head lies right under the beam.
    f.page.FillRect(700, top, 703, y + 2);
    f.page.FillRect(640, top, 703, top + 10);
    f.page.FillEllipse(688, top + 24, 26, 19);
    f.page.FillEllipse(688, y, 26, 19);
    // A stub beside a stem with no head of its own.
    f.page.FillRect(820, top, 823, y + 2);
    f.page.FillRect(760, top, 823, top + 10);
    f.page.FillRect(798, top + 14, 820, top + 24);
    f.Run();
    const struct
    {
        int stemLeft;
        int candidateLeft;
        int candidateTop;
        int candidateLeftOfStem;
        bool ownHead;
        int kept;
    } cases[] = {
        { 300, 275, top + 10, 1, true, 1 },
        { 400, 403, top + 10, 0, true, 1 },
        { 700, 675, top + 15, 1, true, 2 },
        { 820, 795, top + 10, 1, false, 1 },
    };
    for (const auto& c : cases) {
        auto stem = f.Stem(c.stemLeft, top, c.stemLeft + 3, y + 2);
        TStemEndBeams& beams = stem->m_aEndBeams[0];
        (c.candidateLeftOfStem ? beams.nLeft : beams.nRight) = 1;
        beams.nAttachRow = top;
        beams.nThickness = 10;
        const auto add = [&](int left, int headTop, int leftOfStem, int position) {
            TLocNote& note = stem->m_aNotes[stem->m_nNotes++];
            note.head = CRect(left, headTop, left + 26, headTop + 19);
            note.nLeftOfStem = leftOfStem;
            note.nPosition = position;
        };
        add(c.candidateLeft, c.candidateTop, c.candidateLeftOfStem, 140);
        if (c.ownHead)
            add(c.stemLeft - 25, y - 9, 1, 128);
        stem->DropBeamPieces(f.Params());
        ASSERT_EQ(stem->GetNoteCount(), c.kept) << c.stemLeft;
        EXPECT_EQ(stem->GetNote(c.kept - 1).nPosition, c.ownHead ? 128 : 140) << c.stemLeft;
    }
}

// A head taken on a slanted beam across the stem goes: the rows are read along the slope of the
// beams traced at the stem's end, over which no level row runs full.
TEST(StemRecognition, PiecesOfASlantedBeamAreNoHeads)
{
    DrawnStave f;
    const int top = DrawnStave::LineRow(0) - 4;
    const int y = DrawnStave::LineRow(4) + 1;
    for (int x : { 340, 400, 460 })
        f.page.FillRect(x, top - 20, x + 3, y + 2);
    // Falling a row every four columns, 10 rows thick, through row top at the stem.
    for (int x = 340; x < 463; ++x) {
        const int row = top + (x - 400) / 4;
        f.page.FillRect(x, row, x + 1, row + 10);
    }
    f.Run();
    auto stem = f.Stem(400, top - 20, 403, y + 2);
    stem->m_aEndBeams[0].nLeft = 1;
    stem->m_aEndBeams[0].nRight = 1;
    stem->m_aEndBeams[0].dSlope = 0.25;
    TLocNote& note = stem->m_aNotes[stem->m_nNotes++];
    note.head = CRect(403, top - 4, 429, top + 15);
    note.nLeftOfStem = 0;
    stem->DropBeamPieces(f.Params());
    EXPECT_EQ(stem->GetNoteCount(), 0);
}

// A filled head in the space under the second line with its stem up at x 400..403, clear on its
// right for dots; returns the head's middle row.
int DrawDottableNote(DrawnStave& f)
{
    const int y = DrawnStave::LineRow(1) + DrawnStave::S / 2 + 1;
    f.page.FillRect(400, y - 70, 403, y + 2);
    f.page.FillEllipse(388, y, 26, 19);
    return y;
}

TEST(StemRecognition, AugmentationDotsStopAtTheThird)
{
    // A filled head in the second space from the top, left of a rising stem, and n dots of 6 x 6
    // pixels 12 columns apart in its space (ending clear of the head's last rows, as the search
    // asks): at most three become the note's dots.
    for (int n = 0; n <= 4; ++n) {
        DrawnStave f;
        const int y = DrawDottableNote(f);
        for (int k = 0; k < n; ++k)
            f.page.FillRect(410 + 12 * k, y - 5, 416 + 12 * k, y + 1);
        f.Run();
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        ASSERT_EQ(stem->Recognize(f.Params()), 1) << n;
        ASSERT_EQ(stem->GetNoteCount(), 1) << n;
        const TLocNote& note = stem->GetNote(0);
        EXPECT_EQ(note.nPosition, 133) << n;
        EXPECT_EQ(note.nDots, std::min(n, 3)) << n;
        if (n > 0) {
            EXPECT_EQ(note.dots.left, 410) << n;
            // The fourth dot stays outside the dots' box.
            EXPECT_EQ(note.dots.right, 416 + 12 * (std::min(n, 3) - 1)) << n;
        }
    }
}

// The light analysis of a probe stem finds the head but looks for no dots; an empty stem rectangle
// is refused before anything is read.
TEST(StemRecognition, LightAnalysisSeeksNoDotsAndAnEmptyStemIsRefused)
{
    DrawnStave f;
    const int y = DrawDottableNote(f);
    f.page.FillRect(410, y - 5, 416, y + 1);
    f.Run();
    auto stem = f.Stem(400, y - 70, 403, y + 2);
    ASSERT_EQ(stem->RecognizeLight(f.Params()), 1);
    ASSERT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(stem->GetNote(0).nDots, 0);
    EXPECT_EQ(stem->m_nLightAnalysis, 1);

    for (const CRect& empty : { CRect(400, 100, 400, 180), CRect(400, 180, 403, 180) }) {
        auto flat = f.Stem(empty.left, empty.top, empty.right, empty.bottom);
        flat->m_nValid = 1;
        EXPECT_THROW(flat->Recognize(f.Params()), CLocExc_BadRect);
        EXPECT_EQ(flat->m_nValid, 1) << "refused before the analysis starts";
    }
}

// The loose-dot pass looks right of each head for a dot the first pass left: the nearest head without
// dots takes it, unless a head that has dots overlaps it, and dots already given on the stave are
// passed over.
TEST(StemRecognition, LooseDotsGoToTheNearestHeadWithoutDots)
{
    const struct
    {
        const char* name;
        CRect otherHead; // a second note's head with one dot; empty: none
        CRect otherDots;
        int dots;
    } cases[] = {
        { "a lone head", CRect(), CRect(), 1 },
        { "a dotted head over the dot", CRect(410, 226, 420, 236), CRect(430, 226, 434, 230), 0 },
        { "the dot given to another head", CRect(375, 300, 401, 319), CRect(412, 228, 418, 234), 0 },
        { "other dots elsewhere", CRect(375, 300, 401, 319), CRect(430, 300, 434, 304), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave f;
        const int y = DrawDottableNote(f); // the head in the space at row 231
        f.page.FillRect(412, y - 3, 418, y + 3);
        f.Run();
        f.pStave->AddStemSorted(*f.Stem(400, y - 70, 403, y + 2));
        CLocStem& stem = f.pStave->GetStem(0);
        stem.m_nFilled = 1;
        stem.m_aNotes[stem.m_nNotes++].Set(133, CRect(375, y - 9, 401, y + 10));
        stem.GetNote(0).nLeftOfStem = 1;
        stem.m_nLeftHeads = 1;
        if (!c.otherHead.IsRectEmpty()) {
            stem.m_aNotes[stem.m_nNotes++].Set(120, c.otherHead);
            stem.GetNote(1).SetDot(1, c.otherDots);
            stem.m_nRightHeads = 1;
        }
        stem.SortNotes();
        stem.FindLooseDots(f.Params());
        const TLocNote& note = stem.GetNote(0);
        EXPECT_EQ(note.nDots, c.dots);
        if (c.dots > 0) {
            EXPECT_EQ(note.dots, CRect(412, y - 3, 418, y + 3));
        }
    }
}

// Heads on lines look for dots from a head height above to a head height below their centre, but
// never above the bottom of the dots found for the head above: a dot between two heads on
// neighbouring lines is the upper head's only.
TEST(StemRecognition, ADotBetweenTwoLineHeadsIsTheUpperHeadsOnly)
{
    const struct
    {
        const char* name;
        int dotTop; // relative to line 1's row; 0: no dot
        int upperDots;
        int lowerDots;
    } cases[] = {
        { "a dot in the space between the heads", 7, 1, 0 },
        { "no dot", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y1 = DrawnStave::LineRow(1) + 1;
        const int y2 = DrawnStave::LineRow(2) + 1;
        f.page.FillRect(400, y1 - 70, 403, y2 + 2);
        f.page.FillEllipse(388, y1, 26, 19);
        f.page.FillEllipse(388, y2, 26, 19);
        if (c.dotTop)
            f.page.FillRect(
                410, DrawnStave::LineRow(1) + c.dotTop, 416, DrawnStave::LineRow(1) + c.dotTop + 6);
        f.Run();
        // Recognised in the stave, as the stave's pass does: the loose-dot pass then sees this
        // stem's dots as taken.
        f.pStave->AddStemSorted(*f.Stem(400, y1 - 70, 403, y2 + 2));
        CLocStem& stem = f.pStave->GetStem(0);
        ASSERT_EQ(stem.Recognize(f.Params()), 1) << c.name;
        ASSERT_EQ(stem.GetNoteCount(), 2) << c.name;
        const TLocNote* upper = stem.GetOrderedNote(0);
        const TLocNote* lower = stem.GetOrderedNote(1);
        ASSERT_TRUE(upper && lower) << c.name;
        EXPECT_EQ(upper->nPosition, 134) << c.name;
        EXPECT_EQ(lower->nPosition, 132) << c.name;
        EXPECT_EQ(upper->nDots, c.upperDots) << c.name;
        EXPECT_EQ(lower->nDots, c.lowerDots) << c.name;
    }
}

TEST(StemRecognition, ADoubleDotWhoseFirstDotSitsLowIsBothDots)
{
    // As engraved dots fall on the pixel grid, the first dot of a double dot can reach a row lower
    // than the second, into the head's last rows, which a dot search on the head's rows leaves
    // alone: the dot beyond it must not be taken for the only one.
    for (const int drop : { 0, 1 }) {
        DrawnStave f;
        const int y = DrawDottableNote(f);
        f.page.FillRect(410, y - 4 + drop, 417, y + 3 + drop);
        f.page.FillRect(423, y - 4, 430, y + 3);
        f.Run();
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        ASSERT_EQ(stem->Recognize(f.Params()), 1) << drop;
        ASSERT_EQ(stem->GetNoteCount(), 1) << drop;
        const TLocNote& note = stem->GetNote(0);
        EXPECT_EQ(note.nDots, 2) << drop;
        EXPECT_EQ(note.dots.left, 410) << drop;
        EXPECT_EQ(note.dots.right, 430) << drop;
    }
}

TEST(StemRecognition, ADoubleDotWhoseSecondDotIsAPixelWiderIsBothDots)
{
    // A double dot cut from an engraved page: both dots end in rows three pixels across, narrower
    // than the search follows, and the second is a pixel wider than the first. Those end rows make
    // it as high as wide: it is round, and the second dot.
    const char* const rows[] = {
        "..###...........###.",
        ".#####.........######",
        "#######.......#######",
        "#######.......########",
        "#######.......########",
        "#######.......#######",
        ".#####.........######",
        "..###...........###.",
    };
    DrawnStave f;
    const int y = DrawDottableNote(f);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; rows[r][c] != '\0'; ++c)
            if (rows[r][c] == '#')
                f.page.Set(410 + c, y - 5 + r);
    f.Run();
    auto stem = f.Stem(400, y - 70, 403, y + 2);
    ASSERT_EQ(stem->Recognize(f.Params()), 1);
    ASSERT_EQ(stem->GetNoteCount(), 1);
    const TLocNote& note = stem->GetNote(0);
    EXPECT_EQ(note.nDots, 2);
    EXPECT_EQ(note.dots.left, 410);
    EXPECT_EQ(note.dots.right, 432);
}

TEST(StemRecognition, ADoubleDotFillingTheHeadsSpaceIsFoundInThatSpace)
{
    // Dots 11 pixels across, low in the 18 clear rows of the head's space, reach the head's last
    // rows, which the search on the head's rows leaves as a margin once past the first dot: the
    // search centred on the first dot's space finds the second. A round blob there beside a
    // bracket's stroke is no second dot.
    const struct
    {
        const char* name;
        bool stroke; // a stroke a column right of the second blob
        int dots;
    } cases[] = {
        { "a double dot", false, 2 },
        { "a dot and a round blob beside a stroke", true, 1 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawDottableNote(f);
        for (const int x : { 414, 430 })
            f.page.FillEllipse(x, y + 2, 11, 11);
        if (c.stroke)
            f.page.FillRect(436, y - 8, 439, y + 8);
        f.Run();
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        ASSERT_EQ(stem->Recognize(f.Params()), 1) << c.name;
        ASSERT_EQ(stem->GetNoteCount(), 1) << c.name;
        const TLocNote& note = stem->GetNote(0);
        EXPECT_EQ(note.nDots, c.dots) << c.name;
        EXPECT_NEAR(note.dots.left, 409, 1) << c.name;
        EXPECT_NEAR(note.dots.right, c.dots == 2 ? 435 : 419, 1) << c.name;
    }
}

TEST(StemRecognition, FurtherDotsStandLevelWithTheFirstAndCloseToIt)
{
    // Dots of 6 x 6 pixels in the head's space. A close neighbour's head, a little lower, reaches
    // into the head's rows past the first dot, where its ink joins the second dot's rows into one
    // band: the second dot is still found. A round blob like the dot but three dot widths on, or a
    // smaller one, is no second dot.
    const struct
    {
        const char* name;
        int secondDot; // left column; 0 for none
        int secondSize;
        bool neighbour;
        int dots;
    } cases[] = {
        { "a double dot before a close neighbour", 422, 6, true, 2 },
        { "a double dot alone", 422, 6, false, 2 },
        { "a dot and a like blob three widths on", 434, 6, false, 1 },
        { "a dot and a smaller blob", 422, 3, false, 1 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawDottableNote(f);
        f.page.FillRect(410, y - 5, 416, y + 1);
        f.page.FillRect(c.secondDot, y - 5, c.secondDot + c.secondSize, y - 5 + c.secondSize);
        if (c.neighbour)
            f.page.FillEllipse(459, y + 6, 26, 19);
        f.Run();
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        ASSERT_EQ(stem->Recognize(f.Params()), 1) << c.name;
        ASSERT_EQ(stem->GetNoteCount(), 1) << c.name;
        const TLocNote& note = stem->GetNote(0);
        EXPECT_EQ(note.nDots, c.dots) << c.name;
        EXPECT_EQ(note.dots.left, 410) << c.name;
        EXPECT_EQ(note.dots.right, c.dots == 2 ? 428 : 416) << c.name;
    }
}

// The ink box of a music-font glyph drawn alone with its origin at (x, baseline).
CRect StemGlyphInkBox(int code, int x, int baseline)
{
    test::TestPage scratch(600, 600);
    test::DrawMusicGlyph(scratch, code, x, baseline, DrawnStave::S);
    CRect box(600, 600, 0, 0);
    for (int row = 0; row < 600; ++row)
        for (int col = 0; col < 600; ++col)
            if (scratch.Ink(col, row))
                box |= CRect(col, row, col + 1, row + 1);
    return box;
}

TEST(StemRecognition, NoStaccatoSearchOnceAFermataIsFound)
{
    // A head in the space above the staff on a falling stem. The font's fermata (its dot under the
    // arch) stands over it, close to the head so that its dot lies in the staccato band or higher
    // over a staccato dot of its own: either way the note keeps the fermata and no staccato.
    constexpr int kFermataArch = 0x7C;
    constexpr int kStaccatoAbove = 1024;
    const struct
    {
        const char* name;
        int fermataGap; // rows between the fermata and the head; -1: no fermata
        bool staccato; // a 6 x 6 dot 5 rows over the head
        int bits; // the fermata and staccato bits expected
    } cases[] = {
        { "fermata close over the head", 2, false, CLocStem::ART_FERMATA_ABOVE },
        { "staccato alone", -1, true, kStaccatoAbove },
        { "fermata over a staccato", 16, true, CLocStem::ART_FERMATA_ABOVE },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(0) - DrawnStave::S / 2;
        f.page.FillRect(400, y - 1, 403, y + 70);
        f.page.FillEllipse(416, y, 26, 19);
        const int headTop = y - 9;
        if (c.staccato)
            f.page.FillRect(413, headTop - 11, 419, headTop - 5);
        if (c.fermataGap >= 0) {
            const CRect probe = StemGlyphInkBox(kFermataArch, 300, 300);
            const int dx = 416 - (probe.left + probe.right) / 2;
            const int dy = headTop - c.fermataGap - probe.bottom;
            test::DrawMusicGlyph(f.page, kFermataArch, 300 + dx, 300 + dy, DrawnStave::S);
        }
        f.Run();
        auto stem = f.Stem(400, y - 1, 403, y + 70);
        ASSERT_EQ(stem->Recognize(f.Params()), 1) << c.name;
        stem->FindArticulations(f.Params());
        EXPECT_EQ(stem->m_nArticulationFlags & (CLocStem::ART_FERMATA_ABOVE | kStaccatoAbove), c.bits)
            << c.name << ": flags " << stem->m_nArticulationFlags;
    }
}

// The line-and-arc detector runs only when the program's hidden setting 523 asks for it: without
// it a bowing bar over the head sets neither of its two bits.
TEST(StemRecognition, BowingMarksAreSoughtOnlyWhenTheSettingAsks)
{
    for (const bool ask : { false, true }) {
        const HiddenBoolSetting setting(523, ask);

        // A head in the space above the staff right of a falling stem, and over it a bar 4 rows
        // high and wider than the head with a leg at each end hanging 16 rows down.
        DrawnStave f;
        const int y = DrawnStave::LineRow(0) - DrawnStave::S / 2;
        f.page.FillRect(400, y - 2, 403, y + 70);
        f.page.FillEllipse(416, y, 26, 19);
        f.page.FillRect(403, 150, 432, 154);
        f.page.FillRect(403, 150, 407, 167);
        f.page.FillRect(428, 150, 432, 167);
        f.Run();
        auto stem = f.Stem(400, y - 2, 403, y + 70);
        stem->m_headUnion = CRect(400, y - 9, 429, y + 70);
        stem->m_nDirection = 1;
        stem->FindArticulations(f.Params());
        EXPECT_EQ(stem->m_nArticulationFlags & (CLocStem::ART_ARC_ABOVE | CLocStem::ART_BAR_ABOVE),
            ask ? int(CLocStem::ART_BAR_ABOVE) : 0)
            << ask << ": flags " << stem->m_nArticulationFlags;
        if (ask) {
            EXPECT_EQ(stem->ArticulationRect(1).top, 150);
        }
    }
}

TEST(StemRecognition, TwoStackedBeamBandsAtTheTop)
{
    DrawnStave f;
    // Bands of thickness 10 at rows 100 and 115 across the stem, which runs down to a head.
    f.page.FillRect(300, 100, 500, 110);
    f.page.FillRect(300, 115, 500, 125);
    const int y = DrawnStave::LineRow(2) + 1;
    f.page.FillRect(400, 100, 403, y + 2);
    f.Run();
    auto stem = f.Stem(400, 100, 403, y + 2);
    // The beam location attaches the inner band it traced.
    ASSERT_EQ(stem->AttachBeam(115, 300, 500, 10, 0.0, 0), 1);
    EXPECT_EQ(stem->AttachBeam(115, 300, 500, 10, 0.0, 0), 0); // the end already has a beam
    stem->CountStackedBeams(0, f.Params(), -1);
    EXPECT_EQ(stem->EndBeams(0).nLeft, 2);
    EXPECT_EQ(stem->EndBeams(0).nRight, 2);
    int x = 0;
    int top = 0;
    int bottom = 0;
    EXPECT_EQ(stem->GetBeamBand(0, 0, x, top, bottom, 1), 1);
    EXPECT_EQ(stem->GetBeamBand(0, 0, x, top, bottom, 2), 0);
}

// The stem analysis counts the beams below the outer one the beam location attached, on each side
// where they reach, band by band toward the heads; an end already counted past one beam is left.
TEST(StemRecognition, RefinedBeamCountFindsTheBandsBelowTheOuterBeam)
{
    const struct
    {
        const char* name;
        int bands; // bands of thickness 10, 15 rows apart from row 100 down
        int rightFrom; // the bands after the first reach right of the stem only from this column
        int counted; // an earlier count of the end
        int left;
        int right;
    } cases[] = {
        { "one band", 1, 300, 1, 1, 1 },
        { "two bands", 2, 300, 1, 2, 2 },
        { "three bands", 3, 300, 1, 3, 3 },
        { "the second band leaves to the right only", 2, 404, 1, 1, 2 },
        { "counted already", 3, 300, 2, 2, 2 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(300, 100, 500, 110);
        for (int k = 1; k < c.bands; ++k)
            f.page.FillRect(c.rightFrom, 100 + 15 * k, 500, 110 + 15 * k);
        const int y = DrawnStave::LineRow(2) + 1;
        f.page.FillRect(400, 100, 403, y + 2);
        f.Run();
        auto stem = f.Stem(400, 100, 403, y + 2);
        ASSERT_EQ(stem->AttachBeam(100, 300, 500, 10, 0.0, 0), 1) << c.name;
        stem->EndBeams(0).nLeft = stem->EndBeams(0).nRight = c.counted;
        stem->RefineBeamCount(0, f.Params());
        EXPECT_EQ(stem->EndBeams(0).nLeft, c.left) << c.name;
        EXPECT_EQ(stem->EndBeams(0).nRight, c.right) << c.name;
    }
}

// Two voices a second apart above the staff, their stems on one line: the upper voice's rising
// stem ends at the foot of the ledger line below its head (left), where the lower voice's stem
// starts beside it with its head (right) on that line. Neither head with the line is a beam stub
// at the upper stem's foot; a beam drawn at that foot instead is one.
TEST(StemRecognition, HeadsBesideAStemsFootAreNoBeamStub)
{
    for (const bool beam : { false, true }) {
        DrawnStave f;
        f.page.FillRect(400, 100, 403, 185);
        if (beam) {
            f.page.FillRect(300, 175, 403, 185);
        } else {
            f.page.HLine(368, 450, 180, 5);
            f.page.FillEllipse(388, 171, 26, 19);
            f.page.FillEllipse(416, 182, 26, 21);
            f.page.FillRect(403, 185, 406, 255);
        }
        f.Run();
        auto stem = f.Stem(400, 100, 403, 185);
        stem->FindEndSegments(f.Params(), true);
        EXPECT_EQ(stem->EndSegmentAt(1).m_nValid != 0, beam) << (beam ? "beam" : "heads");
    }
}

// A beam at a stem's foot, and below it, across a white gap of a few rows, a staff line the bar
// finder has joined to the stem: the stem ends at the beam's outer edge. The same at the top.
TEST(StemRecognition, StemEndsAtItsBeamNotAtALineBeyondAGap)
{
    const struct
    {
        int end;
        int beamTop; // the beam's rows, 10 high
        int barTop; // the stem as the bar finder gives it
        int barBottom;
        int top; // the stem's rows after the end segments are found
        int bottom;
    } cases[] = {
        { 1, 264, 130, 282, 130, 274 }, // gap 274 .. 279, the fifth line at 280
        { 0, 206, 199, 330, 206, 330 }, // gap 202 .. 205, the top line at 200
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(
            400, c.end == 1 ? c.barTop : c.beamTop, 403, c.end == 1 ? c.beamTop + 10 : c.barBottom);
        f.page.FillRect(300, c.beamTop, 403, c.beamTop + 10);
        f.Run();
        auto stem = f.Stem(400, c.barTop, 403, c.barBottom);
        stem->FindEndSegments(f.Params(), true);
        EXPECT_TRUE(stem->EndSegmentAt(c.end).m_nValid) << c.end;
        EXPECT_EQ(stem->m_stem.top, c.top) << c.end;
        EXPECT_EQ(stem->m_stem.bottom, c.bottom) << c.end;
    }
}

// The bar finder bridges a beam's gap past the stem's own beam to the band beyond (another group's
// beam, or its two beams, whose stems run through their gap and leave on the far side), and the stem
// ends where its ink breaks off. Where a stem of a group beamed from both sides runs through the gap
// next to the stem, no stem runs through the gap between two bands beyond, or no stem leaves the band
// beyond on its far side (a thinned group's stems all broken between its beams), the bands are the
// stem's own group's.
TEST(StemRecognition, AStemEndsWhereItsInkBreaksOffBeforeABandBeyond)
{
    const CRect below(330, 365, 520, 375);
    const CRect furtherBelow(330, 380, 520, 390);
    const struct
    {
        const char* name;
        int end;
        std::vector<CRect> bands; // beyond the gap after the stem's own beam
        std::vector<CRect> stems; // other stems
        int top; // the stem's rows after the end segments are found
        int bottom;
    } cases[] = {
        { "another group's beam below", 1, { below }, { CRect(470, 365, 473, 450) }, 200, 360 },
        { "the outer beam of the stem's own group, whose stems all break between its beams", 1, { below },
            { CRect(470, 200, 473, 360) }, 200, 375 },
        { "another group's two beams below", 1, { below, furtherBelow }, { CRect(470, 365, 473, 450) }, 200,
            360 },
        { "two beams of the stem's own stack below", 1, { below, furtherBelow }, {}, 200, 390 },
        { "a stem through the gap", 1, { below }, { CRect(440, 340, 443, 450) }, 200, 375 },
        { "another group's beam above", 0, { CRect(330, 115, 520, 125) }, { CRect(470, 40, 473, 125) }, 130,
            330 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave f;
        // The stem's own beam: rows 350 .. 359 below, 130 .. 139 above, left of the stem.
        const int beamTop = c.end == 1 ? 350 : 130;
        f.page.FillRect(300, beamTop, 403, beamTop + 10);
        int barTop = c.end == 1 ? 200 : 130;
        int barBottom = c.end == 1 ? 360 : 330;
        f.page.FillRect(400, barTop, 403, barBottom);
        for (const CRect& r : c.bands) {
            f.page.FillRect(r.left, r.top, r.right, r.bottom);
            barTop = std::min(barTop, int(r.top));
            barBottom = std::max(barBottom, int(r.bottom));
        }
        for (const CRect& r : c.stems)
            f.page.FillRect(r.left, r.top, r.right, r.bottom);
        f.Run();
        auto stem = f.Stem(400, barTop, 403, barBottom);
        stem->FindEndSegments(f.Params(), true);
        EXPECT_EQ(stem->m_stem.top, c.top);
        EXPECT_EQ(stem->m_stem.bottom, c.bottom);
        EXPECT_TRUE(stem->EndSegmentAt(c.end).m_nValid);
    }
}

// A tuplet bracket's hook drawn on from the stem's end past its beam: the bar finder gives the
// stem up to the bracket's line, and the stem ends at the beam, which becomes its end segment.
TEST(StemRecognition, StemEndsAtItsBeamNotAtATupletBracketsHook)
{
    const struct
    {
        int end;
        int beamTop; // the beam's rows, 10 high, left of the stem
        int lineTop; // the bracket's line, 2 high, from the hook's end away from the stem
        int lineLeft;
        int lineRight;
        int barTop; // the stem as the bar finder gives it, hook and all
        int barBottom;
        int top; // the stem's rows after the end segments are found
        int bottom;
    } cases[] = {
        { 0, 150, 136, 340, 403, 136, 330, 150, 330 }, // the hook 138 .. 149, the bracket leftward
        { 1, 300, 322, 400, 463, 130, 324, 130, 310 }, // the hook 310 .. 321, the bracket rightward
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(400, c.barTop, 403, c.barBottom);
        f.page.FillRect(300, c.beamTop, 403, c.beamTop + 10);
        f.page.FillRect(c.lineLeft, c.lineTop, c.lineRight, c.lineTop + 2);
        f.Run();
        auto stem = f.Stem(400, c.barTop, 403, c.barBottom);
        stem->FindEndSegments(f.Params(), true);
        EXPECT_TRUE(stem->EndSegmentAt(c.end).m_nValid) << c.end;
        EXPECT_EQ(stem->m_stem.top, c.top) << c.end;
        EXPECT_EQ(stem->m_stem.bottom, c.bottom) << c.end;
    }
}

TEST(StemRecognition, AttachBeamSeatsAndLimits)
{
    const struct
    {
        const char* name;
        int y;
        int left;
        int right;
        int result;
        int attach;
        int nLeft;
        int nRight;
    } cases[] = {
        { "beam at the stem top", 100, 300, 500, 1, 100, 1, 1 },
        { "seated halfway within (2t + 2) / 3", 95, 300, 500, 1, 97, 1, 1 },
        { "only to the right", 100, 398, 500, 1, 100, 0, 1 },
        { "too short on both sides", 100, 395, 408, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        CLocStem stem;
        test::SetStemRect(stem, 400, 100, 403, 200);
        EXPECT_EQ(stem.AttachBeam(c.y, c.left, c.right, 10, 0.0, 0), c.result) << c.name;
        EXPECT_EQ(stem.EndBeams(0).nLeft, c.nLeft) << c.name;
        EXPECT_EQ(stem.EndBeams(0).nRight, c.nRight) << c.name;
        if (c.result) {
            EXPECT_EQ(stem.EndBeams(0).nAttachRow, c.attach) << c.name;
        }
    }
}

TEST(StemRecognition, BeamCoverAndWhiteGaps)
{
    DrawnStave f;
    f.page.FillRect(400, 100, 403, 150);
    f.page.FillRect(400, 160, 403, 260);
    f.Run();
    auto stem = f.Stem(400, 100, 403, 260);
    int first = 7;
    int last = 8;
    EXPECT_EQ(stem->FindWhiteGap(true, 10, 11, 400, 403, first, last), 0);
    EXPECT_EQ(first, 7); // untouched
    EXPECT_EQ(stem->FindWhiteGap(true, 100, 260, 400, 403, first, last), 1);
    EXPECT_EQ(first, 150);
    EXPECT_EQ(last, 159);
    // A gap running up to the last scanned row is not reported.
    EXPECT_EQ(stem->FindWhiteGap(true, 100, 158, 400, 403, first, last), 0);
    EXPECT_EQ(first, -1);

    TStemEndBeams& e = stem->EndBeams(0);
    e.nLeft = 1;
    e.nRight = 1;
    e.nAttachRow = 90;
    e.nInnerRowLeft = 110;
    e.nInnerRowRight = 130;
    const TRectXYWH left = stem->GetBeamCover(0, 0);
    EXPECT_EQ(left.y, 100); // clipped to the stem's rows
    EXPECT_EQ(left.height, 10); // the right inner row is ignored
    EXPECT_EQ(stem->GetBeamCover(0, 2).height, 30);
    e.nInnerRowLeft = 95;
    const TRectXYWH none = stem->GetBeamCover(0, 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

// A stem broken by a white gap between its heads, none sharing a position, splits in the gap's
// middle rather than between its two nearest heads.
TEST(StemRecognition, AStemSplitsInTheMiddleOfAWhiteGapBetweenItsHeads)
{
    DrawnStave f;
    f.page.FillRect(400, 100, 403, 150);
    f.page.FillRect(400, 160, 403, 260);
    f.Run();
    auto stem = f.Stem(400, 100, 403, 260);
    for (const auto& [code, row] :
        { std::pair { 150, 110 }, std::pair { 148, 130 }, std::pair { 138, 230 } }) {
        TLocNote& note = stem->m_aNotes[stem->m_nNotes++];
        note.Reset();
        note.head = CRect(388, row - 5, 400, row + 5);
        note.nPosition = code;
        note.nLeftOfStem = 1;
        note.nFilled = 1;
        ++stem->m_nLeftHeads;
    }
    stem->SortNotes();
    stem->UpdateUnionRects();
    CLocStem lower(&f.Located(), true);
    stem->Split(lower);
    EXPECT_EQ(stem->m_stem.bottom, 154);
    EXPECT_EQ(lower.m_stem.top, 155);
    EXPECT_EQ(stem->GetNoteCount(), 2);
    ASSERT_EQ(lower.GetNoteCount(), 1);
    EXPECT_EQ(lower.GetNote(0).nPosition, 138);
}

// A stem whose first rows stand apart above a white gap, where a beam stub leaves it: tracing from
// the stem's top follows a short dash beside it and fails; traced again from the gap's last row,
// the stub is the top's end segment and the stem begins at the gap.
TEST(StemRecognition, AStubBelowAWhiteGapAtTheStemsTopIsTracedFromTheGap)
{
    DrawnStave f;
    f.page.FillRect(400, 100, 404, 106); // the stem's detached first rows
    f.page.FillRect(400, 112, 404, 261); // the stem
    f.page.FillRect(404, 112, 460, 120); // the stub, right of the stem
    f.page.FillRect(404, 96, 410, 100); // a short dash beside the stem's top
    f.Run();
    auto stem = f.Stem(400, 100, 403, 260);
    stem->FindEndSegments(f.Params(), false);
    ASSERT_EQ(stem->EndSegmentAt(0).m_nValid, 1);
    EXPECT_GE(stem->m_stem.top, 111);
    EXPECT_LE(stem->m_stem.top, 112);
    EXPECT_NEAR(stem->EndSegmentAt(0).YAt(430), 112, 2);
}

// The second pass of the white-gap search takes a row whose ink stays left of the stem's middle:
// the gap of a stem broken but for a thin stroke down its left edge.
TEST(StemRecognition, TheSecondWhiteGapPassTakesInkLeftOfTheMiddle)
{
    DrawnStave f;
    f.page.FillRect(400, 100, 403, 150);
    f.page.FillRect(400, 150, 401, 160);
    f.page.FillRect(400, 160, 403, 260);
    f.Run();
    auto stem = f.Stem(400, 100, 403, 260);
    int first = 0;
    int last = 0;
    EXPECT_EQ(stem->FindWhiteGap(true, 100, 260, 400, 403, first, last), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    ASSERT_EQ(stem->FindWhiteGap(false, 100, 260, 400, 403, first, last), 1);
    EXPECT_EQ(first, 150);
    EXPECT_EQ(last, 159);
    // Upward from the bottom the gap is reported from its lower row.
    ASSERT_EQ(stem->FindWhiteGap(false, 260, 100, 400, 403, first, last), 1);
    EXPECT_EQ(first, 159);
    EXPECT_EQ(last, 150);
}

// The record of a beam at the bottom end: attached one thickness below the row given, seated
// halfway to the stem's end when that close, thickness counted upward; read per side, cleared.
TEST(StemRecognition, TheBottomEndsBeamRecordAndItsReaders)
{
    CLocStem stem;
    test::SetStemRect(stem, 400, 100, 403, 200);
    ASSERT_EQ(stem.AttachBeam(195, 300, 500, 10, 0.25, 1), 1);
    const TStemEndBeams attached = stem.EndBeams(1);
    EXPECT_EQ(attached.nAttachRow, 202); // 205 lies within 7 rows of the stem's bottom, 200
    EXPECT_EQ(attached.nThickness, -10);
    EXPECT_EQ(attached.nInnerRowLeft, 192);
    EXPECT_EQ(attached.nInnerRowRight, 192);
    EXPECT_DOUBLE_EQ(attached.dSlope, 0.25);
    EXPECT_EQ(stem.m_stem.bottom, 205);
    // A second beam at that end changes nothing.
    EXPECT_EQ(stem.AttachBeam(150, 300, 500, 6, 0.0, 1), 0);
    EXPECT_EQ(stem.EndBeams(1).nAttachRow, 202);
    EXPECT_EQ(stem.EndBeams(1).nThickness, -10);
    EXPECT_EQ(stem.m_stem.bottom, 205);

    int x = 0;
    int top = 0;
    int bottom = 0;
    ASSERT_EQ(stem.GetBeamSpan(1, 0, x, top, bottom), 1);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(top, 192);
    EXPECT_EQ(bottom, 202);
    ASSERT_EQ(stem.GetBeamSpan(1, 1, x, top, bottom), 1);
    EXPECT_EQ(x, 403);
    EXPECT_EQ(stem.GetBeamSpan(0, 0, x, top, bottom), 0); // nothing at the top
    ASSERT_EQ(stem.GetBeamBand(1, 1, x, top, bottom, 0), 1);
    EXPECT_EQ(top, 192);
    EXPECT_EQ(bottom, 202);
    EXPECT_EQ(stem.GetBeamBand(1, 1, x, top, bottom, 1), 0);
    stem.ClearBeamEnd(1);
    EXPECT_EQ(stem.EndBeams(1).nLeft, 0);
    EXPECT_EQ(stem.EndBeams(1).nRight, 0);
    EXPECT_EQ(stem.GetBeamSpan(1, 1, x, top, bottom), 0);
    EXPECT_EQ(stem.GetBeamCover(1, 2).width, 0);

    // A beam above the page's top edge moves the stem's top to row 0.
    CLocStem high;
    test::SetStemRect(high, 400, 10, 403, 200);
    ASSERT_EQ(high.AttachBeam(-5, 300, 500, 10, 0.0, 0), 1);
    EXPECT_EQ(high.m_stem.top, 0);
}

// Beams stacked above the attached inner band, 15 rows apart: counted band by band up to four, and
// no further than a band that breaks the pitch of those counted.
TEST(StemRecognition, StackedBeamsStopAtFourAndAtABrokenPitch)
{
    const struct
    {
        const char* name;
        std::vector<int> bandTops;
        int count;
    } cases[] = {
        { "six bands", { 100, 115, 130, 145, 160, 175 }, 4 },
        { "a band too far out", { 120, 145, 160, 175 }, 3 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        for (const int top : c.bandTops)
            f.page.FillRect(300, top, 500, top + 10);
        const int y = DrawnStave::LineRow(2) + 1;
        f.page.FillRect(400, 100, 403, y + 2);
        f.Run();
        auto stem = f.Stem(400, 100, 403, y + 2);
        ASSERT_EQ(stem->AttachBeam(175, 300, 500, 10, 0.0, 0), 1) << c.name;
        stem->CountStackedBeams(0, f.Params(), -1);
        EXPECT_EQ(stem->EndBeams(0).nLeft, c.count) << c.name;
        EXPECT_EQ(stem->EndBeams(0).nRight, c.count) << c.name;
    }
}

TEST(BeamTrace, BandThicknessAndLineCount)
{
    // A band 10 rows high with a mean beam thickness of 5: two lines of 5 on a staff 32 high, one
    // line of 10 on a staff 40 high.
    const struct
    {
        int H;
        int lines;
        int thickness;
    } cases[] = { { 32, 2, 5 }, { 40, 1, 10 } };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(100, 100, 160, 110);
        f.Run();
        f.Params().staffHeight = c.H;
        f.Params().SetBeamThickness(5);
        std::vector<std::int16_t> rows(60, 100);
        TLocBeamLine line(&f.Located());
        int n = 40;
        ASSERT_EQ(line.MeasureBands(100, 1, n, rows.data(), f.Params()), 1) << c.H;
        EXPECT_EQ(line.m_nLineCount, c.lines) << c.H;
        EXPECT_EQ(line.m_nThickness, c.thickness) << c.H;
    }
}

// The band's line count needs five samples in one bin; three thin columns in a row cut the trace
// after the third of them.
TEST(BeamTrace, BandsNeedFiveSamplesAndThinColumnsCutTheTrace)
{
    const struct
    {
        const char* name;
        int n;
        bool thinStretch; // columns 120 .. 122 hold a single row of the band
        int result;
        int cut;
    } cases[] = {
        { "four samples", 5, false, 0, 5 },
        { "five samples", 6, false, 1, 6 },
        { "three thin columns", 40, true, 1, 23 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(100, 100, 160, 110);
        if (c.thinStretch)
            f.page.FillRect(120, 101, 123, 110, false);
        f.Run();
        f.Params().SetBeamThickness(10);
        std::vector<std::int16_t> rows(60, 100);
        TLocBeamLine line(&f.Located());
        int n = c.n;
        EXPECT_EQ(line.MeasureBands(100, 1, n, rows.data(), f.Params()), c.result) << c.name;
        EXPECT_EQ(n, c.cut) << c.name;
        if (c.result) {
            EXPECT_EQ(line.m_nLineCount, 1) << c.name;
            EXPECT_EQ(line.m_nThickness, 10) << c.name;
        }
    }

    // Least squares: a line through the samples; a single column fits nothing.
    const std::int16_t samples[] = { 10, 12, 14, 16, 18 };
    double slope = -1;
    double intercept = -1;
    FitLine(100, 2, 5, samples, slope, intercept);
    EXPECT_NEAR(slope, 1.0, 1e-9);
    EXPECT_NEAR(intercept, -90.0, 1e-9);
    FitLine(100, 2, 1, samples, slope, intercept);
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(intercept, 0.0);
}

TEST(BeamTrace, TraceFromStemNeedsAThirdOfTheStaffHeight)
{
    const struct
    {
        const char* name;
        int length;
        int result;
        bool learns; // longer than H / ((L - 1) / 2): the stave's beam thickness takes it in
    } cases[] = {
        { "shorter than H / 3", 20, 0, false },
        { "long enough", 35, 1, false },
        { "long enough to learn from", 60, 1, true },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(400, 80, 403, 190);
        f.page.FillRect(403, 80, 403 + c.length, 90);
        f.Run();
        const TRunningMean before = f.Params().beamThickness;
        TLocBeamLine line(&f.Located());
        EXPECT_EQ(line.TraceFromStem(403, 80, 480, 150, f.Params()), c.result) << c.name;
        // Weight 4 - line count per trace.
        EXPECT_EQ(f.Params().beamThickness.nCount, before.nCount + (c.learns ? 3 : 0)) << c.name;
        if (c.result) {
            EXPECT_EQ(line.m_nThickness, 10) << c.name;
            EXPECT_EQ(line.m_nLineCount, 1) << c.name;
            EXPECT_NEAR(line.m_end.x, 403 + c.length - 1, 2) << c.name;
            // Shorter than 17 columns fits no slope; longer ones fit a level band.
            EXPECT_NEAR(line.m_dSlope, 0.0, 1e-9) << c.name;
        }
    }
}

// A stem-down beam traced leftward from its stem along its lower edge: a tuplet number touching
// the beam from below bends the edge down gradually. The figure is left out of the beam's line,
// which stays level and runs on to the beam's end, or ends before the figure where the beam ends
// at it; it would otherwise take the figure's slope. A long slanted beam keeps its length and slope.
TEST(BeamTrace, TraceFromStemLeavesOutAFigureThatBendsTheBeamsEdge)
{
    const struct
    {
        const char* name;
        int beamLeft;
        double slope; // rows per column rightward
        bool figure;
        int endLeft; // the traced end's column lies in [endLeft, endRight]
        int endRight;
    } cases[] = {
        { "a figure under a long level beam", 100, 0.0, true, 100, 106 },
        { "a figure under the end of a level beam", 330, 0.0, true, 350, 362 },
        { "a long slanted beam", 100, 0.06, false, 100, 106 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(400, 100, 403, 190);
        f.page.HLine(c.beamLeft, 400, 180 - c.slope * (400 - c.beamLeft), 10, c.slope);
        if (c.figure) {
            // The figure's top falls a row every two columns leftward, then runs level below
            // the beam.
            for (int x = 346; x < 360; ++x)
                f.page.FillRect(x, 190, x + 1, 190 + (360 - x) / 2);
            f.page.FillRect(330, 190, 346, 198);
        }
        f.Run();
        f.Params().SetBeamThickness(10);
        TLocBeamLine line(&f.Located());
        ASSERT_EQ(line.TraceFromStem(399, 189, 300, 100, f.Params()), 1) << c.name;
        EXPECT_GE(line.m_end.x, c.endLeft) << c.name;
        EXPECT_LE(line.m_end.x, c.endRight) << c.name;
        EXPECT_NEAR(line.m_dSlope, c.slope, 0.04) << c.name;
        EXPECT_NEAR(line.m_end.y, 189 - c.slope * (399 - line.m_end.x), 2) << c.name;
    }
}

TEST(BeamTrace, FindBeamBandAndStrips)
{
    DrawnStave f;
    f.page.FillRect(300, 100, 500, 110);
    f.page.FillRect(300, 115, 500, 125);
    f.Run();
    int nearRow = 100;
    int farRow = 103; // a known band of height 3
    int end = -5;
    EXPECT_EQ(FindBeamBand(nearRow, farRow, end, 401, 385, 0.0, f.Params(), f.Located()), 0);
    EXPECT_EQ(end, -5);
    nearRow = 115;
    farRow = 105;
    ASSERT_EQ(FindBeamBand(nearRow, farRow, end, 401, 385, 0.0, f.Params(), f.Located()), 1);
    // Quarter-band strips: the new band's near row lies within a quarter band of its edge.
    EXPECT_EQ(nearRow, 111);
    EXPECT_EQ(farRow, 101);
    EXPECT_EQ(end, 99);

    std::int16_t counts[16];
    int lo = -1;
    int hi = -1;
    int mean = -1;
    MeasureSlantedStrip(f.page.Width() + 3, 100, 10, 5, 0.0, counts, 16, lo, hi, mean, f.Located());
    EXPECT_EQ(mean, 0);
    MeasureSlantedStrip(300, 98, 10, 5, 0.0, counts, 16, lo, hi, mean, f.Located());
    EXPECT_EQ(mean, 3);
}

TEST(BeamGeometry, MergeJoinAndAccept)
{
    DrawnStave f;
    f.Run();
    const auto line = [&](int x0, int y0, int x1, int y1, int t) {
        TLocBeamLine l(&f.Located());
        l.m_nValid = 1;
        l.m_start = CPoint(x0, y0);
        l.m_end = CPoint(x1, y1);
        l.m_nThickness = t;
        l.m_nLineCount = 1;
        l.UpdateSlope();
        return l;
    };
    const struct
    {
        int tA;
        int tB;
        int merged;
    } thick[] = { { 3, 7, 1 }, { 3, 8, 0 } };
    for (const auto& c : thick) {
        TLocBeamLine a = line(100, 50, 200, 50, c.tA);
        EXPECT_EQ(a.MergeWith(line(150, 50, 250, 50, c.tB), 2, f.Params()), c.merged) << c.tB;
        EXPECT_EQ(a.m_end.x, c.merged ? 250 : 200) << c.tB;
    }

    // Stubs that both run left to right do not join although their slopes agree.
    TLocBeamLine out(&f.Located());
    TLocBeamLine left = line(100, 50, 150, 50, 5);
    EXPECT_EQ(TLocBeamLine::JoinStubs(out, left, line(160, 50, 210, 50, 5)), 0);
    TLocBeamLine leftward = line(150, 50, 100, 50, 5);
    ASSERT_EQ(TLocBeamLine::JoinStubs(out, leftward, line(160, 50, 210, 50, 7)), 1);
    EXPECT_EQ(out.m_start.x, 100);
    EXPECT_EQ(out.m_end.x, 210);
    EXPECT_EQ(out.m_nThickness, 6);

    // A beam without stems takes a stem apart from it only when the beam lies below the stem.
    TLocBeam beam(&f.Located());
    beam.m_nValid = 1;
    beam.m_start = CPoint(300, 300);
    beam.m_end = CPoint(500, 300);
    beam.m_nThickness = 10;
    f.page.FillRect(400, 200, 403, 300);
    int flag = -1;
    EXPECT_EQ(beam.AcceptsStem(CRect(400, 350, 403, 420), 5, flag, f.Params()), 0);
    EXPECT_EQ(beam.AcceptsStem(CRect(400, 250, 403, 300), 5, flag, f.Params()), 1);
    EXPECT_EQ(flag, 1);

    EXPECT_EQ(line(100, 50, 200, 50, 3).IsMostlyBlack(CRect(0, 0, 50, 2)), 1); // 2 rows high
    EXPECT_EQ(line(100, 50, 200, 50, 3).IsMostlyBlack(CRect(0, 0, 50, 3)), 0);
    // Three spacings below the line: 0 without reading the image.
    EXPECT_EQ(line(100, 50, 200, 50, 3).IsSolidTo(CRect(120, 110, 130, 120), f.Params()), 0);
}

// Pieces of one beam with a white gap between them: a gap of one column, measured over five
// columns, is ink enough to merge; one of two columns is not. Weights of the slope blend follow the
// lengths.
TEST(BeamGeometry, MergingAcrossAGapAndBlendingSlopes)
{
    const struct
    {
        int gap; // white columns between the pieces
        int merged;
    } cases[] = { { 1, 1 }, { 2, 0 } };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(100, 50, 200, 55);
        f.page.FillRect(200 + c.gap, 50, 300, 55);
        f.Run();
        TLocBeamLine a(&f.Located());
        a.FromSegment(prodigy::TLocSegment(100, 50, 199, 50, 5), &f.Located());
        TLocBeamLine b(&f.Located());
        b.FromSegment(prodigy::TLocSegment(200 + c.gap, 50, 299, 50, 5), &f.Located());
        EXPECT_EQ(a.MergeWith(b, 5, f.Params()), c.merged) << c.gap;
        EXPECT_EQ(a.m_end.x, c.merged ? 299 : 199) << c.gap;
    }

    TLocBeamLine longer;
    longer.FromSegment(prodigy::TLocSegment(0, 0, 30, 30, 4), nullptr); // slope 1, 30 long
    TLocBeamLine shorter;
    shorter.FromSegment(prodigy::TLocSegment(0, 0, 10, 0, 4), nullptr); // slope 0, 10 long
    longer.BlendSlope(shorter);
    EXPECT_DOUBLE_EQ(longer.m_dSlope, 0.75);
    TLocBeamLine point;
    point.m_dSlope = 2.0;
    point.BlendSlope(shorter); // no length: takes the other's slope
    EXPECT_DOUBLE_EQ(point.m_dSlope, 0.0);
    shorter.BlendSlope(point); // the other has no length: keeps its own
    EXPECT_DOUBLE_EQ(shorter.m_dSlope, 0.0);
}

// Ink joining a rectangle to the beam makes it solid to it; a white row between them does not.
TEST(BeamGeometry, SolidToARectangleThroughInk)
{
    for (const bool bBroken : { false, true }) {
        DrawnStave f;
        f.page.FillRect(100, 50, 300, 56); // the beam
        f.page.FillRect(150, 56, 175, 90); // ink down to the rectangle
        if (bBroken)
            f.page.FillRect(150, 62, 175, 76, false);
        f.Run();
        TLocBeamLine beam(&f.Located());
        beam.FromSegment(prodigy::TLocSegment(100, 56, 300, 56, -6), &f.Located());
        EXPECT_EQ(beam.IsSolidTo(CRect(150, 80, 175, 90), f.Params()), bBroken ? 0 : 1) << bBroken;
    }
}

// Where the beam meets a stem: at the stem's top (flag 0), at its bottom (flag 1), or through it,
// by the longer part of the stem; a stem beyond the beam's end needs ink in the gap, and a beam
// without stems takes it only when the beam meets its lower end.
TEST(BeamGeometry, AcceptedStemsAndTheEndTheBeamMeets)
{
    DrawnStave f;
    f.page.FillRect(300, 100, 500, 110);
    f.page.FillRect(500, 100, 540, 110); // the beam runs on in ink past its traced end
    f.Run();
    TLocBeam beam(&f.Located());
    beam.FromSegment(prodigy::TLocSegment(300, 100, 500, 100, 10), &f.Located());
    const struct
    {
        const char* name;
        CRect stem;
        int accepted;
        int flag;
    } cases[] = {
        { "hanging from the beam", CRect(400, 102, 403, 200), 1, 0 },
        { "rising to the beam", CRect(400, 20, 403, 108), 1, 1 },
        { "through it, longer below", CRect(400, 60, 403, 200), 1, 0 },
        { "through it, longer above", CRect(400, 0, 403, 150), 1, 1 },
        { "past the end, ink between", CRect(530, 20, 533, 108), 1, 1 },
        // Apart from a beam without stems: only with the beam below the stem.
        { "past the end, hanging", CRect(530, 102, 533, 200), 0, -1 },
        { "past the end, white between", CRect(600, 20, 603, 108), 0, -1 },
    };
    for (const auto& c : cases) {
        int flag = -1;
        EXPECT_EQ(beam.AcceptsStem(c.stem, 100, flag, f.Params()), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(flag, c.flag) << c.name;
        }
    }
}

TEST(BeamGeometry, ChooseStaveByTheShareAboveTheGapMiddle)
{
    DrawnStave f;
    f.Run();
    // A second stave with its top line at row 400: the gap middle between them is row 340.
    const TStaffTrace lower = test::MakeStaffTrace(400, DrawnStave::S, 20, 880);
    f.Located().GetOrCreateStave(1)->Params().Setup(&lower, &f.run->Page().m_bitmapInfo, 26, 28, 2);
    const struct
    {
        int y0;
        int y1;
        int stave;
    } cases[] = {
        { 300, 330, 0 }, // wholly above the middle
        { 310, 350, 0 }, // 725 per mille above
        { 320, 360, -1 }, // 475 per mille: undecided
        { 335, 375, 1 }, // 100 per mille above
    };
    for (const auto& c : cases) {
        TLocBeam beam(&f.Located());
        beam.m_nValid = 1;
        beam.m_start = CPoint(300, c.y0);
        beam.m_end = CPoint(400, c.y1);
        EXPECT_EQ(beam.ChooseStave(), c.stave) << c.y0;
    }
}

TEST(LedgerLines, RowsCodesAndCounts)
{
    DrawnStave f;
    const int ledger = DrawnStave::LineRow(0) - DrawnStave::S;
    f.page.FillRect(360, ledger - 1, 440, ledger + 2); // three rows: a plateau
    f.Run();
    TStaffLineSample sample = f.trace.aSample[0];
    const CRleImage& rle = f.run->Page().m_rle;
    const CRect none(0, 0, 0, 0);
    TLedgerLines out;

    EXPECT_EQ(FindLedgerLines(CRect(370, 150, 430, 153), sample, f.Params(), rle, none, 32, out), 0);
    EXPECT_EQ(out.nRows, 0);

    ASSERT_EQ(FindLedgerLines(CRect(370, 150, 430, 260), sample, f.Params(), rle, none, 32, out), 1);
    EXPECT_EQ(out.anRows[0], 160); // predicted, not counted
    EXPECT_EQ(out.anRows[1], ledger); // the middle row of the plateau
    EXPECT_EQ(out.anRows[2], DrawnStave::LineRow(0));
    EXPECT_EQ(out.nTopCode, 140);
    EXPECT_EQ(out.extent.top, ledger);

    // An excluded row is written but not counted; capacity 2 stops after two rows.
    EXPECT_EQ(
        FindLedgerLines(CRect(370, 150, 430, 260), sample, f.Params(), rle, CRect(0, 170, 900, 190), 2, out),
        1 - 1);
    EXPECT_EQ(out.nRows, 2);

    // Inside the staff only staff lines.
    EXPECT_EQ(FindLedgerLines(CRect(600, 195, 660, 245), sample, f.Params(), rle, none, 32, out), 0);
    EXPECT_EQ(out.nTopCode, 136);
    EXPECT_EQ(out.anRows[0], DrawnStave::LineRow(0));

    // Above the staff where no ledger line stands: the predicted rows, one spacing apart, none
    // counted, and the extent stays inverted.
    EXPECT_EQ(FindLedgerLines(CRect(600, 150, 660, 260), sample, f.Params(), rle, none, 32, out), 0);
    ASSERT_GE(out.nRows, 3);
    EXPECT_EQ(out.anRows[0], DrawnStave::LineRow(0) - 2 * DrawnStave::S);
    EXPECT_EQ(out.anRows[1], DrawnStave::LineRow(0) - DrawnStave::S);
    EXPECT_EQ(out.anRows[2], DrawnStave::LineRow(0));
    EXPECT_EQ(out.extent.top, 260);
    EXPECT_EQ(out.extent.bottom, 150);

    // No spacing: nothing written and no walk.
    TStaffLineSample flat {};
    flat.nLines = 1;
    flat.anY[0] = 200;
    EXPECT_EQ(FindLedgerLines(CRect(370, 150, 430, 260), flat, f.Params(), rle, none, 32, out), 0);
    EXPECT_EQ(out.nRows, 0);
}

// Below the staff the walk goes on from the bottom line: a ledger line there is counted with the
// codes running down from the staff's, and the predicted row beyond it is written uncounted. A
// window ending inside the staff stops after the first line below its last row.
TEST(LedgerLines, BelowTheStaffAndAWindowEndingInside)
{
    DrawnStave f;
    const int ledger = DrawnStave::LineRow(4) + DrawnStave::S;
    f.page.FillRect(360, ledger, 440, ledger + 2);
    f.Run();
    const TStaffLineSample sample = f.trace.aSample[0];
    const CRleImage& rle = f.run->Page().m_rle;
    const CRect none(0, 0, 0, 0);
    TLedgerLines out;

    ASSERT_EQ(FindLedgerLines(CRect(370, 250, 430, 330), sample, f.Params(), rle, none, 32, out), 1);
    ASSERT_EQ(out.nRows, 4);
    EXPECT_EQ(out.anRows[0], DrawnStave::LineRow(3));
    EXPECT_EQ(out.anRows[1], DrawnStave::LineRow(4));
    EXPECT_NEAR(out.anRows[2], ledger, 1);
    EXPECT_EQ(out.anRows[3], out.anRows[2] + DrawnStave::S); // predicted
    EXPECT_EQ(out.nTopCode, 130);
    EXPECT_EQ(out.extent.top, out.anRows[2]);
    EXPECT_EQ(out.extent.bottom, out.anRows[2] + 1);

    // Lines 0 .. 2 of the staff: the window ends at row 230, the line at 240 is the last written.
    EXPECT_EQ(FindLedgerLines(CRect(370, 195, 430, 230), sample, f.Params(), rle, none, 32, out), 0);
    ASSERT_EQ(out.nRows, 3);
    EXPECT_EQ(out.anRows[0], DrawnStave::LineRow(0));
    EXPECT_EQ(out.anRows[2], DrawnStave::LineRow(2));
    EXPECT_EQ(out.nTopCode, 136);

    // A one-line staff takes its spacing from the sample's spare value.
    TStaffLineSample single {};
    single.nX = 400;
    single.nLines = 1;
    single.anY[0] = DrawnStave::LineRow(4);
    single.nTag = DrawnStave::S;
    EXPECT_EQ(FindLedgerLines(CRect(370, 270, 430, 330), single, f.Params(), rle, none, 32, out), 1);
    ASSERT_EQ(out.nRows, 3);
    EXPECT_NEAR(out.anRows[1], ledger, 1);
    EXPECT_EQ(out.nTopCode, 132);
}

TEST(StemFinishing, HeightAndSingleHeadLimits)
{
    // H = 80: (3H + 4) / 8 = 30 rows is too short, 31 passes.
    const struct
    {
        int height;
        int removed;
    } cases[] = { { 30, 1 }, { 31, 0 } };
    for (const auto& c : cases) {
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, 300, 403, 300 + c.height);
        stem->m_nNotes = 2;
        stem->m_nLeftHeads = 2;
        for (int k = 0; k < 2; ++k) {
            TLocNote& note = stem->m_aNotes[k];
            note.nTaken = 1;
            note.nFilled = 1;
            note.nLeftOfStem = 1;
            note.nPosition = 130 + 2 * k;
            note.head = CRect(374, 320 - 10 * k, 400, 339 - 10 * k);
        }
        stem->UpdateUnionRects();
        EXPECT_EQ(stem->FinishStem(f.Params()), c.removed) << c.height;
    }

    // One note of a direction-0 stem: rejected when its head starts less than H / 4 below the
    // stem top, kept at the stem's foot.
    const struct
    {
        int headTop;
        int removed;
    } single[] = { { 301, 1 }, { 380, 0 } };
    for (const auto& c : single) {
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, 300, 403, 400);
        stem->m_nNotes = 1;
        stem->m_nLeftHeads = 1;
        TLocNote& note = stem->m_aNotes[0];
        note.nTaken = 1;
        note.nFilled = 1;
        note.nLeftOfStem = 1;
        note.nPosition = 130;
        note.head = CRect(374, c.headTop, 400, c.headTop + 19);
        stem->UpdateUnionRects();
        EXPECT_EQ(stem->FinishStem(f.Params()), c.removed) << c.headTop;
    }
}

// Of two filled heads on a flagged stem, the one the flag covers for more than half its height near
// the stem's end is a piece of the flag.
TEST(StemFinishing, AHeadInsideTheFlagAtTheStemsEndIsDropped)
{
    const struct
    {
        const char* name;
        int flags;
        CRect flag;
        int kept;
    } cases[] = {
        { "flag over the upper head", 1, CRect(390, 295, 420, 330), 1 },
        { "flag over a third of it", 1, CRect(390, 295, 420, 306), 2 },
        { "no flag", 0, CRect(390, 295, 420, 330), 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, 300, 403, 400);
        stem->m_nNotes = 2;
        stem->m_nLeftHeads = 2;
        for (int k = 0; k < 2; ++k) {
            TLocNote& note = stem->m_aNotes[k];
            note.nTaken = 1;
            note.nFilled = 1;
            note.nLeftOfStem = 1;
            note.nPosition = 130 + 4 * k;
            note.head = k == 0 ? CRect(374, 381, 400, 400) : CRect(374, 300, 400, 319);
        }
        stem->m_nFlags = c.flags;
        stem->m_flag = c.flag;
        stem->UpdateUnionRects();
        ASSERT_EQ(stem->FinishStem(f.Params()), 0);
        EXPECT_EQ(stem->GetNoteCount(), c.kept);
        EXPECT_EQ(stem->GetNote(0).nPosition, 130);
    }
}

// A hollow head on a stroke running on less than two spaces past it, with neither beams nor flags,
// is an accidental or a bracket beside a note, not a half note; a longer stem, a filled head, a flag
// or a beam keep the note.
TEST(StemFinishing, AHollowHeadOnAShortPlainStrokeIsNoNote)
{
    const struct
    {
        const char* what;
        int stemTop; // the head spans rows 380..399
        int filled;
        int flags;
        int beams;
        int removed;
    } cases[] = {
        { "a stroke 30 rows past a hollow head", 350, 0, 0, 0, 1 },
        { "a stem two spaces past it", 340, 0, 0, 0, 0 },
        { "a filled head", 350, 1, 0, 0, 0 },
        { "a flag", 350, 0, 1, 0, 0 },
        { "a beam", 350, 0, 0, 1, 0 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, c.stemTop, 403, 400);
        stem->m_nNotes = 1;
        stem->m_nLeftHeads = 1;
        stem->m_nFlags = c.flags;
        TStemEndBeams& beams = stem->m_aEndBeams[0];
        beams.nRight = c.beams;
        beams.nAttachRow = c.stemTop;
        beams.nInnerRowLeft = beams.nInnerRowRight = c.stemTop + 6;
        TLocNote& note = stem->m_aNotes[0];
        note.nTaken = 1;
        note.nFilled = c.filled;
        note.nLeftOfStem = 1;
        note.nPosition = 128;
        note.head = CRect(374, 380, 400, 399);
        stem->UpdateUnionRects();
        EXPECT_EQ(stem->FinishStem(f.Params()), c.removed) << c.what;
    }
}

// Two voices a step apart whose opposite stems make one line: the upper voice's head left of it,
// the lower voice's right of it. Finishing leaves both to the split, which gives each voice its
// own. A stem starting at the heads is one voice's, and the head across it at its top goes; so is
// a stem beamed at both ends that does not reach past its heads both ways (there the heads across
// it are mostly pieces of its beams).
TEST(StemFinishing, HeadsOfTwoVoicesOnOneLineStayForTheSplit)
{
    const struct
    {
        const char* what;
        int top;
        int bottom;
        int upperFilled;
        int beamedBothEnds;
        int kept; // 0: both, for the split
    } cases[] = {
        { "a line past both heads", 240, 400, 1, 0, 0 },
        { "a line past both heads, a half note above a quarter", 240, 400, 0, 0, 0 },
        { "a descending stem starting at the heads", 298, 400, 1, 0, 131 },
        { "a rising stem beamed at both ends, ending at the heads", 240, 330, 1, 1, 132 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, c.top, 403, c.bottom);
        stem->m_nNotes = 2;
        stem->m_nLeftHeads = 1;
        stem->m_nRightHeads = 1;
        stem->m_aEndBeams[0].nRight = c.beamedBothEnds;
        stem->m_aEndBeams[1].nLeft = c.beamedBothEnds;
        const struct
        {
            int position;
            int left;
            int top;
            int filled;
        } heads[] = { { 132, 1, 300, c.upperFilled }, { 131, 0, 310, 1 } };
        for (int k = 0; k < 2; ++k) {
            TLocNote& note = stem->m_aNotes[k];
            note.nTaken = 1;
            note.nFilled = heads[k].filled;
            note.nLeftOfStem = heads[k].left;
            note.nPosition = heads[k].position;
            note.head = heads[k].left ? CRect(374, heads[k].top, 400, heads[k].top + 19)
                                      : CRect(403, heads[k].top, 429, heads[k].top + 19);
        }
        stem->SortNotes();
        stem->UpdateUnionRects();
        EXPECT_EQ(stem->FinishStem(f.Params()), 0) << c.what;
        if (c.kept != 0) {
            ASSERT_EQ(stem->GetNoteCount(), 1) << c.what;
            EXPECT_EQ(stem->GetNote(0).nPosition, c.kept) << c.what;
            continue;
        }
        ASSERT_EQ(stem->GetNoteCount(), 2) << c.what;
        ASSERT_TRUE(stem->NeedsSplit(f.Params())) << c.what;
        CLocStem lower(&f.Located(), true);
        stem->Split(lower);
        ASSERT_EQ(stem->GetNoteCount(), 1) << c.what;
        ASSERT_EQ(lower.GetNoteCount(), 1) << c.what;
        EXPECT_EQ(stem->GetNote(0).nPosition, 132) << c.what;
        EXPECT_EQ(stem->m_nDirection, 0) << c.what;
        EXPECT_EQ(lower.GetNote(0).nPosition, 131) << c.what;
        EXPECT_EQ(lower.m_nDirection, 1) << c.what;
    }
}

// A second on one stem puts its upper head right of it and its lower head left of it, whichever
// way the stem goes, so the sides do not tell the direction: the end the heads sit at does. The
// stem line runs on through the lower (upper) head, so measuring the heads together with the stem
// finds them at neither end and reads a rising stem as descending, cutting it down to its heads.
TEST(StemFinishing, ASecondAcrossAStemReadsItsDirectionFromTheHeadsEnd)
{
    const struct
    {
        const char* what;
        int top;
        int bottom;
        int leftTop; // head rows: the left head is 20 rows tall, the right one too
        int rightTop;
        int direction;
    } cases[] = {
        { "a rising stem, its lower head left", 220, 330, 311, 300, 0 },
        { "a descending stem, its lower head left", 300, 410, 311, 300, 1 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(400, c.top, 403, c.bottom + 1);
        f.page.FillRect(374, c.leftTop, 400, c.leftTop + 20);
        f.page.FillRect(403, c.rightTop, 429, c.rightTop + 20);
        f.Run();
        auto stem = f.Stem(400, c.top, 403, c.bottom);
        stem->m_nNotes = 2;
        stem->m_nLeftHeads = 1;
        stem->m_nRightHeads = 1;
        const CRect heads[]
            = { CRect(374, c.leftTop, 400, c.leftTop + 19), CRect(403, c.rightTop, 429, c.rightTop + 19) };
        for (int k = 0; k < 2; ++k) {
            TLocNote& note = stem->m_aNotes[k];
            note.nTaken = 1;
            note.nFilled = 1;
            note.nLeftOfStem = k == 0;
            note.nPosition = heads[k].top < heads[1 - k].top ? 132 : 131;
            note.head = heads[k];
        }
        stem->SortNotes();
        stem->UpdateUnionRects();
        EXPECT_EQ(stem->FinishStem(f.Params()), 0) << c.what;
        EXPECT_EQ(stem->m_nDirection, c.direction) << c.what;
        EXPECT_EQ(stem->GetNoteCount(), 2) << c.what;
        EXPECT_EQ(stem->m_stem.top, c.top) << c.what;
        EXPECT_EQ(stem->m_stem.bottom, c.bottom) << c.what;
    }
}

TEST(StemFinishing, ConsolidationAndMisplacedHeads)
{
    // Scores within 0.001 are equal: two filled heads one position apart on a rising stem keep
    // the higher one; a clear score difference keeps the better.
    const struct
    {
        double second;
        int kept;
    } scores[] = { { 0.8995, 131 }, { 0.898, 130 } };
    for (const auto& c : scores) {
        CLocStem stem;
        test::SetStemRect(stem, 400, 100, 403, 300);
        stem.m_nNotes = 2;
        stem.m_nLeftHeads = 2;
        const double s[2] = { 0.9, c.second };
        for (int k = 0; k < 2; ++k) {
            TLocNote& note = stem.m_aNotes[k];
            note.nFilled = 1;
            note.nLeftOfStem = 1;
            note.nPosition = 130 + k;
            note.dScore = s[k];
            note.head = CRect(374, 250 - 10 * k, 400, 269 - 10 * k);
        }
        TLocStaveParams params;
        params.staffHeight = 80;
        stem.ConsolidateNotes(params);
        ASSERT_EQ(stem.GetNoteCount(), 1) << c.second;
        EXPECT_EQ(stem.GetNote(0).nPosition, c.kept) << c.second;
    }

    // From the bottom of a rising stem: left, right one higher, left two higher keeps all; with
    // the second head left too it is removed.
    const struct
    {
        int secondLeft;
        int remaining;
    } sides[] = { { 0, 3 }, { 1, 2 } };
    for (const auto& c : sides) {
        CLocStem stem;
        test::SetStemRect(stem, 400, 100, 403, 300);
        // Records hold the left heads first, each side top down.
        const int positions[3] = { 131, 128, 129 };
        const int left[3] = { 1, 1, c.secondLeft };
        stem.m_nNotes = 3;
        for (int k = 0; k < 3; ++k) {
            TLocNote& note = stem.m_aNotes[k];
            note.nTaken = 1;
            note.nPosition = positions[k];
            note.nLeftOfStem = left[k];
            const int top = 290 - 10 * (positions[k] - 128);
            note.head = left[k] ? CRect(374, top, 400, top + 19) : CRect(403, top, 429, top + 19);
        }
        stem.SortNotes();
        stem.m_nDirection = 0;
        EXPECT_EQ(stem.RemoveMisplacedHeads(nullptr), c.remaining == 3 ? 0 : 1) << c.secondLeft;
        EXPECT_EQ(stem.GetNoteCount(), c.remaining) << c.secondLeft;
    }
}

// A note for the consolidation tests: a head 26 x 19 beside a stem at columns 400 .. 403.
struct TConsolidatedHead
{
    int position;
    int top;
    bool left;
    bool filled;
    double score;
};

// The positions of the heads kept, each with its side (true: left of the stem), in order.
std::vector<std::pair<int, bool>> ConsolidatedHeads(
    const std::vector<TConsolidatedHead>& heads, int stemTop = 100, int stemBottom = 300)
{
    CLocStem stem;
    test::SetStemRect(stem, 400, stemTop, 403, stemBottom);
    for (const TConsolidatedHead& h : heads) {
        TLocNote& note = stem.m_aNotes[stem.m_nNotes++];
        note.nPosition = h.position;
        note.nLeftOfStem = h.left ? 1 : 0;
        note.nFilled = h.filled ? 1 : 0;
        note.dScore = h.score;
        note.head = h.left ? CRect(374, h.top, 400, h.top + 19) : CRect(403, h.top, 429, h.top + 19);
        (h.left ? stem.m_nLeftHeads : stem.m_nRightHeads) += 1;
    }
    TLocStaveParams params;
    params.staffHeight = 80;
    stem.ConsolidateNotes(params);
    std::vector<std::pair<int, bool>> kept;
    for (int k = 0; k < stem.GetNoteCount(); ++k)
        kept.emplace_back(stem.GetNote(k).nPosition, stem.GetNote(k).nLeftOfStem != 0);
    std::sort(kept.begin(), kept.end());
    return kept;
}

TEST(StemFinishing, ConsolidationSettlesPairsTriplesAndAStrayLowHollowHead)
{
    using Kept = std::vector<std::pair<int, bool>>;
    const struct
    {
        const char* name;
        std::vector<TConsolidatedHead> heads;
        Kept kept;
    } cases[] = {
        // One position, different fills: near the stem's top the left head is the stray, near its
        // foot the right one; in the stem's middle both stay (the stem is not short).
        { "pair near the top", { { 130, 100, true, true, 0.5 }, { 130, 100, false, false, 0.5 } },
            { { 130, false } } },
        { "pair near the foot", { { 130, 281, true, true, 0.5 }, { 130, 281, false, false, 0.5 } },
            { { 130, true } } },
        { "pair in the middle", { { 130, 190, true, true, 0.5 }, { 130, 190, false, false, 0.5 } },
            { { 130, false }, { 130, true } } },
        // Hollow, filled, hollow a step apart on one side: the filled head goes, even scored best.
        { "hollow filled hollow",
            { { 130, 250, true, false, 0.5 }, { 131, 240, true, true, 0.9 }, { 132, 230, true, false, 0.5 } },
            { { 130, true }, { 132, true } } },
        // Not a step apart: the best-scored filled head is taken and blocks its neighbour.
        { "steps of one and two",
            { { 130, 250, true, false, 0.5 }, { 131, 240, true, true, 0.9 }, { 133, 220, true, false, 0.5 } },
            { { 131, true }, { 133, true } } },
        // Right of the stem, the high head filled and the low one hollow close to the stem's foot.
        { "low hollow head at the foot", { { 132, 150, false, true, 0.5 }, { 128, 276, false, false, 0.5 } },
            { { 132, false } } },
        { "low hollow head clear of the foot",
            { { 132, 150, false, true, 0.5 }, { 128, 231, false, false, 0.5 } },
            { { 128, false }, { 132, false } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsolidatedHeads(c.heads), c.kept);
    }

    // Heads on either side of one position: on a stem shorter than (7H + 2) / 4 = 140 rows the
    // second one taken is blocked.
    const std::vector<TConsolidatedHead> across
        = { { 130, 150, true, true, 0.9 }, { 130, 150, false, true, 0.5 } };
    EXPECT_EQ(ConsolidatedHeads(across, 100, 239), (Kept { { 130, true } }));
    EXPECT_EQ(ConsolidatedHeads(across, 100, 240), (Kept { { 130, false }, { 130, true } }));
}

TEST(StemFinishing, ProtectMarksKeepMarkedHeads)
{
    // Two left heads at one position on a rising stem: the second is marked; a protect mark of 0
    // keeps it.
    for (const bool protect : { false, true }) {
        CLocStem stem;
        test::SetStemRect(stem, 400, 100, 403, 300);
        stem.m_nNotes = 2;
        stem.m_nLeftHeads = 2;
        for (int k = 0; k < 2; ++k) {
            TLocNote& note = stem.m_aNotes[k];
            note.nPosition = 130;
            note.nLeftOfStem = 1;
            note.head = CRect(374, 250 + k, 400, 269 + k);
        }
        stem.m_nDirection = 0;
        const int marks[2] = { 0, 0 };
        EXPECT_EQ(stem.RemoveMisplacedHeads(protect ? marks : nullptr), protect ? 0 : 1) << protect;
        EXPECT_EQ(stem.GetNoteCount(), protect ? 2 : 1) << protect;
    }
}

// Two segments that differ at their ends by more than the stem's width and in length by less than
// a spacing: the second is chosen when the band next to the first, one thickness further out, is
// more than 40 percent ink; a band leaving the page keeps the first.
TEST(StemFinishing, EndSegmentChoiceByTheInkBesideTheFirst)
{
    const struct
    {
        const char* name;
        int inkRows; // rows filled below the first segment
        int row; // of both segments
        bool downward;
        bool second;
    } cases[] = {
        { "ink below", 5, 100, true, true },
        { "two rows of five below", 2, 100, true, false },
        { "blank below", 0, 100, true, false },
        { "band above the page", 0, 2, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave f;
        if (c.inkRows > 0)
            f.page.FillRect(395, c.row + 5, 431, c.row + 5 + c.inkRows);
        f.Run();
        auto stem = f.Stem(400, 100, 403, 180);
        const auto segment = [&](int x0, int x1) {
            TLocBeamLine l(&f.Located());
            l.m_nValid = 1;
            l.m_start = CPoint(x0, c.row);
            l.m_end = CPoint(x1, c.row);
            l.m_nThickness = 5;
            return l;
        };
        const TLocBeamLine a = segment(395, 430);
        const TLocBeamLine b = segment(380, 420);
        EXPECT_EQ(&stem->ChooseEndSegment(a, b, c.downward, f.Params()), c.second ? &b : &a);
    }
}

TEST(StemFinishing, EndSegmentChoiceAndDotTrims)
{
    DrawnStave f;
    f.Run();
    auto stem = f.Stem(400, 100, 403, 300);
    const auto segment = [&](int x0, int x1, int t) {
        TLocBeamLine l(&f.Located());
        l.m_nValid = 1;
        l.m_start = CPoint(x0, 100);
        l.m_end = CPoint(x1, 100);
        l.m_nThickness = t;
        return l;
    };
    const TLocBeamLine a = segment(395, 430, 5);
    const TLocBeamLine nearB = segment(397, 432, 15); // within the stem width at both ends
    const TLocBeamLine longB = segment(395, 460, 5); // a spacing longer or more
    EXPECT_EQ(&stem->ChooseEndSegment(a, nearB, true, f.Params()), &a);
    EXPECT_EQ(&stem->ChooseEndSegment(a, longB, true, f.Params()), &longB);
    const TLocBeamLine invalid(&f.Located());
    EXPECT_EQ(&stem->ChooseEndSegment(invalid, a, true, f.Params()), &a);
    EXPECT_EQ(&stem->ChooseEndSegment(a, invalid, true, f.Params()), &a);

    stem->m_nNotes = 1;
    TLocNote& note = stem->m_aNotes[0];
    note.nDots = 1;
    note.dots = CRect(420, 150, 426, 156);
    EXPECT_EQ(stem->TrimDots(CRect(418, 148, 428, 158)), 1);
    EXPECT_EQ(note.nDots, 0);
    note.nDots = 3;
    note.dots = CRect(420, 150, 450, 156); // three dots in a row
    EXPECT_EQ(stem->TrimDots(CRect(440, 148, 452, 158)), 1);
    EXPECT_LT(note.nDots, 3);
    EXPECT_LE(note.dots.right, 440);
    // Clearing the dots under a rectangle that misses them leaves them.
    const int nLeft = note.nDots;
    EXPECT_EQ(stem->ClearDotsUnder(CRect(500, 148, 510, 158)), 0);
    EXPECT_EQ(note.nDots, nLeft);
}

// The scan for stemless heads joins the hits of neighbouring columns on one staff position into one
// candidate per head, and a candidate that a stem's beam segment of two spacings or more runs
// through is dropped.
TEST(StaveHeadScan, OneCandidatePerHeadAndNoneOnABeam)
{
    const struct
    {
        const char* name;
        int x0, y0, x1, y1; // the end segment of a stem, or none when x1 = 0
        std::size_t kept;
    } cases[] = {
        { "no stem", 0, 0, 0, 0, 1 },
        { "a beam whose band runs through the head", 250, 215, 350, 215, 0 },
        { "a beam crossing the head", 250, 205, 350, 245, 0 },
        { "a beam far above", 250, 100, 350, 100, 1 },
        { "a stub shorter than two spacings", 290, 215, 328, 215, 1 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(1) + 11; // the second space
        f.page.FillEllipse(300, y, 26, 19);
        f.Run();
        f.pStave->ScanHeadCandidates();
        ASSERT_EQ(f.pStave->m_headCandidates.size(), 1u) << c.name;
        const TRectXYWH& head = f.pStave->m_headCandidates[0];
        EXPECT_LE(head.x, 287) << c.name;
        EXPECT_GE(head.x + head.width, 313) << c.name;
        EXPECT_LE(head.y, y) << c.name;
        EXPECT_GE(head.y + head.height, y) << c.name;
        if (c.x1) {
            auto stem = f.Stem(600, 100, 603, 250);
            TLocBeamLine& segment = stem->EndSegment(0);
            segment.m_nValid = 1;
            segment.m_start = CPoint(c.x0, c.y0);
            segment.m_end = CPoint(c.x1, c.y1);
            segment.m_nThickness = 8;
            segment.m_nLineCount = 1;
            segment.UpdateSlope();
            f.pStave->AddStemSorted(*stem);
        }
        f.pStave->DropBeamedHeadCandidates();
        EXPECT_EQ(f.pStave->m_headCandidates.size(), c.kept) << c.name;
    }
}

// Head slots beside a stem on the staff of lines 200 .. 280: one per line and space between the
// stem's ends widened by half a space, codes stepping down by one, none above a beam at the top.
TEST(StemHeads, SlotsStepOneCodeBetweenTheStemsEnds)
{
    const struct
    {
        const char* name;
        int top;
        int bottom;
        int beamInnerRow; // 0: no beam at the top end
        int highest;
        int lowest;
    } cases[] = {
        // The reach above the top line is within a quarter space of it: the slots start below it.
        { "inside the staff", 205, 275, 0, 135, 128 },
        // A predicted ledger row above the staff: the top line and the space above it get slots.
        { "reaching above the staff", 185, 275, 0, 137, 128 },
        { "beamed at the top", 185, 275, 193, 135, 128 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, c.top, 403, c.bottom);
        const int thickness = 8;
        if (c.beamInnerRow) {
            TStemEndBeams& beams = stem->m_aEndBeams[0];
            beams.nLeft = 1;
            beams.nAttachRow = c.beamInnerRow - thickness;
            beams.nInnerRowLeft = c.beamInnerRow;
            beams.nThickness = thickness;
        }
        const int n = stem->BuildHeadSlots(f.Params());
        ASSERT_EQ(n, 2 * (c.highest - c.lowest + 1)) << c.name;
        // No ledger line is drawn: rows predicted above the staff are not counted.
        EXPECT_EQ(stem->m_nLedgers, 0) << c.name;
        const int upper = c.beamInnerRow ? c.beamInnerRow + thickness / 2 : c.top - 10;
        for (int k = 0; k < n; ++k) {
            const THeadSlot& slot = stem->m_aSlots[k];
            const int side = k < n / 2 ? 0 : 1;
            const int code = c.highest - k % (n / 2);
            EXPECT_EQ(slot.nSide, side) << c.name << " slot " << k;
            EXPECT_EQ(slot.nPosition, code) << c.name << " slot " << k;
            // Lines at even codes, spaces between them, each slot centred on its row.
            const int row = DrawnStave::kTop + (136 - code) * DrawnStave::S / 2;
            EXPECT_NEAR((slot.rect.top + slot.rect.bottom) / 2, row, 1) << c.name << " slot " << k;
            EXPECT_GE(slot.rect.top + DrawnStave::S / 2, upper) << c.name << " slot " << k;
            EXPECT_EQ(slot.rect.left, side == 0 ? 400 - 29 : 403) << c.name << " slot " << k;
            EXPECT_EQ(slot.rect.right, side == 0 ? 400 : 403 + 29) << c.name << " slot " << k;
        }
        // A stem's slots are laid out once: a second call keeps them and the ledger values.
        stem->m_nLedgers = 7;
        EXPECT_EQ(stem->BuildHeadSlots(f.Params()), n) << c.name;
        EXPECT_EQ(stem->m_nLedgers, 7) << c.name;
    }
}

// The slot rows come from the side whose window counts more ledger lines; a beam at the bottom end
// keeps the slots above its inner row; a stem long enough for more slots than the list holds keeps
// the 56 laid out before it filled.
TEST(StemHeads, SlotsFollowTheLedgerSideTheBottomBeamAndTheListsSize)
{
    const int ledger = DrawnStave::LineRow(0) - DrawnStave::S;
    for (const int side : { 0, 1 }) {
        DrawnStave f;
        if (side == 0)
            f.page.FillRect(368, ledger - 1, 400, ledger + 2);
        else
            f.page.FillRect(403, ledger - 1, 436, ledger + 2);
        f.Run();
        auto stem = f.Stem(400, 175, 403, 275);
        ASSERT_GT(stem->BuildHeadSlots(f.Params()), 0) << side;
        EXPECT_EQ(stem->m_nLedgers, 1) << side;
        EXPECT_NEAR(stem->m_ledgerExtent.top, ledger, 1) << side;
        EXPECT_EQ(stem->m_aSlots[0].nPosition, 138) << side; // on the ledger line
    }

    DrawnStave beamed;
    beamed.Run();
    auto stem = beamed.Stem(400, 205, 403, 300);
    TStemEndBeams& beams = stem->m_aEndBeams[1];
    beams.nRight = 1;
    beams.nAttachRow = 300;
    beams.nThickness = -8;
    beams.nInnerRowRight = 292;
    const int n = stem->BuildHeadSlots(beamed.Params());
    ASSERT_GT(n, 0);
    // Rows end above 292 - 4: the bottom line is the last; unbeamed, the slots reach code 126.
    EXPECT_EQ(stem->m_aSlots[n - 1].nPosition, 128);
    auto unbeamed = beamed.Stem(400, 205, 403, 300);
    const int u = unbeamed->BuildHeadSlots(beamed.Params());
    ASSERT_GT(u, 0);
    EXPECT_EQ(unbeamed->m_aSlots[u - 1].nPosition, 126);

    DrawnStave tall;
    tall.Run();
    auto full = tall.Stem(400, 10, 403, 590);
    EXPECT_EQ(full->BuildHeadSlots(tall.Params()), CLocStem::kMaxSlots);
    for (int k = 0; k < CLocStem::kMaxSlots; ++k) {
        EXPECT_EQ(full->m_aSlots[k].nSide, 0) << k;
        if (k > 0) {
            EXPECT_EQ(full->m_aSlots[k].nPosition, full->m_aSlots[k - 1].nPosition - 1) << k;
        }
    }
}

using Box = std::array<int, 4>;

Box Xywh(const TRectXYWH& r)
{
    return Box { r.x, r.y, r.width, r.height };
}

// The template box of the slot test is the filled head whose span beside its stem lies nearest
// the stave's mean span, taken in stem order; hollow heads take no part, and without a filled head
// the box is all zero.
TEST(StemHeads, TypicalHeadBoxIsTheFilledHeadNearestTheMeanSpan)
{
    DrawnStave f;
    f.Run();
    EXPECT_EQ(Xywh(TypicalHeadBox(f.Located(), f.Params())), (Box { 0, 0, 0, 0 }));
    const auto add = [&](int stemLeft, const CRect& head, int filled) {
        auto stem = f.Stem(stemLeft, 150, stemLeft + 3, 300);
        stem->m_aNotes[0].Set(130, head);
        stem->m_aNotes[0].nFilled = filled;
        stem->m_nNotes = 1;
        f.pStave->AddStemSorted(*stem);
    };
    add(600, CRect(560, 250, 700, 270), 0); // hollow, spanning 140 columns
    EXPECT_EQ(Xywh(TypicalHeadBox(f.Located(), f.Params())), (Box { 0, 0, 0, 0 }));
    add(500, CRect(503, 240, 534, 259), 1); // right of its stem: span 534 - 500 = 34
    add(450, CRect(439, 230, 465, 249), 1); // centred on its stem: span = its width 26
    add(400, CRect(375, 220, 401, 239), 1); // left of its stem: span 403 - 375 = 28
    // The mean span is (34 + 26 + 28) / 3 = 29: the left head is nearest.
    EXPECT_EQ(Xywh(TypicalHeadBox(f.Located(), f.Params())), (Box { 375, 220, 28, 19 }));
    // Two heads equally near the mean: the first in stem order (rightmost stem first) stays.
    DrawnStave g;
    g.Run();
    const auto addTo = [&](int stemLeft, const CRect& head) {
        auto stem = g.Stem(stemLeft, 150, stemLeft + 3, 300);
        stem->m_aNotes[0].Set(130, head);
        stem->m_aNotes[0].nFilled = 1;
        stem->m_nNotes = 1;
        g.pStave->AddStemSorted(*stem);
    };
    addTo(400, CRect(375, 220, 401, 239)); // span 28
    addTo(500, CRect(503, 240, 530, 259)); // span 30
    EXPECT_EQ(Xywh(TypicalHeadBox(g.Located(), g.Params())), (Box { 500, 240, 30, 19 }));
}

// The slot test looks for a head first in an area as wide as the stave's typical head where that
// head reaches further from its stem than the slot: a wide head touching its stem is then measured
// nearer its full width. The typical head is a filled head of another stem of the stave, 50
// columns from its far edge to its stem's; the slot is 29 columns wide (9/8 of the filled-head
// mean).
TEST(StemHeads, AWideHeadIsMeasuredAgainstTheStavesTypicalHead)
{
    const struct
    {
        int width; // of the drawn head, which ends at the stem
        int typical; // span of the stave's typical head, 0 for none
        int left; // left edge found
    } cases[] = {
        { 36, 0, 368 },
        { 36, 50, 366 },
        { 38, 0, 366 },
        { 38, 50, 364 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        const int y = DrawnStave::LineRow(1) + 1;
        f.page.FillRect(400, y - 70, 403, y + 2);
        f.page.FillEllipse(400 - c.width / 2, y, c.width, 19);
        f.Run();
        if (c.typical > 0) {
            auto other = f.Stem(700, 150, 703, 300);
            other->m_aNotes[0].Set(130, CRect(703 - c.typical, 230, 700, 249));
            other->m_aNotes[0].nFilled = 1;
            other->m_nNotes = 1;
            f.pStave->AddStemSorted(*other);
        }
        auto stem = f.Stem(400, y - 70, 403, y + 2);
        ASSERT_GT(stem->BuildHeadSlots(f.Params()), 0);
        stem->ClassifySlots(f.Params());
        ASSERT_EQ(stem->GetNoteCount(), 1) << c.width << " " << c.typical;
        EXPECT_EQ(stem->GetNote(0).head.left, c.left) << c.width << " " << c.typical;
        EXPECT_EQ(stem->GetNote(0).nFilled, 1) << c.width << " " << c.typical;
    }
}

// A sharp in front of a head on the middle line. For a head right of its stem the search ends
// at the stem's left edge, so its reach counts from there: a sharp standing far in front of the
// stem is still read whole. The stem's rectangle widens over the sharp on the left, top and
// bottom, never on the right.
TEST(StemHeads, AccidentalsOfAHeadRightOfItsStemAreSoughtLeftOfTheStem)
{
    constexpr int kMark = 7;
    const struct
    {
        const char* name;
        bool rightOfStem;
        int gap; // columns between the sharp and where it stands in front of the heads
    } cases[] = {
        { "head left of the stem", false, 0 },
        { "head right of the stem", true, 0 },
        { "head right of the stem, the sharp far in front", true, 28 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave f;
        const int y = DrawnStave::LineRow(2) + 1;
        const CRect stemRect
            = c.rightOfStem ? CRect(400, y - 2, 403, y + 70) : CRect(400, y - 70, 403, y + 2);
        const CRect head = c.rightOfStem ? CRect(403, y - 9, 429, y + 10) : CRect(375, y - 9, 401, y + 10);
        f.page.FillRect(stemRect.left, stemRect.top, stemRect.right, stemRect.bottom);
        f.page.FillEllipse((head.left + head.right) / 2, y, head.Width(), head.Height());
        const int sharpLeft = std::min<int>(head.left, stemRect.left) - 3 * DrawnStave::S / 2 - c.gap;
        test::DrawMusicGlyph(f.page, 0x72, sharpLeft, y, DrawnStave::S);
        f.Run();
        auto stem = f.Stem(stemRect.left, stemRect.top, stemRect.right, stemRect.bottom);
        stem->m_aNotes[0].Set(132, head);
        stem->m_aNotes[0].nLeftOfStem = c.rightOfStem ? 0 : 1;
        stem->m_aNotes[0].nFilled = 1;
        stem->m_nNotes = 1;
        stem->SortNotes();
        const CRect before = stem->m_overall;
        ASSERT_EQ(stem->FindAccidentals(f.Params(), kMark), 1);
        const TLocNote& note = stem->GetNote(0);
        EXPECT_EQ(note.nAccidental, ACC_SHARP);
        EXPECT_EQ(note.nAccidentalDetail, kMark);
        EXPECT_EQ(note.accidental.left, sharpLeft);
        EXPECT_LE(note.accidental.right, stemRect.left);
        EXPECT_EQ(stem->m_overall.left, std::min<LONG>(before.left, note.accidental.left));
        EXPECT_EQ(stem->m_overall.top, std::min<LONG>(before.top, note.accidental.top));
        EXPECT_EQ(stem->m_overall.bottom, std::max<LONG>(before.bottom, note.accidental.bottom));
        EXPECT_EQ(stem->m_overall.right, before.right);
    }
}

TEST(StemHeads, CandidatesOverlappingAFoundHead)
{
    // Overlap of 600 per mille of the smaller area removes the candidate; 599 is classified.
    const struct
    {
        int overlap;
        int calls;
    } cases[] = { { 600, 0 }, { 599, 1 } };
    for (const auto& c : cases) {
        DrawnStave f;
        f.Run();
        auto stem = f.Stem(400, 100, 403, 300);
        stem->m_nNotes = 1;
        stem->m_aNotes[0].head = CRect(0, 500, 1000, 501);
        stem->m_nCandidates = 1;
        stem->m_aCandidates[0] = THeadSlot { CRect(1000 - c.overlap, 500, 2000 - c.overlap, 501), 0, 131 };
        stem->ClassifyCandidates(f.Params());
        EXPECT_EQ(f.nets.headCalls, c.calls) << c.overlap;
        EXPECT_EQ(stem->GetNoteCount(), 1 + c.calls) << c.overlap;
    }
}

// Overlapping head candidates are replaced by what a probe stem at their joint left edge finds;
// candidates that only touch, or stand alone, stay; the list ends sorted by left, then top edge.
TEST(StaveHeadScan, OverlappingCandidatesAreReplacedByTheProbesHeads)
{
    const int y = DrawnStave::LineRow(1) + 1;
    const struct
    {
        const char* name;
        bool bHead; // a filled head drawn just right of the group's left edge
        std::vector<TRectXYWH> list;
        std::vector<int> keptLefts; // left edges of the entries left over, the probe's head aside
        std::size_t size;
    } cases[] = {
        { "an empty group", false, { { 600, 300, 20, 20 }, { 400, y - 12, 20, 25 }, { 410, y - 10, 20, 25 } },
            { 600 }, 1 },
        { "a group on a head", true,
            { { 600, 300, 20, 20 }, { 400, y - 12, 20, 25 }, { 410, y - 10, 20, 25 } }, { 600 }, 2 },
        // The second starts exactly one height below the first: they do not overlap.
        { "touching rows", false, { { 500, 300, 20, 20 }, { 500, 320, 20, 20 }, { 100, 300, 20, 20 } },
            { 100, 500, 500 }, 3 },
    };
    for (const auto& c : cases) {
        DrawnStave f;
        if (c.bHead)
            f.page.FillEllipse(416, y, 26, 19);
        f.Run();
        f.pStave->m_headCandidates = c.list;
        f.pStave->MergeHeadCandidates();
        const std::vector<TRectXYWH>& out = f.pStave->m_headCandidates;
        ASSERT_EQ(out.size(), c.size) << c.name;
        std::vector<int> lefts;
        for (const TRectXYWH& r : out) {
            if (c.bHead && r.x < 500) {
                EXPECT_NEAR(r.x, 403, 3) << c.name;
                continue;
            }
            lefts.push_back(r.x);
        }
        EXPECT_EQ(lefts, c.keptLefts) << c.name;
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](const TRectXYWH& a, const TRectXYWH& b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        })) << c.name;
    }
}

TEST(StemHeads, AJoinedHeadGroupWiderThanSevenQuarterSpacesGetsASecondProbe)
{
    // A filled head on the second line whose left edge lies just right of where the right-edge
    // probe of a group 36 columns wide stands; the left-edge probe is too far away to see it.
    const struct
    {
        int width;
        std::size_t heads;
    } cases[] = { { 7 * DrawnStave::S / 4, 0 }, { 7 * DrawnStave::S / 4 + 1, 1 } };
    const int y = DrawnStave::LineRow(1) + 1;
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillEllipse(400 + 36 + 13, y, 26, 19);
        f.Run();
        std::vector<TRectXYWH> output;
        f.pStave->SplitByProbeStems(TRectXYWH { 400, y - 12, c.width, 25 }, output);
        ASSERT_EQ(output.size(), c.heads) << c.width;
        if (c.heads) {
            EXPECT_NEAR(output[0].x, 436, 3) << c.width;
        }
    }
}

TEST(StemEndSearch, StubChoiceAndRows)
{
    // The row of a segment rounds half away from zero.
    const prodigy::TLocSegment up(0, 10, 4, 8, 3);
    EXPECT_EQ(TLocStemEndSearch::RowAt(up, 1), 9); // 9.5
    EXPECT_EQ(TLocStemEndSearch::RowAt(up, 2), 9);
    EXPECT_EQ(TLocStemEndSearch::RowAt(up, 3), 8); // 8.5

    // A flag-like stub leaving the stem top to the right, falling 1 row in 3.
    DrawnStave f;
    f.page.FillRect(400, 80, 403, 190);
    for (int x = 403; x < 450; ++x)
        f.page.FillRect(x, 80 + (x - 403) / 3, x + 1, 88 + (x - 403) / 3);
    f.Run();
    auto stem = f.Stem(400, 80, 403, 190);
    TLocBeamLine upper(&f.Located());
    TLocBeamLine lower(&f.Located());
    TLocStemEndSearch(*stem, f.Params(), f.Located()).FindSlantedStubs(upper, lower);
    ASSERT_EQ(upper.m_nValid, 1);
    EXPECT_EQ(lower.m_nValid, 0);
    EXPECT_GT(upper.m_dSlope, 0.1);
    EXPECT_GE(upper.m_end.x - upper.m_start.x + 1, 2 * DrawnStave::S);
}

// Two stubs with shares 900 and 850 and clean outer bands: the longer wins when longer by more than
// a spacing, else the thicker, else the first; a clean outer band beats a blacker one; none, empty.
TEST(StemEndSearch, TheStubChosenAmongCandidates)
{
    const int S = 20;
    const auto band = [](int length, int thickness, int share, int outer) {
        TScoredBand b;
        b.seg = prodigy::TLocSegment(100, 50, 100 + length - 1, 50, thickness);
        b.share = share;
        b.outer = outer;
        return b;
    };
    const struct
    {
        const char* name;
        TScoredBand first;
        TScoredBand second;
        bool secondWins;
    } cases[] = {
        { "longer by more than a spacing", band(40, 6, 900, 0), band(61, 6, 850, 0), true },
        { "longer by a spacing, thicker", band(40, 6, 900, 0), band(60, 7, 850, 0), true },
        { "longer by a spacing, as thick", band(40, 6, 900, 0), band(60, 6, 850, 0), false },
        { "clearly blacker", band(60, 6, 850, 0), band(40, 6, 951, 0), true },
        { "a clean outer band", band(60, 6, 1000, 401), band(40, 6, 850, 400), true },
        { "a dirty outer band", band(40, 6, 850, 400), band(60, 6, 1000, 401), false },
    };
    for (const auto& c : cases) {
        const TScoredBand candidates[] = { c.first, c.second };
        const TScoredBand chosen = TLocStemEndSearch::ChooseStub(candidates, 2, S);
        const TScoredBand& expected = c.secondWins ? c.second : c.first;
        EXPECT_EQ(chosen.Length(), expected.Length()) << c.name;
        EXPECT_EQ(chosen.seg.thickness, expected.seg.thickness) << c.name;
        EXPECT_EQ(chosen.share, expected.share) << c.name;
    }
    EXPECT_LT(TLocStemEndSearch::ChooseStub(nullptr, 0, S).share, 0);
}

// Stubs of equal length at both ends of a stem: only the lower one is kept.
TEST(StemEndSearch, OfEqualStubsAtBothEndsTheLowerStays)
{
    DrawnStave f;
    f.page.FillRect(400, 80, 403, 190);
    for (int x = 403; x < 450; ++x) {
        f.page.FillRect(x, 80 + (x - 403) / 3, x + 1, 88 + (x - 403) / 3);
        f.page.FillRect(x, 182 - (x - 403) / 3, x + 1, 190 - (x - 403) / 3);
    }
    f.Run();
    auto stem = f.Stem(400, 80, 403, 190);
    TLocStemEndSearch search(*stem, f.Params(), f.Located());
    const TScoredBand top = search.FindStubAtEnd(0);
    const TScoredBand bottom = search.FindStubAtEnd(1);
    ASSERT_GE(top.share, 0);
    ASSERT_GE(bottom.share, 0);
    ASSERT_EQ(top.Length(), bottom.Length());
    TLocBeamLine upper(&f.Located());
    TLocBeamLine lower(&f.Located());
    search.FindSlantedStubs(upper, lower);
    EXPECT_EQ(upper.m_nValid, 0);
    EXPECT_EQ(lower.m_nValid, 1);
}

// A start band must hold more ink than 1.6 times the stave's line-profile value, a piece of staff
// line; on a stave whose line-profile value is 0 no start band is found.
TEST(StemEndSearch, AStartBandHoldsMoreInkThanAPieceOfStaffLine)
{
    DrawnStave f;
    f.page.FillRect(400, 80, 403, 190);
    f.page.FillRect(403, 80, 450, 88);
    f.Run();
    auto stem = f.Stem(400, 80, 403, 190);
    const int a = MinBeamThickness(f.Params());
    TLocStemEndSearch search(*stem, f.Params(), f.Located());
    const TScoredBand found = search.FindStartBand(a, 0);
    ASSERT_GE(found.share, 800);
    const prodigy::TRect box = found.seg.GetBoundingRect();
    const int ink = f.Located().GetRleImage()->ColumnBlackCount(
        TRectXYWH { box.x, box.y, box.width, box.height }, nullptr);
    // ink * 1000 / profile < 1600 refuses the band.
    const struct
    {
        int profile;
        bool found;
    } cases[] = { { 0, false }, { ink * 1000 / 1600, true }, { ink * 1000 / 1600 + 1, false } };
    for (const auto& c : cases) {
        f.Params().lineProfile = c.profile;
        EXPECT_EQ(search.FindStartBand(a, 0).share >= 0, c.found) << c.profile;
    }
}

// A stub is kept only when the band one thickness further out is at most 40 percent black in
// each half: a band beside another beam is a middle beam of a stack.
TEST(StemEndSearch, AStubWhoseOuterBandIsHalfBlackIsRefused)
{
    const struct
    {
        int outerRows; // black rows of the 8 above the stub
        bool kept;
    } cases[] = { { 0, true }, { 3, true }, { 4, false } };
    for (const auto& c : cases) {
        DrawnStave f;
        f.page.FillRect(400, 80, 403, 190);
        f.page.FillRect(403, 100, 450, 108);
        if (c.outerRows)
            f.page.FillRect(403, 100 - c.outerRows, 450, 100);
        f.Run();
        auto stem = f.Stem(400, 80, 403, 190);
        TLocStemEndSearch search(*stem, f.Params(), f.Located());
        TScoredBand band;
        band.seg = prodigy::TLocSegment(404, 100, 449, 100, 8);
        const TScoredBand checked = search.CheckOuterSide(band, 0);
        EXPECT_EQ(checked.share >= 0, c.kept) << c.outerRows;
        if (c.kept) {
            EXPECT_EQ(checked.share, 1000) << c.outerRows;
            EXPECT_EQ(checked.outer, c.outerRows * 1000 / 8) << c.outerRows;
        }
    }
}

TEST(StemEndSearch, BandInkMatchesColumnCounts)
{
    // A stem with a slanted stub: bands of every slope, in and out of the rows cached round the
    // stem and of a stave memo's window when one is lent, score what their columns hold row by row.
    DrawnStave f;
    f.page.FillRect(400, 80, 403, 190);
    for (int x = 403; x < 450; ++x)
        f.page.FillRect(x, 80 + (x - 403) / 3, x + 1, 88 + (x - 403) / 3);
    f.page.FillRect(380, 150, 400, 158);
    f.Run();
    auto stem = f.Stem(400, 80, 403, 190);
    const CRleImage& rle = *f.Located().GetRleImage();
    TColumnInkMemo memo;
    memo.SetWindow(rle, 60, 170);
    for (TColumnInkMemo* lent : { static_cast<TColumnInkMemo*>(nullptr), &memo }) {
        f.Params().inkMemo = lent;
        const TLocStemEndSearch search(*stem, f.Params(), f.Located());
        const prodigy::TLocSegment segments[] = {
            { 403, 80, 449, 95, 8 }, // along the stub
            { 403, 95, 449, 80, 8 }, // rising across it
            { 395, 40, 410, 200, 3 }, // steep, leaving the cached rows
            { 380, 150, 420, 150, 6 }, // flat
            { 401, 120, 401, 120, 4 }, // one column
            { 370, 100, 460, 157, 5 }, // falling, odd length
            { 370, 157, 460, 100, 5 },
        };
        for (const prodigy::TLocSegment& seg : segments) {
            std::int64_t ink = 0;
            for (int x = seg.x0; x <= seg.x1; ++x) {
                const int y = TLocStemEndSearch::RowAt(seg, x);
                ink += CRleImage::CountInkInRange(
                    y, y + seg.thickness, rle.FindColumnRecord(x, rle.m_pColumns));
            }
            const std::int64_t area = std::int64_t(seg.x1 - seg.x0 + 1) * seg.thickness;
            const int share = int(ink * 1000 / area);
            EXPECT_EQ(search.Score(seg).share, share)
                << seg.x0 << "," << seg.y0 << " " << seg.x1 << "," << seg.y1;
            // Against a bar the band is given up early only when it cannot pass it.
            for (const int bar : { -1, 0, share - 1, share, 500, 799, 999 })
                EXPECT_EQ(search.ScoreAbove(seg, bar).share, share > bar ? share : -1)
                    << seg.x0 << "," << seg.y0 << " " << seg.x1 << "," << seg.y1 << " above " << bar;
        }
    }
    f.Params().inkMemo = nullptr;
}

} // namespace
} // namespace qm
