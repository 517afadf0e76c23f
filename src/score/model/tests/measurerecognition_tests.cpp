// Measures filled by recognition and MIDI import: duration masks, notes joining stems, rests,
// merging close events by their page-image rectangles, and compacting lyric verses.
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/lyric.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qm
