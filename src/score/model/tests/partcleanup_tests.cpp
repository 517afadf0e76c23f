// Part-wide clean-up: staff kinds of recognised staves, signature-only bars, unread ending
// numbers, one time signature for the part, one bar layout, tempo carried from bar to bar.
#include "editing/operation.h"
#include "framework/progress/progressinterface.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/unifyoptions.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

// The four-lines-as-percussion setting installed as the program's hidden settings meanwhile.
class CFourLinesSetting : public IPropertiesOwner
{
public:
    explicit CFourLinesSetting(bool bValue)
        : m_pPrevious(GetSettingsApp())
    {
        CreateHiddenProperties(false);
        AddBool(CSystemManager::SETTING_FOUR_LINES_PERCUSSION, false, bValue);
        SetSettingsApp(this);
    }
    ~CFourLinesSetting() override { SetSettingsApp(m_pPrevious); }

private:
    IPropertiesOwner* m_pPrevious;
};

TEST(PartCleanupTest, RecognisedStavesBecomePercussionOrTablatureByTheirLineCounts)
{
    enum Kind { Standard, Percussion, Tablature };
    struct
    {
        std::vector<int> lines;
        bool bFourLinesPercussion;
        Kind kind;
        int nStrings;
    } const cases[] = {
        { { 4, 4, 4, 4 }, true, Percussion, 0 }, { { 4, 4, 4, 4 }, false, Tablature, 4 },
        { { 5, 6, 6, 6 }, false, Tablature, 6 }, { { 5, 6, 6, 6 }, true, Tablature, 6 },
        { { 1, 1, 1, 1 }, false, Percussion, 0 }, { { 5, 5, 5, 6 }, false, Standard, 5 },
        { { 5, 5, 4, 4 }, true, Standard, 5 }, // as many 5-line bars as 4-line ones
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines[0] << c.lines[1] << " 547=" << c.bFourLinesPercussion);
        CFourLinesSetting setting(c.bFourLinesPercussion);
        test::CMeasureEditFixture f(1, int(c.lines.size()));
        for (std::size_t b = 0; b < c.lines.size(); ++b)
            f.Measure(int(b))->SetLineCount(c.lines[b]);
        f.Manager().FinishRecognizedStaves(&f.direct, nullptr);
        EXPECT_EQ(f.Staff()->IsPercussion(), c.kind == Percussion);
        EXPECT_EQ(f.Staff()->IsTablature(), c.kind == Tablature);
        if (c.kind != Percussion) {
            EXPECT_EQ(f.Measure(1)->GetLineCount(), c.nStrings == 5 ? c.lines[1] : c.nStrings);
        }
    }
}

TEST(PartCleanupTest, AClefOnlyBarBeforeAStartRepeatOrASectionJoinsTheNextAndTakesItsBarline)
{
    // A line's opening clef standing alone before a start repeat, or before the double barline of
    // a new section, joins the bar after, and the line's start barline takes the barline it loses:
    // a start repeat in its repeat form, a double barline where it was single.
    const struct
    {
        int nEndKind;
        int nStartKind;
        int nJoinedKind;
    } joining[] = {
        { CBarlineChunk::KIND_START_REPEAT, 1, 4 },
        { CBarlineChunk::KIND_START_REPEAT, 5, 6 },
        { CBarlineChunk::KIND_START_REPEAT, 2, 7 },
        { CBarlineChunk::KIND_START_REPEAT, 3, 8 },
        { CBarlineChunk::KIND_DOUBLE, CBarlineChunk::KIND_SINGLE, CBarlineChunk::KIND_DOUBLE },
        { CBarlineChunk::KIND_DOUBLE, CBarlineChunk::KIND_FINAL, CBarlineChunk::KIND_FINAL },
    };
    for (const auto& c : joining) {
        SCOPED_TRACE(testing::Message() << c.nEndKind << " " << c.nStartKind);
        test::CMeasureEditFixture f(1, 4);
        CSystemManager& manager = f.Manager();
        f.AddEvent(f.Measure(0), 0);
        f.AddClef(f.Measure(1), 0, CClefChunk::KIND_BASS);
        f.AddEvent(f.Measure(2), 0);
        f.AddEvent(f.Measure(3), 0);
        manager.GetSystem(1)->GetStartBarline()->SetKind(c.nStartKind);
        manager.GetSystem(1)->GetEndBarline()->SetKind(c.nEndKind);
        const int nWidth = manager.GetSystem(1)->GetWidth() + manager.GetSystem(2)->GetWidth();
        CSystem* pNext = manager.GetSystem(3);
        manager.MergeSignatureOnlyBars(&f.direct);
        ASSERT_EQ(manager.GetSystemCount(), 3);
        EXPECT_EQ(manager.GetSystem(1)->GetStartBarline()->GetKind(), c.nJoinedKind);
        EXPECT_EQ(manager.GetSystem(1)->GetWidth(), nWidth);
        EXPECT_EQ(manager.GetSystem(2), pNext);
    }

    // A bar holding only a time signature joins the bar before; its end barline takes the kind of
    // the barline it loses.
    {
        test::CMeasureEditFixture f(1, 4);
        CSystemManager& manager = f.Manager();
        for (int b : { 0, 1, 3 })
            f.AddEvent(f.Measure(b), 0);
        manager.GetSystem(2)->SetTimeSignature(new CTimeSignatureChunk(f.NewId()));
        manager.PropagateTimeSignatures();
        ASSERT_TRUE(manager.GetSystem(2)->HasOwnTimeSignature());
        manager.GetSystem(2)->GetStartBarline()->SetKind(CBarlineChunk::KIND_DOUBLE);
        manager.GetSystem(2)->SetWidth(manager.GetSystem(2)->GetWidth() / 4);
        const int nWidth = manager.GetSystem(1)->GetWidth() + manager.GetSystem(2)->GetWidth();
        CSystem* pLast = manager.GetSystem(3);
        manager.MergeSignatureOnlyBars(&f.direct);
        ASSERT_EQ(manager.GetSystemCount(), 3);
        EXPECT_EQ(manager.GetSystem(1)->GetWidth(), nWidth);
        EXPECT_EQ(manager.GetSystem(1)->GetEndBarline()->GetKind(), CBarlineChunk::KIND_DOUBLE);
        EXPECT_EQ(manager.GetSystem(2), pLast);
    }

    // A bar with an event before a start repeat or a double barline, or a clef bar before a plain
    // barline, stays.
    const struct
    {
        bool bEvent;
        int nEndKind;
    } staying[] = { { true, CBarlineChunk::KIND_START_REPEAT }, { true, CBarlineChunk::KIND_DOUBLE },
        { false, CBarlineChunk::KIND_SINGLE } };
    for (const auto& c : staying) {
        SCOPED_TRACE(c.nEndKind);
        test::CMeasureEditFixture f(1, 3);
        f.AddEvent(f.Measure(0), 0);
        f.AddClef(f.Measure(1), 0, CClefChunk::KIND_BASS);
        if (c.bEvent)
            f.AddEvent(f.Measure(1), 0);
        f.AddEvent(f.Measure(2), 0);
        f.Manager().GetSystem(1)->GetEndBarline()->SetKind(c.nEndKind);
        f.Manager().MergeSignatureOnlyBars(&f.direct);
        EXPECT_EQ(f.Manager().GetSystemCount(), 3);
    }
}

TEST(PartCleanupTest, ABarWithoutEventsJoinsTheBarBeforeOnlyWhenNarrowerThanABar)
{
    // Bar 1 holds no event: a narrow strip with a key signature of its own or before one is a
    // signature strip and joins bar 0, also with the warning clef drawn before the key at a line's
    // end (the next line starting with its clef); a bar as wide as its neighbours lost its notes
    // and stays, and so do a line's first bar (its clef and key, no clef in the bar after) and a
    // multi-bar rest. A line's opening clef and key before a start repeat join the bar after. The
    // warning key before the next line's clef is measured against that line's first bar alone, so
    // it joins a bar before it that is shorter than itself; so is a warning clef that stands alone.
    struct
    {
        const char* what;
        int nKeyBar;
        int nQuarters; // bar 1's width in quarters of the others'
        int nColumns;
        bool bClef = false; // bars 1 and 2 hold a clef
        bool bNextClef = false;
        int nMultiRest = 0;
        bool bStartRepeat = false; // bar 1 ends with a start repeat
        int nBeforeQuarters = 4; // bar 0's width in quarters of its own
    } const cases[] = {
        { "own key, narrow", 1, 1, 3 },
        { "own key, a bar wide", 1, 4, 4 },
        { "own key, half a bar", 1, 2, 4 },
        { "key in the next bar, narrow", 2, 1, 3 },
        { "key in the next bar, a bar wide", 2, 4, 4 },
        { "clef and own key, narrow", 1, 1, 3, true, true },
        { "clef and own key, a bar wide", 1, 4, 4, true, true },
        { "clef and own key, narrow, no clef after", 1, 1, 4, true, false },
        { "own key, narrow, a multi-bar rest", 1, 1, 4, false, false, 3 },
        { "clef and own key before a start repeat", 1, 1, 3, true, true, 0, true },
        { "own key before the next line's clef, after a short bar", 1, 1, 3, false, true, 0, false, 1 },
        { "own key half as wide as the next line's first bar", 1, 2, 4, false, true, 0, false, 1 },
        { "own key after a short bar, no clef after", 1, 1, 4, false, false, 0, false, 1 },
        { "a clef alone before the next line's clef, narrow", 0, 1, 3, true, true },
        { "a clef alone half as wide as the next line's first bar", 0, 2, 4, true, true },
        { "a clef alone, no clef after", 0, 1, 4, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::CMeasureEditFixture f(1, 4);
        CSystemManager& manager = f.Manager();
        for (int b : { 0, 2, 3 })
            f.AddEvent(f.Measure(b), 0);
        auto* pKey = new CKeySignatureChunk(f.NewId());
        pKey->Set(2, CKeySignatureChunk::KIND_SHARPS, true);
        pKey->AddMeasure(f.Measure(c.nKeyBar));
        if (c.bClef)
            f.AddClef(f.Measure(1), 0, CClefChunk::KIND_BASS);
        if (c.bNextClef)
            f.AddClef(f.Measure(2), 0, CClefChunk::KIND_BASS);
        manager.GetSystem(1)->SetMultiRestCount(c.nMultiRest);
        if (c.bStartRepeat)
            manager.GetSystem(1)->GetEndBarline()->SetKind(CBarlineChunk::KIND_START_REPEAT);
        manager.RelinkAllStaves();
        CSystem* pBar = manager.GetSystem(1);
        pBar->SetWidth(pBar->GetWidth() * c.nQuarters / 4);
        manager.GetSystem(0)->SetWidth(manager.GetSystem(0)->GetWidth() * c.nBeforeQuarters / 4);
        const int nFirstWidth = manager.GetSystem(0)->GetWidth();
        manager.MergeSignatureOnlyBars(&f.direct);
        EXPECT_EQ(manager.GetSystemCount(), c.nColumns);
        const bool bJoinedBefore = c.nColumns == 3 && !c.bStartRepeat;
        EXPECT_EQ(manager.GetSystem(0)->GetWidth() != nFirstWidth, bJoinedBefore);
    }
}

TEST(PartCleanupTest, DynamicsOnAGrandStaffGetAHiddenCopyOnTheOtherHand)
{
    test::CMeasureEditFixture f(2, 3);
    CSystemManager& manager = f.Manager();
    for (int s = 0; s < 2; ++s)
        f.Staff(s)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF);
    f.Measure(0, 1)->GetStartClef()->SetKind(CClefChunk::KIND_BASS);
    manager.RelinkAllStaves();
    ASSERT_EQ(CStaff::GetBracePartner(f.Measure(0, 0)->GetStartClef()), f.Staff(1));
    ASSERT_EQ(CStaff::GetBracePartner(f.Measure(0, 1)->GetStartClef()), f.Staff(0));
    EXPECT_EQ(CSystemManager::FindGrandStaffPartner(f.Measure(0, 1)->GetStartClef()), f.Staff(0));

    // Finishing runs the copies inside an open group.
    CEditGroup group(&f.direct, 0);
    ASSERT_NE(
        CCrescendoChunkData::Create(&f.direct, f.Measure(0, 0), 1000, f.Measure(1, 0), 2000, 1), nullptr);
    CDynaSymbolChunk* pFacing = CDynaSymbolChunk::Insert(&f.direct, f.Measure(2, 0), 3, 4000);
    CDynaSymbolChunk* pAbove = CDynaSymbolChunk::Insert(&f.direct, f.Measure(2, 0), 4, 9000);
    ASSERT_TRUE(pFacing && pAbove);
    pFacing->ChangePitch(&f.direct, 0x08800100);
    pAbove->ChangePitch(&f.direct, 0x08800800);
    manager.CopyDynamicsToPartnerStaves(&f.direct);

    const auto onLowerStaff = [&f](int nBar, DWORD tag) {
        std::vector<CMeasureChunk*> found;
        for (CMeasureChunk* pChunk : f.Measure(nBar, 1)->GetChunks())
            if (pChunk->GetTag() == tag)
                found.push_back(pChunk);
        return found;
    };
    const auto starts = onLowerStaff(0, MakeZAVTag("cre["));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0]->IsHidden());
    EXPECT_EQ(starts[0]->GetPosition(), 1000);
    const auto marks = onLowerStaff(2, MakeZAVTag("dyns"));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0]->IsHidden());
    EXPECT_EQ(marks[0]->GetPosition(), 4000);
    EXPECT_EQ(static_cast<CDynaSymbolChunk*>(marks[0])->GetPitch(), 0x08800100);

    // Outside a grand staff nothing is copied.
    test::CMeasureEditFixture plain(2, 2);
    plain.Measure(0, 1)->GetStartClef()->SetKind(CClefChunk::KIND_BASS);
    EXPECT_EQ(CStaff::GetBracePartner(plain.Measure(0, 0)->GetStartClef()), nullptr);
    EXPECT_EQ(CSystemManager::FindGrandStaffPartner(plain.Measure(0, 0)->GetStartClef()), nullptr);
}

TEST(PartCleanupTest, ClefsAtTheSeamsOfABlockCarryTheClefInForceBeforeIt)
{
    const auto clefKinds = [](const CMeasure* pMeasure) {
        std::vector<int> kinds;
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (pChunk->GetTag() == CClefChunk::TAG)
                kinds.push_back(static_cast<const CClefChunk*>(pChunk)->GetKind());
        return kinds;
    };
    for (const int nBlockClef : { int(CClefChunk::KIND_TREBLE), int(CClefChunk::KIND_BASS) }) {
        SCOPED_TRACE(nBlockClef);
        test::CMeasureEditFixture f(1, 5);
        CSystemManager& manager = f.Manager();
        f.AddClef(f.Measure(1), 0, nBlockClef);
        f.AddClef(f.Measure(3), 0, CClefChunk::KIND_BASS);
        manager.RelinkAllStaves();
        CEditGroup group(&f.direct, 0);
        manager.RepairClefsAtSeams(&f.direct, manager.GetSystem(1), manager.GetSystem(2));
        if (nBlockClef == CClefChunk::KIND_TREBLE) {
            // The repeated treble clef goes; bar 0's clef carries on.
            EXPECT_TRUE(clefKinds(f.Measure(1)).empty());
            EXPECT_EQ(f.Measure(1)->GetStartClef(), f.Measure(0)->GetEndClef());
        } else {
            EXPECT_EQ(clefKinds(f.Measure(1)), std::vector<int> { CClefChunk::KIND_BASS });
        }
        std::vector<int> after = clefKinds(f.Measure(3));
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, (std::vector<int> { CClefChunk::KIND_TREBLE, CClefChunk::KIND_BASS }));
    }
}

TEST(PartCleanupTest, EachBarStartsWithTheLatestTempoOfTheBarBefore)
{
    test::CMeasureEditFixture f(2, 4);
    const auto addMark = [&f](CMeasure* pMeasure, int nBpm) {
        auto* pMark = new CTempoMarkChunk(f.NewId());
        pMark->SetValues(4, 0, nBpm, true);
        pMeasure->AddChunk(pMark);
    };
    addMark(f.Measure(0, 1), 90);
    addMark(f.Measure(2, 0), 140);
    f.Manager().PropagateTempo();
    const int expected[] = { CSystem::DEFAULT_TEMPO, 90, 90, 140 };
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(f.Manager().GetSystem(b)->GetStartingTempo(), expected[b]) << b;
}

TEST(PartCleanupTest, UnreadEndingsAreNumberedByTheBarlinesThatCloseTheEndingBefore)
{
    test::CMeasureEditFixture f(1, 5);
    // A first ending opens after bar 0; the second and third open where the previous one closes.
    const auto end = [&f](int nBar) { return f.Manager().GetSystem(nBar)->GetEndBarline(); };
    end(0)->SetEndingNumbers(255);
    for (int b : { 1, 2 }) {
        end(b)->SetEndingEnd(true);
        end(b)->SetEndingNumbers(255);
    }
    end(3)->SetEndingEnd(true);
    // Read numbers stay.
    end(4)->SetEndingNumbers(8);
    f.Manager().NumberUnreadEndings(&f.direct);
    EXPECT_EQ(end(0)->GetEndingNumbers(), 1u);
    EXPECT_EQ(end(1)->GetEndingNumbers(), 2u);
    EXPECT_EQ(end(2)->GetEndingNumbers(), 4u);
    EXPECT_EQ(end(3)->GetEndingNumbers(), 0u);
    EXPECT_EQ(end(4)->GetEndingNumbers(), 8u);
}

TEST(PartCleanupTest, UnifiedTimeSignaturesLeaveOneOnTheFirstBar)
{
    test::CMeasureEditFixture f(1, 4);
    CSystemManager& manager = f.Manager();
    for (CSystem* pSystem : manager.GetSystems())
        pSystem->SetTimeSignature(nullptr);
    manager.UnifyTimeSignatures(&f.direct);
    CTimeSignatureChunk* pFirst = manager.GetFirstSystem()->GetTimeSignature();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetNumerator(), 4);
    EXPECT_EQ(pFirst->GetDenominator(), 0);

    // A later time signature of its own goes; its bars take the first one.
    auto* pLater = new CTimeSignatureChunk(f.NewId());
    manager.GetSystem(2)->SetTimeSignature(pLater);
    manager.PropagateTimeSignatures();
    ASSERT_TRUE(manager.GetSystem(2)->HasOwnTimeSignature());
    manager.UnifyTimeSignatures(&f.direct);
    for (CSystem* pSystem : manager.GetSystems())
        EXPECT_EQ(pSystem->GetTimeSignature(), pFirst);
}

// A page that writes no time signature takes, hidden, the meter most of its bars of notes fill,
// in the fraction with the smallest usual denominator; its bars are then checked against it. Bars
// that agree on no length give none.
TEST(PartCleanupTest, BarsWithoutATimeSignatureTakeTheMeterTheirBarsFill)
{
    const struct
    {
        const char* name;
        std::vector<int> eighths; // the lengths of the bars between an empty first and last bar
        int nNumerator; // 0: no time signature
        int nDenominator;
        bool bWrittenAfter = false; // the last bar writes a 2/4 signature
        // The misfitting bars, a quarter and an eighth at their end, are read with the two as a
        // triplet, and fit.
        bool bTripletsRead = false;
    } cases[] = {
        { "three four", { 6, 6, 6, 6 }, 3, 4 },
        { "nine eight", { 9, 9, 9, 9 }, 9, 8 },
        { "five four, one bar misread", { 10, 10, 7, 10 }, 5, 4 },
        { "five four among many misread bars", { 10, 12, 10, 14, 10, 12, 6 }, 5, 4 },
        { "common time, though more bars hold a quarter more", { 8, 10, 8, 10, 8, 10, 10 }, 4, 4 },
        { "another meter clearly ahead of common time", { 8, 9, 9, 9, 9 }, 9, 8 },
        // Common-time bars with a triplet whose number was not read fill nine eight.
        { "common time holds against nine eight", { 8, 9, 9, 9, 8, 9, 9 }, 4, 4, false, true },
        { "common time holds against seven eight", { 7, 8, 7, 7, 8, 7 }, 4, 4 },
        { "common time, as many bars filling another meter", { 8, 8, 8, 10, 10, 10 }, 4, 4 },
        { "three four ahead of common time", { 6, 8, 6, 6, 8 }, 3, 4 },
        { "common time from fewer bars", { 8, 10, 8, 12, 6 }, 4, 4 },
        { "no length agrees", { 4, 6, 8, 10 }, 0, 0 },
        { "two other meters filled alike", { 6, 6, 6, 9, 9, 9 }, 0, 0 },
        { "seven eight", { 7, 7, 7, 7 }, 7, 8 },
        { "no usual meter", { 11, 11, 11, 11 }, 0, 0 },
        { "bars before a written signature", { 10, 10, 10 }, 5, 4, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int nBars = int(c.eighths.size()) + 2;
        test::CMeasureEditFixture f(1, nBars);
        CSystemManager& manager = f.Manager();
        for (int b = 0; b < manager.GetSystemCount(); ++b)
            manager.GetSystem(b)->SetTimeSignature(nullptr);
        CTimeSignatureChunk* pWritten = nullptr;
        if (c.bWrittenAfter) {
            pWritten = CTimeSignatureChunk::Insert(&f.direct, manager.GetSystem(nBars - 1), f.NewId());
            ASSERT_NE(pWritten, nullptr);
            CTimeSignatureChunk::Change(pWritten, &f.direct, 2, 4, true);
        }
        for (std::size_t b = 0; b < c.eighths.size(); ++b) {
            CMeasure* pMeasure = f.Measure(int(b) + 1);
            int nPosition = 1000;
            for (int n = 0; n < c.eighths[b]; n += 2) {
                CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, nPosition);
                nPosition += 3000;
                ASSERT_NE(f.AddStem(pEvent, 0, c.eighths[b] - n == 1 ? 5 : 4, { 0x88000 }), nullptr);
            }
            pMeasure->RecalcTimes();
        }
        manager.FinishRecognizedStaves(&f.direct, nullptr);
        if (pWritten) {
            EXPECT_EQ(manager.GetSystem(nBars - 1)->GetTimeSignature(), pWritten);
            EXPECT_FALSE(pWritten->IsHidden());
            EXPECT_EQ(pWritten->GetNumerator(), 2);
        }
        const CTimeSignatureChunk* pTime = manager.GetFirstSystem()->GetTimeSignature();
        if (!c.nNumerator) {
            EXPECT_EQ(pTime, nullptr);
            continue;
        }
        ASSERT_NE(pTime, nullptr);
        EXPECT_EQ(pTime->GetNumerator(), c.nNumerator);
        EXPECT_EQ(pTime->GetDenominator(), c.nDenominator);
        EXPECT_TRUE(pTime->IsHidden());
        for (int b = 0; b < manager.GetSystemCount() - (pWritten ? 1 : 0); ++b)
            EXPECT_EQ(manager.GetSystem(b)->GetTimeSignature(), pTime) << b;
        for (std::size_t b = 0; b < c.eighths.size(); ++b)
            EXPECT_EQ(f.Measure(int(b) + 1)->HasTimingError(),
                !c.bTripletsRead && c.eighths[b] * 2 != c.nNumerator * 16 / c.nDenominator)
                << b;
    }
}

// Bars holding a quintuplet number the page shows but the score did not make: a page whose bars
// as read agree on no meter takes the meter they fill with the numbers played, and its bars then
// get the quintuplets; where the bars as read agree, those decide, though the bars with the
// numbers played would fill common time as often.
TEST(PartCleanupTest, PrintedTupletNumbersBearAMeterOutOnlyWhereTheBarsAsReadDoNot)
{
    // The figures of a bar: a quarter, five sixteenths under a printed 5 and a quarter (three
    // four with the number played); that with a half before it (common time); three quarters.
    enum Figure { kQuintupletInThreeFour, kQuintupletInCommonTime, kThreeQuarters };
    const struct
    {
        const char* name;
        std::vector<Figure> bars; // between an empty first and last bar
        int nNumerator;
        int nDenominator;
    } cases[] = {
        { "every bar holds a quintuplet",
            { kQuintupletInThreeFour, kQuintupletInThreeFour, kQuintupletInThreeFour,
                kQuintupletInThreeFour },
            3, 4 },
        { "bars as read agree",
            { kThreeQuarters, kQuintupletInCommonTime, kThreeQuarters, kQuintupletInCommonTime,
                kThreeQuarters, kQuintupletInCommonTime },
            3, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int nBars = int(c.bars.size()) + 2;
        test::CMeasureEditFixture f(1, nBars);
        CSystemManager& manager = f.Manager();
        for (int b = 0; b < manager.GetSystemCount(); ++b)
            manager.GetSystem(b)->SetTimeSignature(nullptr);
        std::vector<std::vector<CDurationChunk*>> quintuplets;
        for (std::size_t b = 0; b < c.bars.size(); ++b) {
            CMeasure* pMeasure = f.Measure(int(b) + 1);
            std::vector<int> codes = { 4, 6, 6, 6, 6, 6, 4 };
            if (c.bars[b] == kQuintupletInCommonTime)
                codes.insert(codes.begin(), 3);
            else if (c.bars[b] == kThreeQuarters)
                codes = { 4, 4, 4 };
            CBeamChunkData* pBeam = nullptr;
            std::vector<CDurationChunk*> group;
            for (std::size_t i = 0; i < codes.size(); ++i) {
                CDurationChunk* pChunk
                    = f.AddStem(f.AddEvent(pMeasure, int(1000 + 3000 * i)), 0, codes[i], { 0x88000 });
                ASSERT_NE(pChunk, nullptr);
                if (codes[i] != 6)
                    continue;
                if (!pBeam)
                    pBeam = CBeamChunkData::Create(&f.direct, f.Staff());
                pBeam->Associate(&f.direct, pChunk->AsStem());
                group.push_back(pChunk);
            }
            if (pBeam)
                pBeam->SetTupletHint(5);
            quintuplets.push_back(group);
            pMeasure->RecalcTimes();
        }
        manager.FinishRecognizedStaves(&f.direct, nullptr);
        const CTimeSignatureChunk* pTime = manager.GetFirstSystem()->GetTimeSignature();
        ASSERT_NE(pTime, nullptr);
        EXPECT_EQ(pTime->GetNumerator(), c.nNumerator);
        EXPECT_EQ(pTime->GetDenominator(), c.nDenominator);
        for (std::size_t b = 0; b < c.bars.size(); ++b) {
            const bool bFits = c.bars[b] != kQuintupletInCommonTime;
            EXPECT_EQ(f.Measure(int(b) + 1)->HasTimingError(), !bFits) << b;
            // A bar left overfull still plays its printed number: that brings it nearer to filling.
            for (const CDurationChunk* pChunk : quintuplets[b])
                EXPECT_EQ(pChunk->GetTuplets().size(), 1U) << b;
        }
    }
}

TEST(PartCleanupTest, TheModelsLayoutGoesToEveryBarOfTheStavesShownOnItsLine)
{
    test::CMeasureEditFixture f(2, 3);
    CSystemManager& manager = f.Manager();
    CSystem* pModel = manager.GetSystem(1);
    pModel->SetParam(0, 500);
    pModel->GetMeasure(0)->SetOnLine(true);
    pModel->GetMeasure(0)->SetParam(2, 1234);
    pModel->GetMeasure(1)->SetOnLine(false);
    pModel->GetMeasure(1)->SetParam(2, 999);
    const int nOther = manager.GetSystem(0)->GetMeasure(1)->GetParam(2);
    manager.CopySystemLayout(&f.direct, pModel);
    for (int b : { 0, 2 }) {
        SCOPED_TRACE(b);
        EXPECT_EQ(manager.GetSystem(b)->GetParam(0), 500);
        EXPECT_EQ(manager.GetSystem(b)->GetMeasure(0)->GetParam(2), 1234);
        EXPECT_EQ(manager.GetSystem(b)->GetMeasure(1)->GetParam(2), nOther);
    }
}

TEST(PartCleanupTest, StaffByStaffCleanUpsFillTheProgressStepTheyRunIn)
{
    using TPass = void (*)(CSystemManager&, CEditTransaction*, CProgressInterface*);
    const std::pair<const char*, TPass> passes[] = {
        { "merge equal key signatures",
            [](CSystemManager& m, CEditTransaction* t, CProgressInterface* p) {
                m.MergeEqualKeySignatures(t, p);
            } },
        { "remove redundant clefs",
            [](CSystemManager& m, CEditTransaction* t, CProgressInterface* p) {
                m.RemoveRedundantClefs(t, p);
            } },
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.first);
        test::CMeasureEditFixture f(3, 2);
        CProgressInterface progress;
        progress.BeginSteps(2);
        pass.second(f.Manager(), &f.direct, &progress);
        EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.5) << "three staff steps make up the first half";
        EXPECT_EQ(progress.GetLevelDepth(), 1u) << "the staff steps are a level of their own";
        pass.second(f.Manager(), &f.direct, nullptr);
    }
}

TEST(PartCleanupTest, UnifyRunsTheChosenPassesAsOneStepAndLaysOutOnlyFromAModelOfThePart)
{
    enum class EModel { None, Own, Foreign };
    struct
    {
        const char* what;
        bool bTimes;
        bool bSpacing;
        EModel model;
        bool bLaidOut;
    } const cases[] = {
        { "time signatures only", true, false, EModel::Own, false },
        { "layout from the part's bar", false, true, EModel::Own, true },
        { "layout without a model", false, true, EModel::None, false },
        { "layout from another part's bar", false, true, EModel::Foreign, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::CMeasureEditFixture f(1, 4);
        test::CMeasureEditFixture other(1, 4);
        CSystemManager& manager = f.Manager();
        manager.GetSystem(2)->SetTimeSignature(new CTimeSignatureChunk(f.NewId()));
        manager.PropagateTimeSignatures();
        for (CSystemManager* pManager : { &manager, &other.Manager() }) {
            pManager->GetSystem(1)->SetParam(0, 500);
            pManager->GetSystem(1)->GetMeasure(0)->SetOnLine(true);
        }
        const CSystem* pModel = c.model == EModel::Own ? manager.GetSystem(1)
            : c.model == EModel::Foreign               ? other.Manager().GetSystem(1)
                                                       : nullptr;
        TUnifyOptions options;
        options.bKeySignatures = 0;
        options.bTimeSignatures = c.bTimes ? 1 : 0;
        options.bSpacing = c.bSpacing ? 1 : 0;
        const int nSteps = f.stack.GetCount();
        CProgressInterface progress;
        f.pPart->Unify(&f.recording, options, pModel, &progress);
        EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
        EXPECT_EQ(progress.GetLevelDepth(), 0u);
        ASSERT_EQ(f.stack.GetCount(), nSteps + 1);
        EXPECT_EQ(f.stack.GetGroup(nSteps)->GetNameId(), 44157u);
        EXPECT_EQ(manager.GetSystem(2)->HasOwnTimeSignature(), !c.bTimes);
        EXPECT_EQ(manager.GetSystem(3)->GetParam(0) == 500, c.bLaidOut);
        EXPECT_GT(f.pScore->GetPageCount(), 0) << "the part is broken into pages again";
    }
}

} // namespace
} // namespace qm
