// Measures filled by recognition and MIDI import: duration masks, notes joining stems, rests,
// merging close events by their page-image rectangles, and compacting lyric verses.
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace qm {
namespace {

// The merge setting installed as the program's hidden settings for the lifetime of the object.
class CMergeSetting : public IPropertiesOwner
{
public:
    explicit CMergeSetting(int nValue)
        : m_pPrevious(GetSettingsApp())
    {
        CreateHiddenProperties(false);
        AddInt(CMeasure::SETTING_MERGE_CLOSE_EVENTS, false, nValue);
        SetSettingsApp(this);
    }
    ~CMergeSetting() override { SetSettingsApp(m_pPrevious); }

private:
    IPropertiesOwner* m_pPrevious;
};

TEST(MeasureRecognitionTest, DurationMasksGiveCodeAndDots)
{
    struct
    {
        DWORD mask;
        int nCode;
        int nDots;
    } const cases[] = {
        { 192, 4, 1 }, // dotted quarter
        { 1, 4, 0 }, // no bit from 10 to 2: a quarter
        { 0, 4, 0 }, { 512, 2, 0 }, // whole
        { 1024 | 512 | 256, 1, 2 }, { 4, 9, 0 }, { 4 | 2 | 1, 9, 2 },
        { 2048 | 64, 5, 0 }, // bits above 10 do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        int nCode = -1;
        int nDots = -1;
        CMeasure::DecodeDurationMask(c.mask, nCode, nDots);
        EXPECT_EQ(nCode, c.nCode);
        EXPECT_EQ(nDots, c.nDots);
    }
}

TEST(MeasureRecognitionTest, NotesOfOneTimeVoiceAndDurationShareAStem)
{
    test::CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(0);
    CNoteChunk* pFirst = pMeasure->InsertNote(&f.direct, 60, 0.0, 192, 0);
    ASSERT_NE(pFirst, nullptr);
    CNoteChunk* pSecond = pMeasure->InsertNote(&f.direct, 64, 0.0, 192, 0);
    ASSERT_NE(pSecond, nullptr);
    CStemChunk* pStem = pFirst->GetStem();
    EXPECT_EQ(pSecond->GetStem(), pStem);
    EXPECT_EQ(pStem->GetDurationCode(), 4);
    EXPECT_EQ(pStem->GetDots(), 1);
    EXPECT_EQ(pStem->GetNotes().size(), 2u);
    EXPECT_EQ(pFirst->GetMidiPitch(), 60);
    // Another duration in the same voice at that time is refused; another voice is not.
    EXPECT_EQ(pMeasure->InsertNote(&f.direct, 67, 0.0, 128, 0), nullptr);
    EXPECT_NE(pMeasure->InsertNote(&f.direct, 48, 0.0, 128, 1), nullptr);
    EXPECT_EQ(pMeasure->InsertRest(&f.direct, 0.0, 128, 0), nullptr);
}

TEST(MeasureRecognitionTest, AWholeRestGoesToTheMiddleOfAnEmptyBar)
{
    test::CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    CRestChunk* pRest = pMeasure->InsertWholeRest(&f.direct);
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pRest->GetDurationCode(), 2);
    CVerticalEventChunk* pEvent = pRest->GetVerticalEvent();
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(pEvent->GetPosition(), 16384);
    EXPECT_EQ(pEvent->GetVoice(0), pRest);
    EXPECT_EQ(pEvent->CountVoices(false), 1);
}

TEST(MeasureRecognitionTest, CloseEventsMergeByTheirRectanglesUnlessTheSettingIsBelowZero)
{
    // Two rests whose rectangles are nGap apart.
    const auto build = [](test::CMeasureEditFixture& f, int nGap) {
        CMeasure* pMeasure = f.Measure(0);
        CVerticalEventChunk* pLeft = f.AddEvent(pMeasure, 4000);
        f.AddRest(pLeft, 0, 4)->SetRecogRect(TRecogRect(CRect(100, 10, 200, 40), 0));
        CVerticalEventChunk* pRight = f.AddEvent(pMeasure, 9000);
        f.AddRest(pRight, 0, 4)->SetRecogRect(TRecogRect(CRect(200 + nGap, 10, 300, 40), 0));
        CLyric syllable;
        syllable.Set(0, ' ', "la");
        pLeft->SetLyric(syllable, 0);
        syllable.Set(0, '-', "ter");
        pRight->SetLyric(syllable, 0);
        return pMeasure;
    };
    for (int nGap : { 0, 1 }) {
        SCOPED_TRACE(nGap);
        test::CMeasureEditFixture f;
        CMeasure* pMeasure = build(f, nGap);
        pMeasure->MergeCloseEvents(0, &f.direct);
        std::vector<CVerticalEventChunk*> events;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                events.push_back(pEvent);
        }
        ASSERT_EQ(events.size(), nGap == 0 ? 1u : 2u);
        if (nGap == 0) {
            EXPECT_EQ(events[0]->CountVoices(false), 2);
            EXPECT_EQ(events[0]->GetLyric(0).GetText(), CString("later"));
        }
    }

    // Finishing measures with the setting below 0 merges nothing.
    test::CMeasureEditFixture f;
    CMeasure* pMeasure = build(f, 0);
    CMergeSetting never(-1);
    pMeasure->FinishRecognition(&f.direct);
    int nEvents = 0;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks())
        nEvents += pChunk->GetTag() == CVerticalEventChunk::TAG ? 1 : 0;
    EXPECT_EQ(nEvents, 2);
}

TEST(MeasureRecognitionTest, SyllablesOnlyInVerseTwoMoveToVerseZero)
{
    test::CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(0);
    const char* texts[] = { "Ky", "ri", "e" };
    std::vector<CVerticalEventChunk*> events;
    for (int i = 0; i < 3; ++i) {
        events.push_back(f.AddEvent(pMeasure, 2000 + 8000 * i));
        f.AddRest(events.back(), 0, 4);
        CLyric syllable;
        syllable.Set(2, '-', texts[i]);
        events.back()->SetLyric(syllable, 2);
    }
    pMeasure->CompactLyrics();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(events[std::size_t(i)]->GetLyrics().size(), 1u);
        EXPECT_EQ(events[std::size_t(i)]->GetLyric(0).GetText(), CString(texts[i]));
        EXPECT_EQ(events[std::size_t(i)]->GetLyric(0).GetLine(), 0);
    }
}

TEST(MeasureRecognitionTest, TablatureNotesShareAStemLikeNotes)
{
    test::CMeasureEditFixture f;
    f.Staff()->ConvertToTablature(nullptr, 6, nullptr, false);
    ASSERT_TRUE(f.Staff()->IsTablature());
    CMeasure* pMeasure = f.Measure(0);
    CTabulatureNoteChunk* pFirst = pMeasure->InsertTablatureNote(&f.direct, 52, 0.25, 192, 0);
    ASSERT_NE(pFirst, nullptr);
    CTabulatureNoteChunk* pSecond = pMeasure->InsertTablatureNote(&f.direct, 59, 0.25, 192, 0);
    ASSERT_NE(pSecond, nullptr);
    CTabulatureStemChunk* pStem = pFirst->GetStem();
    ASSERT_NE(pStem, nullptr);
    EXPECT_EQ(pSecond->GetStem(), pStem);
    EXPECT_EQ(pStem->GetDurationCode(), 4);
    EXPECT_EQ(pStem->GetDots(), 1);
    EXPECT_EQ(pStem->GetVoice(), 0);
    EXPECT_EQ(pStem->GetVerticalEvent()->GetPosition(), 8192);
    EXPECT_EQ(pFirst->GetMidiPitch(), 52);
    EXPECT_EQ(pSecond->GetMidiPitch(), 59);
    // Each note of the chord on a string of its own, up to one per string.
    EXPECT_NE(pFirst->GetString(), pSecond->GetString());
    for (int nPitch : { 64, 67, 71, 76 })
        ASSERT_NE(pMeasure->InsertTablatureNote(&f.direct, nPitch, 0.25, 192, 0), nullptr) << nPitch;
    EXPECT_EQ(pMeasure->InsertTablatureNote(&f.direct, 80, 0.25, 192, 0), nullptr) << "a seventh note";
    ASSERT_EQ(pStem->GetNotes().size(), 6u);
    std::set<int> strings;
    for (const CTabulatureNoteChunk* pNote : pStem->GetNotes())
        strings.insert(pNote->GetString());
    EXPECT_EQ(strings.size(), 6u);
    EXPECT_EQ(pFirst->GetMidiPitch(), 52);
    // Another duration in the same voice at that time, or an ordinary stem in the slot, refuses.
    EXPECT_EQ(pMeasure->InsertTablatureNote(&f.direct, 55, 0.25, 128, 0), nullptr);
    EXPECT_EQ(pMeasure->InsertNote(&f.direct, 55, 0.25, 192, 0), nullptr);
    ASSERT_NE(pMeasure->InsertNote(&f.direct, 55, 0.75, 128, 0), nullptr);
    EXPECT_EQ(pMeasure->InsertTablatureNote(&f.direct, 55, 0.75, 128, 0), nullptr);
}

// A note head whose page-image rectangle is centred on (x, y).
void RecognitionTestPlaceHead(CNoteChunk* pNote, int x, int y)
{
    pNote->SetRecogRect(TRecogRect(CRect(x - 5, y - 5, x + 5, y + 5), 0));
}

CRect RecognitionTestSymbol(int x, int y)
{
    return CRect(x - 2, y - 2, x + 2, y + 2);
}

TEST(MeasureRecognitionTest, SymbolsFindTheirNearestNoteHead)
{
    // Bar 1 holds a chord of two heads at (500, 100) and (500, 120); bars 0 and 2 one head each, at
    // (100, 100) and (900, 100).
    test::CMeasureEditFixture f;
    CNoteChunk* pTop = f.Measure(1)->InsertNote(&f.direct, 72, 0.0, 128, 0);
    CNoteChunk* pLow = f.Measure(1)->InsertNote(&f.direct, 67, 0.0, 128, 0);
    CNoteChunk* pBefore = f.Measure(0)->InsertNote(&f.direct, 60, 0.0, 128, 0);
    CNoteChunk* pAfter = f.Measure(2)->InsertNote(&f.direct, 60, 0.0, 128, 0);
    ASSERT_TRUE(pTop && pLow && pBefore && pAfter);
    ASSERT_EQ(pTop->GetStem(), pLow->GetStem());
    RecognitionTestPlaceHead(pTop, 500, 100);
    RecognitionTestPlaceHead(pLow, 500, 120);
    RecognitionTestPlaceHead(pBefore, 100, 100);
    RecognitionTestPlaceHead(pAfter, 900, 100);

    struct
    {
        const char* what;
        CRect symbol;
        int nMode;
        bool bNeighbours;
        std::vector<CRect> competitors;
        CNoteChunk* pExpected;
        std::int64_t nDistance;
    } const cases[] = {
        { "nearest head of the bar", RecognitionTestSymbol(500, 96), 0, false, {}, pTop, 16 },
        { "a nearer head in the next bar", RecognitionTestSymbol(880, 100), 0, true, {}, pAfter, 400 },
        { "next bar unsearched", RecognitionTestSymbol(880, 100), 0, false, {}, pTop, 380 * 380 },
        { "the bar itself only when strictly nearer", RecognitionTestSymbol(300, 100), 0, true, {}, pBefore,
            200 * 200 },
        { "the bar itself nearer", RecognitionTestSymbol(301, 100), 0, true, {}, pTop, 199 * 199 },
        // Both symbols land on the top head: the pair (low, top) sums 484 + 16, (top, low) 4 + 576.
        { "one rival", RecognitionTestSymbol(500, 98), 0, false, { RecognitionTestSymbol(500, 96) }, pLow,
            484 },
        { "one rival, the rival fits only above", RecognitionTestSymbol(500, 98), CNoteChunk::MATCH_BELOW,
            false, { RecognitionTestSymbol(500, 96) }, pTop, 4 },
        { "two rivals", RecognitionTestSymbol(500, 98), 0, false,
            { RecognitionTestSymbol(500, 96), RecognitionTestSymbol(501, 97) }, pTop, 4 },
        { "a rival nearer another head", RecognitionTestSymbol(500, 98), 0, false,
            { RecognitionTestSymbol(500, 125) }, pTop, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t nDistance = -1;
        EXPECT_EQ(f.Measure(1)->FindNearestNote(c.symbol, c.nMode, c.bNeighbours, &nDistance,
                      c.competitors.empty() ? nullptr : &c.competitors),
            c.pExpected);
        EXPECT_EQ(nDistance, c.nDistance);
    }

    // A bar without placed heads answers nothing at the largest distance.
    std::int64_t nDistance = 0;
    EXPECT_EQ(
        f.Measure(5)->FindNearestNote(RecognitionTestSymbol(500, 96), 0, true, &nDistance, nullptr), nullptr);
    EXPECT_EQ(nDistance, INT32_MAX);
}

TEST(MeasureRecognitionTest, SymbolSidesDecideWhetherAHeadMatches)
{
    test::CMeasureEditFixture f;
    CNoteChunk* pNote = f.Measure(0)->InsertNote(&f.direct, 60, 0.0, 128, 0);
    ASSERT_NE(pNote, nullptr);
    std::int64_t nDistance = -1;
    EXPECT_FALSE(pNote->MatchSymbol(RecognitionTestSymbol(0, 0), 0, &nDistance)) << "no page rectangle";
    RecognitionTestPlaceHead(pNote, 100, 100);
    struct
    {
        int y;
        int nMode;
        bool bMatch;
    } const cases[] = {
        { 90, CNoteChunk::MATCH_ANY, true },
        { 90, CNoteChunk::MATCH_ABOVE, true },
        { 90, CNoteChunk::MATCH_BELOW, false },
        { 110, CNoteChunk::MATCH_ABOVE, false },
        { 110, CNoteChunk::MATCH_BELOW, true },
        { 100, CNoteChunk::MATCH_ABOVE, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " mode " << c.nMode);
        nDistance = -1;
        EXPECT_EQ(pNote->MatchSymbol(RecognitionTestSymbol(103, c.y), c.nMode, &nDistance), c.bMatch);
        if (c.bMatch) {
            EXPECT_EQ(nDistance, 9 + (c.y - 100) * (c.y - 100));
        }
    }
}

TEST(MeasureRecognitionTest, ARebuiltBarTakesTheBeamsOfTheBarItReplaces)
{
    // Bar 0 beams eight eighths in voice 0; bar 1 holds, in eighths, e e q e e e e in voice 0 (the
    // sixth already beamed with the seventh) and two eighths in voice 1.
    test::CMeasureEditFixture f;
    CBeamChunkData* pSourceBeam = CBeamChunkData::Create(&f.direct, f.Staff());
    ASSERT_NE(pSourceBeam, nullptr);
    for (int e = 0; e < 8; ++e) {
        CNoteChunk* pNote = f.Measure(0)->InsertNote(&f.direct, 60 + e, e / 8.0, 64, 0);
        ASSERT_NE(pNote, nullptr);
        pSourceBeam->Associate(&f.direct, pNote->GetStem());
    }
    struct
    {
        int nEighth;
        DWORD mask;
        int nVoice;
    } const notes[] = { { 0, 64, 0 }, { 1, 64, 0 }, { 2, 128, 0 }, { 4, 64, 0 }, { 5, 64, 0 }, { 6, 64, 0 },
        { 7, 64, 0 }, { 0, 64, 1 }, { 1, 64, 1 } };
    std::vector<CStemChunk*> stems;
    for (const auto& n : notes) {
        CNoteChunk* pNote = f.Measure(1)->InsertNote(&f.direct, 62, n.nEighth / 8.0, n.mask, n.nVoice);
        ASSERT_NE(pNote, nullptr);
        stems.push_back(pNote->GetStem());
    }
    CBeamChunkData* pOwnBeam = CBeamChunkData::Create(&f.direct, f.Staff());
    pOwnBeam->Associate(&f.direct, stems[5]);
    pOwnBeam->Associate(&f.direct, stems[6]);

    f.Measure(1)->CopyBeamsFrom(&f.direct, f.Measure(0));

    const CBeamChunkData* pFirst = stems[0]->GetBeamData();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetStems(), std::vector<CDurationChunk*>({ stems[0], stems[1] }));
    EXPECT_FALSE(stems[2]->IsBeamed()) << "a quarter ends the run";
    const CBeamChunkData* pSecond = stems[3]->GetBeamData();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetStems(), std::vector<CDurationChunk*>({ stems[3], stems[4] }));
    EXPECT_EQ(stems[5]->GetBeamData(), pOwnBeam);
    EXPECT_EQ(stems[6]->GetBeamData(), pOwnBeam);
    EXPECT_FALSE(stems[7]->IsBeamed()) << "voice 1 of the source had no beam";
    EXPECT_FALSE(stems[8]->IsBeamed());
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// One chord or rest of a recognised bar for the rhythm check: its duration code and dots, a
// rest or a stem, the beam group it belongs to (0: none) and whether the stem holds two heads.
struct TRhythmItem
{
    int nCode;
    int nDots;
    bool bRest;
    int nBeam;
    bool bChord = false;
};

struct TRhythmCase
{
    const char* name;
    int nBar;
    std::vector<TRhythmItem> read;
    bool bChanged;
    std::vector<std::pair<int, int>> expected; // code and dots of each item afterwards
    std::vector<int> tuplets = {}; // the tuplet count each item then plays in (0: none); none when empty
    // The bar holding a whole note, which fits the meter (-1: none, the meter is then in doubt).
    int nFittingBar = -2; // the next bar (the one before for the last)
    int nHint = 0; // a tuplet number read over beam group 1 but not made
    bool bFitsAsRead = false;
    bool bMisfitsAfter = false; // changed, but still misfitting its meter
};

TEST(MeasureRecognitionTest, TheRhythmCheckKeepsTheOneCheapestReadingThatFillsTheBar)
{
    const TRhythmCase cases[] = {
        { "a missed triplet number", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } }, { 0, 0, 3, 3, 3 } },
        { "two groups of triplets", 1,
            { { 3, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 2 }, { 5, 0, false, 2 }, { 5, 0, false, 2 } },
            true, { { 3, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } },
            { 0, 3, 3, 3, 3, 3, 3 } },
        // Each group of quintuplets ends a few ticks early: the bar still counts as filled.
        { "two groups of quintuplets", 1,
            { { 3, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 2 }, { 6, 0, false, 2 },
                { 6, 0, false, 2 }, { 6, 0, false, 2 }, { 6, 0, false, 2 } },
            true,
            { { 3, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 },
                { 6, 0 }, { 6, 0 } },
            { 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 } },
        { "a missed sextuplet number", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 } },
            { 0, 0, 6, 6, 6, 6, 6, 6 } },
        { "a missed triplet of a quarter and an eighth", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 0 }, { 4, 0, false, 0 } }, true,
            { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 4, 0 } }, { 0, 3, 3, 0 } },
        { "two missed triplets of a quarter and an eighth", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 0 }, { 4, 0, false, 0 },
                { 5, 0, false, 0 } },
            true, { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 4, 0 }, { 5, 0 } }, { 0, 3, 3, 3, 3 } },
        // Either pair may be the triplet.
        { "a quarter and an eighth twice, one of them a triplet", 1,
            { { 4, 0, false, 0 }, { 5, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 0 },
                { 4, 0, false, 0 }, { 5, 0, false, 0 } },
            false, { { 4, 0 }, { 5, 0 }, { 4, 0 }, { 5, 0 }, { 4, 0 }, { 5, 0 } } },
        // The triplet outweighs the eighth read again as a sixteenth.
        { "a missed triplet of three sixteenths leading a group with an eighth", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 5, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 5, 0 } }, { 0, 0, 3, 3, 3, 0 } },
        { "a missed quintuplet ending a group after an eighth", 1,
            { { 3, 0, false, 0 }, { 5, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 5, 0, false, 0 } },
            true, { { 3, 0 }, { 5, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 5, 0 } },
            { 0, 0, 5, 5, 5, 5, 5, 0 } },
        // Found by its values and by the number read over it, the sextuplet is one reading.
        { "a sextuplet number not made beside a missed triplet of a quarter and an eighth", 1,
            { { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 4, 0, false, 0 }, { 5, 0, false, 0 },
                { 3, 0, false, 0 } },
            true,
            { { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 4, 0 }, { 5, 0 }, { 3, 0 } },
            { 6, 6, 6, 6, 6, 6, 3, 3, 0 }, -2, 6 },
        // Neither the triplet nor a flag alone fills the bar: joined, they do (the last note's
        // flag count read again, a sixteenth, once the triplet is in).
        { "a missed triplet number beside a flag too many", 1,
            { { 3, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, true, 0 }, { 6, 0, false, 0 }, { 7, 0, false, 0 } },
            true, { { 3, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 6, 0 }, { 6, 0 } },
            { 0, 3, 3, 3, 0, 0, 0 } },
        // No joined step takes the dot; the pair of a lost number and a lost dot fills the bar.
        { "a missed triplet number beside a lost dot", 1,
            { { 3, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 2 }, { 6, 0, false, 2 } },
            true, { { 3, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 1 }, { 6, 0 } }, { 0, 3, 3, 3, 0, 0 } },
        // Its sixteenth leads thirty-seconds; the figure after it is drawn as read.
        { "a missed triplet number beside a beam too few at a group's end", 1,
            { { 3, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 6, 0, false, 2 }, { 7, 0, false, 2 }, { 7, 0, false, 2 }, { 7, 0, false, 2 },
                { 7, 0, false, 2 }, { 6, 0, false, 3 }, { 7, 0, false, 3 } },
            true,
            { { 3, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 },
                { 6, 0 }, { 7, 0 } },
            { 0, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0 } },
        // A beam too many there would tie with a dot lost on any eighth after it.
        { "a missed triplet number beside a beam too many at a group's end", 1,
            { { 4, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 6, 0, false, 2 }, { 5, 0, false, 2 }, { 5, 0, false, 2 }, { 5, 0, false, 2 } },
            false, { { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 6, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } } },
        // A stray dot beside a missed triplet is dropped from a single head, never from a chord,
        // whose heads show it together.
        { "a missed triplet number beside a stray dot", 1,
            { { 3, 1, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 2 }, { 5, 0, false, 2 } },
            true, { { 3, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } }, { 0, 3, 3, 3, 0, 0 } },
        { "a missed triplet number beside a dotted chord", 1,
            { { 3, 1, false, 0, true }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 2 }, { 5, 0, false, 2 } },
            false, { { 3, 1 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } } },
        // A lost eighth rest would fill it too, but a dot is the likelier loss.
        { "a lost dot", 1, { { 4, 0, false, 0 }, { 5, 0, false, 0 }, { 3, 0, false, 0 } }, true,
            { { 4, 1 }, { 5, 0 }, { 3, 0 } } },
        { "a stray dot on a single head overfilling its bar", 1,
            { { 3, 1, false, 0 }, { 4, 0, false, 0 }, { 4, 0, false, 0 } }, true,
            { { 3, 0 }, { 4, 0 }, { 4, 0 } } },
        // The chord's heads show the dot together: the bar is overfull for another reason (a note
        // of another voice read in line with them), and keeps its mark.
        { "a dotted chord overfilling its bar", 1,
            { { 3, 1, false, 0, true }, { 4, 0, false, 0 }, { 4, 0, false, 0 } }, false,
            { { 3, 1 }, { 4, 0 }, { 4, 0 } } },
        // A half rest left alone in its bar stays: a bar left short has more often lost a note than
        // read a half rest for a whole.
        { "a half rest alone in its bar", 1, { { 3, 0, true, 0 } }, false, { { 3, 0 } } },
        { "a flag too few", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, true, 0 }, { 6, 0, false, 0 },
                { 5, 0, false, 0 } },
            true, { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 6, 0 } } },
        // A dot on the eighth or one flag less on the sixteenth: either fills the bar.
        { "two readings of equal cost", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 0 }, { 6, 0, false, 0 } }, false,
            { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 } } },
        // A beam group re-counted would fill it, but a beam count is not guessed from a sum.
        { "a beam group one beam short", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 1 }, { 5, 0, false, 1 } },
            false, { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } } },
        { "no reading fits", 1, { { 3, 0, false, 0 }, { 3, 0, false, 0 }, { 3, 0, false, 0 } }, false,
            { { 3, 0 }, { 3, 0 }, { 3, 0 } } },
        { "no bar bears the meter out", 1, { { 3, 1, false, 0 }, { 4, 0, false, 0 }, { 4, 0, false, 0 } },
            false, { { 3, 1 }, { 4, 0 }, { 4, 0 } }, {}, -1 },
        { "a bar further on bears the meter out", 1,
            { { 3, 1, false, 0 }, { 4, 0, false, 0 }, { 4, 0, false, 0 } }, true,
            { { 3, 0 }, { 4, 0 }, { 4, 0 } }, {}, 5 },
        { "a stem one beam short inside its group", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 5, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 } } },
        { "a stem one beam over inside its group", 1,
            { { 4, 0, false, 0 }, { 5, 0, false, 1 }, { 6, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 1 }, { 4, 0, false, 0 } },
            true, { { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 4, 0 } } },
        { "two stems a beam short inside their group", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 1 }, { 6, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 } } },
        { "the last two stems of a group a beam short", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 5, 0, false, 1 }, { 5, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 } } },
        { "a stem two beams short inside its group", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 7, 0, false, 1 }, { 5, 0, false, 1 },
                { 7, 0, false, 1 }, { 7, 0, false, 1 }, { 7, 0, false, 1 }, { 7, 0, false, 1 },
                { 7, 0, false, 1 }, { 7, 0, false, 1 } },
            true,
            { { 3, 0 }, { 4, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 },
                { 7, 0 } } },
        // Short by an eighth: two beams over at a group's end are no likelier than a lost eighth rest.
        { "two stems a beam over leading their group", 1,
            { { 3, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 1 } },
            false, { { 3, 0 }, { 6, 0 }, { 6, 0 }, { 5, 0 }, { 5, 0 } } },
        // Short by five sixteenths, no one rest's value.
        { "five stems a beam over leading their group", 1,
            { { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 5, 0, false, 1 } },
            true, { { 4, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } } },
        // Four thirty-seconds leading two eighths are a figure as drawn: a bar left short by them
        // has lost a rest, not two beams at each of four stems.
        { "thirty-seconds leading eighths in a short bar", 1,
            { { 4, 0, false, 0 }, { 7, 0, false, 1 }, { 7, 0, false, 1 }, { 7, 0, false, 1 },
                { 7, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 } },
            false, { { 4, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { 5, 0 }, { 5, 0 } } },
        // Short bars at the ends of the part may be a pickup or a final bar.
        { "a pickup", 0, { { 4, 0, false, 0 }, { 5, 0, false, 0 } }, false, { { 4, 0 }, { 5, 0 } } },
        { "a final bar", 9, { { 3, 0, false, 0 }, { 5, 0, false, 0 } }, false, { { 3, 0 }, { 5, 0 } } },
        // The number read over the group outweighs the eighth read again as a sixteenth.
        { "a quintuplet number not made, which the bar needs", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 5, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 } },
            true, { { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 } }, { 0, 0, 5, 5, 5, 5 }, -2,
            5 },
        { "a quintuplet number not made, where no bar bears the meter out", 1,
            { { 3, 0, false, 0 }, { 5, 0, false, 1 }, { 5, 0, false, 1 }, { 5, 0, false, 1 },
                { 5, 0, false, 1 }, { 5, 0, false, 1 } },
            true, { { 3, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 }, { 5, 0 } }, { 0, 5, 5, 5, 5, 5 }, -1,
            5 },
        { "a quintuplet number not made, over a bar that fits without it", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 } },
            false, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 } }, {}, -2, 5, true },
        // Overfull by a quarter for another reason: the printed number still places its members,
        // and the bar keeps its mark.
        { "a quintuplet number not made, in a bar no reading fits", 1,
            { { 3, 0, false, 0 }, { 4, 0, false, 0 }, { 6, 0, false, 1 }, { 6, 0, false, 1 },
                { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 6, 0, false, 1 }, { 4, 0, false, 0 } },
            true, { { 3, 0 }, { 4, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 6, 0 }, { 4, 0 } },
            { 0, 0, 5, 5, 5, 5, 5, 0 }, -2, 5, false, true },
    };
    for (const TRhythmCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(c.nBar);
        if (c.nFittingBar != -1) {
            CMeasure* pNeighbour = f.Measure(c.nFittingBar >= 0 ? c.nFittingBar
                    : c.nBar == 9                               ? 8
                                                                : c.nBar + 1);
            ASSERT_NE(f.AddStem(f.AddEvent(pNeighbour, 1000), 0, 2, { 0x88000 }), nullptr);
            pNeighbour->RecalcTimes();
            ASSERT_FALSE(pNeighbour->HasTimingError());
        }
        std::vector<CDurationChunk*> chunks;
        std::map<int, CBeamChunkData*> beams;
        for (std::size_t i = 0; i < c.read.size(); ++i) {
            const TRhythmItem& item = c.read[i];
            CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, int(1000 + 3000 * i));
            CDurationChunk* pChunk = item.bRest
                ? static_cast<CDurationChunk*>(f.AddRest(pEvent, 0, item.nCode))
                : item.bChord ? f.AddStem(pEvent, 0, item.nCode, { 0x88000, 0x88004 })
                              : f.AddStem(pEvent, 0, item.nCode, { 0x88000 });
            ASSERT_NE(pChunk, nullptr);
            pChunk->SetParam(CDurationChunk::PARAM_DOTS, item.nDots);
            if (item.nBeam) {
                CBeamChunkData*& pBeam = beams[item.nBeam];
                if (!pBeam)
                    pBeam = CBeamChunkData::Create(&f.direct, f.Staff());
                pBeam->Associate(&f.direct, pChunk->AsStem());
            }
            chunks.push_back(pChunk);
        }
        if (c.nHint)
            beams.at(1)->SetTupletHint(c.nHint);
        pMeasure->RecalcTimes();
        ASSERT_NE(pMeasure->HasTimingError() || c.nBar == 0 || c.nBar == 9, c.bFitsAsRead);
        EXPECT_EQ(pMeasure->FitRecognisedRhythm(&f.direct), c.bChanged);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i]->GetDurationCode(), c.expected[i].first) << i;
            EXPECT_EQ(chunks[i]->GetDots(), c.expected[i].second) << i;
            const int nTuplet = c.tuplets.empty() ? 0 : c.tuplets[i];
            ASSERT_EQ(chunks[i]->GetTuplets().size(), nTuplet ? 1U : 0U) << i;
            if (nTuplet) {
                EXPECT_EQ(chunks[i]->GetTuplets().front()->GetActualCount(), nTuplet) << i;
            }
        }
        if (c.nBar != 0 && c.nBar != 9) {
            EXPECT_EQ(pMeasure->HasTimingError(), (!c.bChanged && !c.bFitsAsRead) || c.bMisfitsAfter);
        }
    }
}

// The block of a half rest, drawn off its line beside another voice's note, read hanging like a
// whole rest's: the voice overfills the bar until the rest is read as a half.
TEST(MeasureRecognitionTest, AWholeRestOverfillingItsVoiceIsReadAsAHalfRest)
{
    test::CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    CMeasure* pNeighbour = f.Measure(2);
    ASSERT_NE(f.AddStem(f.AddEvent(pNeighbour, 1000), 0, 2, { 0x88000 }), nullptr);
    pNeighbour->RecalcTimes();
    CVerticalEventChunk* pFirst = f.AddEvent(pMeasure, 1000);
    CVerticalEventChunk* pSecond = f.AddEvent(pMeasure, 4000);
    CVerticalEventChunk* pThird = f.AddEvent(pMeasure, 7000);
    ASSERT_NE(f.AddStem(pFirst, 0, 4, { 0x88000 }), nullptr);
    ASSERT_NE(f.AddStem(pSecond, 0, 4, { 0x88000 }), nullptr);
    CDurationChunk* pRest = f.AddRest(pThird, 0, 2);
    ASSERT_NE(pRest, nullptr);
    ASSERT_NE(f.AddStem(pFirst, 1, 3, { 0x84000 }), nullptr);
    ASSERT_NE(f.AddStem(pThird, 1, 3, { 0x84000 }), nullptr);
    pMeasure->RecalcTimes();
    ASSERT_TRUE(pMeasure->HasTimingError());
    EXPECT_TRUE(pMeasure->FitRecognisedRhythm(&f.direct));
    EXPECT_EQ(pRest->GetDurationCode(), 3);
    EXPECT_FALSE(pMeasure->HasTimingError());
}

// Where no other bar bears the meter out, a voice of the bar that runs unbroken from its start to
// its end does: the second voice's last note, read a sixteenth, is an eighth. A voice of one whole
// note says nothing of the meter, and then the bar keeps its reading and its mark.
TEST(MeasureRecognitionTest, AVoiceFillingTheBarBearsTheMeterOutForTheOtherVoice)
{
    struct Case
    {
        const char* name;
        std::vector<int> upperCodes; // voice 0, one event each from the bar's start
        bool bChanged;
    } cases[] = {
        { "four quarters", { 4, 4, 4, 4 }, true },
        { "one whole note", { 2 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(1);
        std::vector<CVerticalEventChunk*> events;
        for (std::size_t i = 0; i < 5; ++i)
            events.push_back(
                i < c.upperCodes.size() || i % 2 == 0 ? f.AddEvent(pMeasure, int(1000 + 3000 * i)) : nullptr);
        for (std::size_t i = 0; i < c.upperCodes.size(); ++i)
            ASSERT_NE(f.AddStem(events[i], 0, c.upperCodes[i], { 0x88000 }), nullptr);
        // Voice 1: a half, a dotted quarter on beat three, and the last eighth on its own.
        ASSERT_NE(f.AddStem(events[0], 1, 3, { 0x84000 }), nullptr);
        CDurationChunk* pDotted = f.AddStem(events[2], 1, 4, { 0x84000 });
        ASSERT_NE(pDotted, nullptr);
        pDotted->SetParam(CDurationChunk::PARAM_DOTS, 1);
        CDurationChunk* pLast = f.AddStem(events[4], 1, 6, { 0x84000 });
        ASSERT_NE(pLast, nullptr);
        pMeasure->RecalcTimes();
        ASSERT_TRUE(pMeasure->HasTimingError());
        EXPECT_EQ(pMeasure->FitRecognisedRhythm(&f.direct), c.bChanged);
        EXPECT_EQ(pLast->GetDurationCode(), c.bChanged ? 5 : 6);
        EXPECT_EQ(pDotted->GetDots(), 1);
        EXPECT_EQ(pMeasure->HasTimingError(), !c.bChanged);
    }
}

// Quarters read in line with a whole note of the upper voice, after the lower voice's two quarters,
// continue the lower voice: moved there they fill the bar, and start on beats three and four.
// Three would overfill it anywhere: then they stay, and the mark too. Recorded, the move undoes.
TEST(MeasureRecognitionTest, NotesReadInLineWithALongNoteContinueTheOtherVoice)
{
    struct Case
    {
        const char* name;
        int nContinuing; // quarters after the lower voice's two
        bool bMoved;
    } cases[] = {
        { "two quarters", 2, true },
        { "three quarters", 3, false },
    };
    for (const auto& [c, bRecorded] :
        { std::pair { cases[0], false }, std::pair { cases[1], false }, std::pair { cases[0], true } }) {
        SCOPED_TRACE(std::string(c.name) + (bRecorded ? ", recorded" : ""));
        test::CMeasureEditFixture f;
        // The next bar bears the meter out.
        ASSERT_NE(f.AddStem(f.AddEvent(f.Measure(2), 1000), 0, 2, { 0x88000 }), nullptr);
        f.Measure(2)->RecalcTimes();
        ASSERT_FALSE(f.Measure(2)->HasTimingError());
        CMeasure* pMeasure = f.Measure(1);
        CVerticalEventChunk* pFirst = f.AddEvent(pMeasure, 1000);
        ASSERT_NE(f.AddStem(pFirst, 0, 2, { 0x8C000 }), nullptr);
        ASSERT_NE(f.AddStem(pFirst, 1, 4, { 0x84000 }), nullptr);
        ASSERT_NE(f.AddStem(f.AddEvent(pMeasure, 4000), 1, 4, { 0x84000 }), nullptr);
        std::vector<CDurationChunk*> continuing;
        for (int i = 0; i < c.nContinuing; ++i) {
            continuing.push_back(f.AddStem(f.AddEvent(pMeasure, 7000 + 3000 * i), 0, 4, { 0x84000 }));
            ASSERT_NE(continuing.back(), nullptr);
        }
        pMeasure->RecalcTimes();
        ASSERT_TRUE(pMeasure->HasTimingError());
        if (bRecorded)
            ASSERT_TRUE(
                f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pMeasure->FitRecognisedRhythm(&t)); }));
        else
            EXPECT_EQ(pMeasure->FitRecognisedRhythm(&f.direct), c.bMoved);
        EXPECT_EQ(pMeasure->HasTimingError(), !c.bMoved);
        const int quarter = CTimeSignatureChunk::WHOLE_NOTE / 4;
        for (std::size_t i = 0; i < continuing.size(); ++i) {
            EXPECT_EQ(continuing[i]->GetVoice(), c.bMoved ? 1 : 0) << i;
            EXPECT_EQ(continuing[i]->GetDurationCode(), 4) << i;
            if (c.bMoved) {
                EXPECT_EQ(continuing[i]->GetVerticalEvent()->GetStartTime(), int(i + 2) * quarter) << i;
            }
        }
        if (bRecorded) {
            ASSERT_TRUE(f.stack.Undo());
            for (const CDurationChunk* pChunk : continuing)
                EXPECT_EQ(pChunk->GetVoice(), 0);
            EXPECT_TRUE(pMeasure->HasTimingError());
        }
    }
}

// Six bars of the part misfit the meter and one fits it. A time signature the page writes is borne
// out by that one bar, and the bar whose quarter lost its dot gets it back; one the recognition
// inferred, hidden, could have come from misfitting bars, and nothing changes.
TEST(MeasureRecognitionTest, AWrittenSignatureIsBorneOutByOneFittingBarOfThePart)
{
    for (const bool bHidden : { false, true }) {
        SCOPED_TRACE(bHidden ? "hidden" : "written");
        test::CMeasureEditFixture f;
        f.Manager().GetFirstSystem()->GetTimeSignature()->SetHidden(bHidden);
        ASSERT_NE(f.AddStem(f.AddEvent(f.Measure(5), 1000), 0, 2, { 0x88000 }), nullptr);
        f.Measure(5)->RecalcTimes();
        ASSERT_FALSE(f.Measure(5)->HasTimingError());
        for (const int nBar : { 2, 3, 4, 6, 7, 8 }) {
            for (int i = 0; i < 3; ++i)
                ASSERT_NE(
                    f.AddStem(f.AddEvent(f.Measure(nBar), 1000 + 3000 * i), 0, 3, { 0x88000 }), nullptr);
            f.Measure(nBar)->RecalcTimes();
            ASSERT_TRUE(f.Measure(nBar)->HasTimingError());
        }
        CMeasure* pMeasure = f.Measure(1);
        std::vector<CDurationChunk*> read;
        for (const int nCode : { 4, 5, 3 }) {
            read.push_back(
                f.AddStem(f.AddEvent(pMeasure, 1000 + 3000 * int(read.size())), 0, nCode, { 0x88000 }));
            ASSERT_NE(read.back(), nullptr);
        }
        pMeasure->RecalcTimes();
        ASSERT_TRUE(pMeasure->HasTimingError());
        EXPECT_EQ(pMeasure->FitRecognisedRhythm(&f.direct), !bHidden);
        EXPECT_EQ(read[0]->GetDots(), bHidden ? 0 : 1);
        EXPECT_EQ(pMeasure->HasTimingError(), bHidden);
    }
}

// After the lower voice's two quarters, a triplet whose number was missed and a quarter read in line
// with the upper voice's whole note: neither the triplet nor a move fills the bar alone, the two
// together do. With a quarter more no joined reading fits, and nothing changes.
TEST(MeasureRecognitionTest, AMissedTripletAndNotesOfTheOtherVoiceAreReadTogether)
{
    struct Case
    {
        const char* name;
        int nQuarters; // after the triplet
        bool bChanged;
    } cases[] = {
        { "one quarter", 1, true },
        { "two quarters", 2, false },
    };
    for (const auto& [c, bRecorded] :
        { std::pair { cases[0], false }, std::pair { cases[1], false }, std::pair { cases[0], true } }) {
        SCOPED_TRACE(std::string(c.name) + (bRecorded ? ", recorded" : ""));
        test::CMeasureEditFixture f;
        ASSERT_NE(f.AddStem(f.AddEvent(f.Measure(2), 1000), 0, 2, { 0x88000 }), nullptr);
        f.Measure(2)->RecalcTimes();
        CMeasure* pMeasure = f.Measure(1);
        CVerticalEventChunk* pFirst = f.AddEvent(pMeasure, 1000);
        ASSERT_NE(f.AddStem(pFirst, 0, 2, { 0x8C000 }), nullptr);
        ASSERT_NE(f.AddStem(pFirst, 1, 4, { 0x84000 }), nullptr);
        ASSERT_NE(f.AddStem(f.AddEvent(pMeasure, 4000), 1, 4, { 0x84000 }), nullptr);
        std::vector<CDurationChunk*> read;
        CBeamChunkData* pBeam = CBeamChunkData::Create(&f.direct, f.Staff());
        for (int i = 0; i < 3 + c.nQuarters; ++i) {
            read.push_back(f.AddStem(f.AddEvent(pMeasure, 7000 + 3000 * i), 0, i < 3 ? 5 : 4, { 0x84000 }));
            ASSERT_NE(read.back(), nullptr);
            if (i < 3)
                pBeam->Associate(&f.direct, read.back()->AsStem());
        }
        pMeasure->RecalcTimes();
        ASSERT_TRUE(pMeasure->HasTimingError());
        if (bRecorded)
            ASSERT_TRUE(
                f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pMeasure->FitRecognisedRhythm(&t)); }));
        else
            EXPECT_EQ(pMeasure->FitRecognisedRhythm(&f.direct), c.bChanged);
        EXPECT_EQ(pMeasure->HasTimingError(), !c.bChanged);
        const int quarter = CTimeSignatureChunk::WHOLE_NOTE / 4;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i]->GetVoice(), c.bChanged ? 1 : 0) << i;
            EXPECT_EQ(read[i]->GetDurationCode(), i < 3 ? 5 : 4) << i;
            EXPECT_EQ(read[i]->GetTuplets().size(), c.bChanged && i < 3 ? 1U : 0U) << i;
        }
        if (c.bChanged) {
            EXPECT_EQ(read.back()->GetVerticalEvent()->GetStartTime(), 3 * quarter);
        }
        if (bRecorded) {
            ASSERT_TRUE(f.stack.Undo());
            for (const CDurationChunk* pChunk : read) {
                EXPECT_EQ(pChunk->GetVoice(), 0);
                EXPECT_TRUE(pChunk->GetTuplets().empty());
            }
            EXPECT_TRUE(pMeasure->HasTimingError());
        }
    }
}

// A whole rest read in line with the notes of its voice is another voice's rest for the bar: in a
// slot of its own (kept there) it fills its voice, whatever the meter, and the notes after it start
// where they belong. When the notes overfill the bar without it, nothing changes. Recorded, the move
// undoes.
TEST(MeasureRecognitionTest, AWholeRestAmongTheNotesOfItsVoiceTakesAVoiceOfItsOwn)
{
    struct Case
    {
        const char* name;
        int nBeats; // quarters of the meter
        std::vector<int> codes; // voice 0 in order, 2 the whole rest
        bool bMoved;
    } cases[] = {
        { "in 4/4", 4, { 4, 4, 2, 4, 4 }, true },
        { "in 3/4", 3, { 4, 2, 4, 4 }, true },
        { "one quarter too many besides", 4, { 4, 4, 2, 4, 4, 4 }, false },
    };
    for (const auto& [c, bRecorded] : { std::pair { cases[0], false }, std::pair { cases[1], false },
             std::pair { cases[2], false }, std::pair { cases[0], true } }) {
        SCOPED_TRACE(std::string(c.name) + (bRecorded ? ", recorded" : ""));
        test::CMeasureEditFixture f;
        f.Manager().GetFirstSystem()->GetTimeSignature()->SetFraction(c.nBeats, 4);
        // The next bar bears the meter out.
        CDurationChunk* pFitting = f.AddStem(f.AddEvent(f.Measure(2), 1000), 0, 3, { 0x88000 });
        ASSERT_NE(pFitting, nullptr);
        if (c.nBeats == 3)
            pFitting->SetParam(CDurationChunk::PARAM_DOTS, 1);
        else
            pFitting->SetParam(CDurationChunk::PARAM_CODE, 2);
        f.Measure(2)->RecalcTimes();
        ASSERT_FALSE(f.Measure(2)->HasTimingError());
        CMeasure* pMeasure = f.Measure(1);
        CRestChunk* pRest = nullptr;
        std::vector<CDurationChunk*> notes;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, int(1000 + 3000 * i));
            if (c.codes[i] == 2) {
                pRest = f.AddRest(pEvent, 0, 2);
                ASSERT_NE(pRest, nullptr);
            } else {
                notes.push_back(f.AddStem(pEvent, 0, c.codes[i], { 0x88000 }));
                ASSERT_NE(notes.back(), nullptr);
            }
        }
        pMeasure->RecalcTimes();
        ASSERT_TRUE(pMeasure->HasTimingError());
        if (bRecorded)
            ASSERT_TRUE(
                f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pMeasure->FitRecognisedRhythm(&t)); }));
        else
            EXPECT_EQ(pMeasure->FitRecognisedRhythm(&f.direct), c.bMoved);
        EXPECT_EQ(pMeasure->HasTimingError(), !c.bMoved);
        EXPECT_EQ(pRest->GetVoice(), c.bMoved ? 1 : 0);
        EXPECT_EQ(pRest->GetPermanentVoice(), c.bMoved ? 1 : -1);
        if (c.bMoved) {
            const int quarter = CTimeSignatureChunk::WHOLE_NOTE / 4;
            for (std::size_t i = 0; i < notes.size(); ++i)
                EXPECT_EQ(notes[i]->GetVerticalEvent()->GetStartTime(), int(i) * quarter) << i;
        }
        if (bRecorded) {
            ASSERT_TRUE(f.stack.Undo());
            EXPECT_EQ(pRest->GetVoice(), 0);
            EXPECT_EQ(pRest->GetPermanentVoice(), -1);
            EXPECT_TRUE(pMeasure->HasTimingError());
        }
    }
}

// The finishing of recognised staves sets a whole rest read after the bar's start, in line with
// another voice's notes that fill the bar without it, apart: in a slot no event uses, kept there,
// alone in its event, sounding from the bar's start, and the notes after it no longer move a bar
// late, whether the rest stood alone or shared a note's event and whether another voice fits or not.
// A voice left short by a half without it keeps it: that was a half rest read as a whole.
TEST(MeasureRecognitionTest, FinishingRecognisedStavesSetsABarRestInLineWithNotesApart)
{
    struct Case
    {
        const char* name;
        std::vector<int> codes; // voice 0 in order; 2 is the whole rest, 0 a whole rest beside a quarter
        std::vector<int> lower; // voice 1 at the first events
        bool bApart;
        bool bFits; // the bar then fits
    } const cases[] = {
        { "alone in line with the notes", { 4, 4, 2, 4, 4 }, {}, true, true },
        { "sharing a note's event", { 4, 4, 0, 4 }, {}, true, true },
        { "beside a voice left short", { 4, 4, 2, 4, 4 }, { 4, 4 }, true, false },
        // Another misread leaves the voice a quarter short: still no room for a half rest.
        { "its voice a quarter short without it", { 4, 4, 2, 4 }, {}, true, false },
        { "its voice a half short without it", { 4, 2, 4 }, {}, false, false },
        { "the notes overfill the bar without it", { 4, 4, 2, 4, 4, 4 }, {}, false, false },
        { "at the bar's start", { 2, 4, 4, 4, 4 }, {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(1);
        CRestChunk* pRest = nullptr;
        std::vector<CDurationChunk*> notes;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, int(1000 + 3000 * i));
            if (c.codes[i] == 2) {
                pRest = f.AddRest(pEvent, 0, 2);
                ASSERT_NE(pRest, nullptr);
                continue;
            }
            notes.push_back(f.AddStem(pEvent, 0, c.codes[i] == 0 ? 4 : c.codes[i], { 0x88000 }));
            ASSERT_NE(notes.back(), nullptr);
            if (c.codes[i] == 0) {
                pRest = f.AddRest(pEvent, 1, 2);
                ASSERT_NE(pRest, nullptr);
            }
            if (i < c.lower.size())
                ASSERT_NE(f.AddStem(pEvent, 1, c.lower[i], { 0x80000 }), nullptr);
        }
        pMeasure->RecalcTimes();
        const CVerticalEventChunk* pRestEvent = pRest->GetVerticalEvent();
        f.Manager().FinishRecognizedStaves(&f.direct, nullptr);
        const int nFreeSlot = c.lower.empty() ? 1 : 2;
        if (!c.bApart) {
            EXPECT_EQ(pRest->GetVerticalEvent(), pRestEvent);
            EXPECT_EQ(pRest->GetPermanentVoice(), -1);
            continue;
        }
        EXPECT_EQ(pRest->GetVoice(), nFreeSlot);
        EXPECT_EQ(pRest->GetPermanentVoice(), nFreeSlot);
        EXPECT_EQ(pRest->GetVerticalEvent()->CountVoices(false), 1);
        EXPECT_EQ(pRest->GetStartTime(), 0);
        const int quarter = CTimeSignatureChunk::WHOLE_NOTE / 4;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i]->GetVoice(), 0) << i;
            EXPECT_EQ(notes[i]->GetStartTime(), int(i) * quarter) << i;
        }
        if (c.bFits)
            EXPECT_FALSE(pMeasure->HasTimingError());
    }
}

// The recognition's finishing of the staves checks the rhythm of every bar.
TEST(MeasureRecognitionTest, FinishingRecognisedStavesReadsAMissedTripletNumber)
{
    test::CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    ASSERT_NE(f.AddStem(f.AddEvent(f.Measure(2), 1000), 0, 2, { 0x88000 }), nullptr);
    std::vector<CDurationChunk*> eighths;
    CBeamChunkData* pBeam = CBeamChunkData::Create(&f.direct, f.Staff());
    ASSERT_NE(f.AddStem(f.AddEvent(pMeasure, 1000), 0, 3, { 0x88000 }), nullptr);
    ASSERT_NE(f.AddStem(f.AddEvent(pMeasure, 4000), 0, 4, { 0x88000 }), nullptr);
    for (int i = 0; i < 3; ++i) {
        eighths.push_back(f.AddStem(f.AddEvent(pMeasure, 7000 + 3000 * i), 0, 5, { 0x88000 }));
        ASSERT_NE(eighths.back(), nullptr);
        pBeam->Associate(&f.direct, eighths.back()->AsStem());
    }
    f.Manager().FinishRecognizedStaves(&f.direct, nullptr);
    for (const CDurationChunk* pChunk : eighths) {
        ASSERT_EQ(pChunk->GetTuplets().size(), 1U);
        EXPECT_EQ(pChunk->GetTuplets().front()->GetActualCount(), 3);
        EXPECT_EQ(pChunk->GetTuplets().front(), eighths.front()->GetTuplets().front());
    }
    EXPECT_FALSE(pMeasure->HasTimingError());
}

} // namespace
} // namespace qm
