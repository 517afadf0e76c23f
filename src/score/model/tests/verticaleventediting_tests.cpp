// Editing vertical events: deletion restored by undo, pasting and merging, spreading voices,
// layout values and lyric storage.
#include "editing/pasteassociationsmap.h"
#include "score/model/tests/measureeditfixtures.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

CLyric EventEditSyllable(int nLine, const char* pszText)
{
    CLyric lyric;
    lyric.Set(nLine, ' ', pszText);
    return lyric;
}

TEST(VerticalEventEditingTest, ADeletedGraceEventComesBackWithItsLyricsAndKind)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pGrace = f.AddEvent(f.Measure(2), 4000, 1);
    f.AddStem(pGrace, 0, 5, { 0x88004 });
    pGrace->SetLyric(EventEditSyllable(0, "Glo"), 0);
    pGrace->SetLyric(EventEditSyllable(1, "ri"), 1);
    const DWORD id = pGrace->GetObjectId();
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pGrace->Delete(&t)); }));
    EXPECT_EQ(f.Measure(2)->CountVerticalEvents(), 0);
    ASSERT_TRUE(f.stack.Undo());
    auto* pBack = dynamic_cast<CVerticalEventChunk*>(f.Measure(2)->FindChunk(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetGraceKind(), 1);
    ASSERT_EQ(pBack->GetLyrics().size(), 2u);
    EXPECT_EQ(pBack->GetLyric(0).GetText(), CString("Glo"));
    EXPECT_EQ(pBack->GetLyric(1).GetText(), CString("ri"));
    EXPECT_TRUE(f.Save() == before);
}

TEST(VerticalEventEditingTest, Pasting)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pSource = f.AddEvent(f.Measure(1), 9000);
    f.AddStem(pSource, 0, 4, { 0x88006 });

    // Beyond the end of the staff nothing is pasted.
    CPasteAssociationsMap map;
    f.direct.BeginGroup(44040);
    CVerticalEventChunk* pLastBarEvent = f.AddEvent(f.Measure(9), 0);
    f.AddStem(pLastBarEvent, 0, 4, { 0x88002 });
    EXPECT_FALSE(pLastBarEvent->CopyTo(f.Measure(9), &f.direct, map, nullptr, 40000));
    EXPECT_EQ(f.Measure(9)->CountVerticalEvents(), 1);
    EXPECT_EQ(map.FindPastedObject(pLastBarEvent->GetObjectId()), nullptr);

    // Closer than a head width to an event there: the voices join it, the copy goes.
    CVerticalEventChunk* pThere = f.AddEvent(f.Measure(3), 10000);
    f.AddStem(pThere, 0, 4, { 0x88001 });
    const int nHead = f.Measure(3)->GetHeadWidthPosition();
    ASSERT_GT(nHead, 2);
    EXPECT_TRUE(pSource->CopyTo(f.Measure(3), &f.direct, map, nullptr, 1000 + nHead / 2));
    EXPECT_EQ(f.Measure(3)->CountVerticalEvents(), 1);
    EXPECT_EQ(pThere->CountVoices(false), 2);
    EXPECT_EQ(map.FindPastedObject(pSource->GetObjectId()), nullptr);

    // Farther away the copy stays an event of its own.
    EXPECT_TRUE(pSource->CopyTo(f.Measure(4), &f.direct, map, nullptr, 0));
    EXPECT_EQ(f.Measure(4)->CountVerticalEvents(), 1);
    EXPECT_NE(map.FindPastedObject(pSource->GetObjectId()), nullptr);
    f.direct.EndGroup();
}

TEST(VerticalEventEditingTest, SpreadingGivesEachSelectedVoiceItsOwnEvent)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    f.AddStem(f.AddEvent(pMeasure, 8192), 0, 4, { 0x88004 });
    CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 16384);
    f.AddStem(f.AddEvent(pMeasure, 24576), 0, 4, { 0x88004 });
    for (int v = 0; v < 3; ++v) {
        CStemChunk* pStem = f.AddStem(pEvent, v, 4, { 0x88002 + 2 * v });
        pStem->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 10 + v);
        pStem->Select();
    }
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pEvent->SpreadVoices(&t); }));
    std::vector<int> positions;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        auto* pOther = dynamic_cast<CVerticalEventChunk*>(pChunk);
        if (pOther && pOther->HasVoices() && pOther->GetPosition() > 8192 && pOther->GetPosition() < 24576)
            positions.push_back(pOther->GetPosition());
    }
    EXPECT_EQ(positions, (std::vector<int> { 13653, 15473, 17293 }));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Save() == before);
}

TEST(VerticalEventEditingTest, LayoutValuesAndMerging)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    CStemChunk* pHigh = f.AddStem(pEvent, 0, 4, { 0x88008 });
    CStemChunk* pLow = f.AddStem(pEvent, 1, 4, { 0x88002 });
    CStemChunk* pBare = f.AddStem(pEvent, 2, 4, {});
    pEvent->AssignLayoutValues();
    EXPECT_EQ(pLow->GetLayoutOrder(), 10);
    EXPECT_EQ(pHigh->GetLayoutOrder(), 11);
    EXPECT_EQ(pBare->GetLayoutOrder(), 8);

    CVerticalEventChunk* pOther = f.AddEvent(f.Measure(1), 9000);
    f.AddStem(pOther, 0, 4, { 0x88004 });
    f.AddStem(pOther, 1, 4, { 0x88005 });
    EXPECT_FALSE(pEvent->CanMergeWith(pOther));
    f.direct.BeginGroup(44040);
    pEvent->DeleteEmptyVoices(&f.direct);
    EXPECT_EQ(pEvent->GetVoice(2), nullptr);
    EXPECT_TRUE(pEvent->CanMergeWith(pOther));
    pHigh->Select();
    pEvent->SwapVoiceLayers(&f.direct);
    EXPECT_EQ(pHigh->GetLayoutOrder(), 11);
    pLow->Select();
    pEvent->SwapVoiceLayers(&f.direct);
    EXPECT_EQ(pHigh->GetLayoutOrder(), 10);
    EXPECT_EQ(pLow->GetLayoutOrder(), 11);
    pEvent->MergeSelectedInto(&f.direct, pOther);
    f.direct.EndGroup();
    EXPECT_EQ(pOther->CountVoices(false), 4);
    EXPECT_FALSE(pEvent->HasVoices());
    EXPECT_FALSE(pHigh->IsSelected());
    EXPECT_EQ(pHigh->GetLayoutOrder(), 14);
}

TEST(VerticalEventEditingTest, LyricStorage)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    pEvent->SetLyricDirect(CLyric(), 3);
    EXPECT_TRUE(pEvent->GetLyrics().empty());
    pEvent->SetLyricDirect(EventEditSyllable(3, "a"), 3);
    ASSERT_EQ(pEvent->GetLyrics().size(), 4u);
    EXPECT_TRUE(pEvent->GetLyric(0).IsEmpty());
    EXPECT_TRUE(pEvent->GetLyric(2).IsEmpty());
    EXPECT_EQ(pEvent->CountNonEmptyLyrics(), 1);
    EXPECT_EQ(f.Measure(1)->GetVerseCount(), 4);
    pEvent->SetLyricDirect(CLyric(), 3);
    EXPECT_TRUE(pEvent->GetLyrics().empty());
    EXPECT_EQ(f.Measure(1)->GetVerseCount(), 0);

    pEvent->SetLyricDirect(EventEditSyllable(0, "Ky"), 0);
    pEvent->SetLyricDirect(EventEditSyllable(1, "ri"), 1);
    f.direct.BeginGroup(44040);
    pEvent->RemoveLyricLine(&f.direct, 0);
    ASSERT_EQ(pEvent->GetLyrics().size(), 1u);
    EXPECT_EQ(pEvent->GetLyric(0).GetText(), CString("ri"));
    EXPECT_EQ(pEvent->GetLyric(0).GetLine(), 0);
    // A record holds at most 255 lines: a line past that is refused.
    EXPECT_FALSE(pEvent->InsertLyricLine(&f.direct, 255));
    EXPECT_TRUE(pEvent->InsertLyricLine(&f.direct, 253));
    f.direct.EndGroup();
    EXPECT_EQ(pEvent->GetLyrics().size(), 1u);
}

} // namespace
} // namespace qm::test
