// Line-slot arrangement of one vertical event: voice columns and accidental columns.
#include "score/model/lineslottable.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// The codes and rest pitches below are written as offsets from this value. One unit is one staff
// step, so +1 is a second above and +2 a third.
constexpr int kLineSlotBottomLine = 0x88000;

// Puts one event at position 8000 into a single measure, and each test then adds its own voices to
// it. The event is handed to m_measure through AddChunk and never deleted here. Generated ids
// start at 10, clear of the measure's 1 and the event's 2.
class LineSlotTest : public ::testing::Test
{
protected:
    LineSlotTest()
        : m_measure(1)
    {
        m_pEvent = new CVerticalEventChunk(2);
        m_pEvent->SetPositionDirect(8000);
        m_measure.AddChunk(m_pEvent);
    }

    // Builds an attached stem with one head per entry of codes, created in that order, so
    // GetNotes()[i] matches codes[i]. The flags list may be shorter than codes, in which case the
    // remaining heads are given no accidental at all.
    CStemChunk* AddStem(
        int nVoice, int nHeight, const std::vector<int>& codes, const std::vector<int>& flags = {})
    {
        auto* pStem = new CStemChunk(m_nextId++, 4, 0);
        pStem->SetVoiceDirect(nVoice);
        pStem->SetStemHeight(nHeight);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(pStem->AttachToVerticalEvent(m_pEvent));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            CNoteChunk* pNote = pStem->CreateNote(m_nextId++);
            pNote->SetParam(CNoteChunk::PARAM_CODE, codes[i]);
            if (i < flags.size())
                pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, flags[i]);
        }
        return pStem;
    }
    CRestChunk* AddRest(int nVoice, int nBase)
    {
        auto* pRest = new CRestChunk(m_nextId++, 4, 0);
        pRest->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pRest->AttachToVerticalEvent(m_pEvent));
        pRest->SetBasePitch(nBase);
        return pRest;
    }

    CMeasure m_measure;
    CVerticalEventChunk* m_pEvent;
    DWORD m_nextId = 10;
};

// Returns the first entry on the given step, or null when the step has no accidental. The pointer
// refers into the table's own list, so the table must stay alive and must not be arranged again
// while it is in use.
const CLineSlotTable::TAccidentalEntry* EntryAt(const CLineSlotTable& table, int nStep)
{
    for (const CLineSlotTable::TAccidentalEntry& entry : table.GetEntries()) {
        if (entry.nStep == nStep)
            return &entry;
    }
    return nullptr;
}

TEST_F(LineSlotTest, AccidentalsFourStepsApartShareASweepAndAThirdBetweenGoesFurtherLeft)
{
    const int s = kLineSlotBottomLine;
    CStemChunk* pStem = AddStem(0, 1792, { s, s + 2, s + 4 },
        { CNoteChunk::ACC_NATURAL, CNoteChunk::ACC_NATURAL, CNoteChunk::ACC_DOUBLE_SHARP });
    CLineSlotTable table(m_pEvent);
    table.Arrange();
    const auto* pTop = EntryAt(table, s + 4);
    const auto* pMiddle = EntryAt(table, s + 2);
    const auto* pBottom = EntryAt(table, s);
    ASSERT_TRUE(pTop && pMiddle && pBottom);
    // The outer accidentals are placed first, top then bottom, and the inner one last. At four
    // steps apart the outer two fit in column 0, while the middle one, two steps from either,
    // collides with both and lands at -4.
    EXPECT_EQ(pTop->nOrder, 0);
    EXPECT_EQ(pBottom->nOrder, 1);
    EXPECT_EQ(pMiddle->nOrder, 2);
    EXPECT_EQ(pTop->nColumn, 0);
    EXPECT_EQ(pBottom->nColumn, 0);
    EXPECT_EQ(pMiddle->nColumn, -4);
    const std::vector<CNoteChunk*>& notes = pStem->GetNotes();
    // A note stores its entry's column less one: 0 becomes -1 and -4 becomes -5. The indices
    // follow creation order from the bottom, so notes[1] is the middle head.
    EXPECT_EQ(notes[0]->GetAccidentalColumn(), -1);
    EXPECT_EQ(notes[1]->GetAccidentalColumn(), -5);
    EXPECT_EQ(notes[2]->GetAccidentalColumn(), -1);
    // The widest accidental reaches 5 + 3 quarters left of the event.
    EXPECT_EQ(m_pEvent->GetAccidentalWidth(), 8);
}

TEST_F(LineSlotTest, StemWithoutHeadsLeavesEveryColumnAtZero)
{
    auto* pEmpty = new CStemChunk(m_nextId++, 4, 0);
    pEmpty->SetVoiceDirect(0);
    ASSERT_TRUE(pEmpty->AttachToVerticalEvent(m_pEvent));
    CRestChunk* pRest = AddRest(1, kLineSlotBottomLine + 4);
    // A non-zero start value shows that Arrange really writes 0 here and does not merely leave the
    // column alone.
    pRest->SetHorizontalShift(5);
    CLineSlotTable table(m_pEvent);
    table.Arrange();
    EXPECT_TRUE(table.GetSlots().empty());
    EXPECT_EQ(pRest->GetHorizontalShift(), 0);
}

TEST_F(LineSlotTest, VoicesWhoseStepsDoNotMeetBothKeepColumnZero)
{
    CStemChunk* pHigh = AddStem(0, 1792, { kLineSlotBottomLine + 12 });
    CStemChunk* pLow = AddStem(1, -1792, { kLineSlotBottomLine - 12 });
    // Both shifts are seeded with 3, so the zeros expected below must come from the arrangement.
    // The heads lie 24 steps apart.
    pHigh->SetHorizontalShift(3);
    pLow->SetHorizontalShift(3);
    CLineSlotTable table(m_pEvent);
    table.Arrange();
    EXPECT_EQ(pHigh->GetHorizontalShift(), 0);
    EXPECT_EQ(pLow->GetHorizontalShift(), 0);

    // Brought together, the second voice stands beside the first.
    pLow->GetNotes()[0]->SetParam(CNoteChunk::PARAM_CODE, kLineSlotBottomLine + 13);
    // The heads are now on neighbouring steps, +12 and +13. A new table is built for the changed
    // pitch, and the sum is tested so that either voice may be the one that moves.
    CLineSlotTable(m_pEvent).Arrange();
    EXPECT_GT(pHigh->GetHorizontalShift() + pLow->GetHorizontalShift(), 0);
}

TEST_F(LineSlotTest, DownwardStemSharingTheHeadGoesFirst)
{
    CStemChunk* pUp = AddStem(0, 1792, { kLineSlotBottomLine + 4 });
    CStemChunk* pDown = AddStem(1, -1792, { kLineSlotBottomLine + 4 });
    CLineSlotTable table(m_pEvent);
    table.Arrange();
    // The downward stem was added second and has the higher voice number, yet it leads the list,
    // so neither insertion nor voice order decides when two voices share a step.
    EXPECT_EQ(table.GetVoices(), (std::vector<CDurationChunk*> { pDown, pUp }));
}

TEST_F(LineSlotTest, ChangingTheLayoutOrderOrTheValueRearrangesTheEvent)
{
    CStemChunk* pFirst = AddStem(0, 1792, { kLineSlotBottomLine + 4 });
    CStemChunk* pSecond = AddStem(1, 1792, { kLineSlotBottomLine + 4 });
    m_pEvent->RearrangeVoices();
    ASSERT_EQ(pFirst->GetHorizontalShift(), 0);
    const int nBehind = pSecond->GetHorizontalShift();
    ASSERT_GT(nBehind, 0);

    // No RearrangeVoices call follows this or the later SetParam, so changing the parameter must
    // trigger the arrangement by itself. With order 9 the first stem falls behind the second and
    // the two swap columns exactly.
    pFirst->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 9);
    EXPECT_EQ(pSecond->GetHorizontalShift(), 0);
    EXPECT_EQ(pFirst->GetHorizontalShift(), nBehind);

    // An eighth's flag takes room right of its stem: the chord behind it moves further right.
    pSecond->SetParam(CDurationChunk::PARAM_CODE, 5);
    EXPECT_GT(pFirst->GetHorizontalShift(), nBehind);
}

// One head and one rest on the same event. An nRestColumn of 0 means the rest is not displaced,
// and the test then skips the slot check.
struct TRestColumnCase
{
    const char* pszName;
    int nNoteCode;
    int nRestBase;
    int nRestColumn;
};

class LineSlotRestTest : public LineSlotTest, public ::testing::WithParamInterface<TRestColumnCase>
{
};

TEST_P(LineSlotRestTest, RestStandsRightOfWhatOccupiesItsSteps)
{
    const TRestColumnCase& c = GetParam();
    CStemChunk* pStem = AddStem(0, 1792, { c.nNoteCode });
    CRestChunk* pRest = AddRest(1, c.nRestBase);
    CLineSlotTable table(m_pEvent);
    table.Arrange();
    EXPECT_EQ(pStem->GetHorizontalShift(), 0);
    EXPECT_EQ(pRest->GetHorizontalShift(), c.nRestColumn);
    if (c.nRestColumn != 0) {
        const CLineSlotTable::TSlot* pSlot = table.GetSlot(c.nRestBase);
        ASSERT_NE(pSlot, nullptr);
        // The slot on the rest's step must end where the rest ends, not where the head does:
        // column 4 plus the width of the rest.
        EXPECT_EQ(pSlot->nRight, c.nRestColumn + CDurationChunk::GetRestWidth(4));
    }
}

// In the first case head and rest share step +4, so the rest moves to column 4. In the second they
// are 24 steps apart and nothing pushes it.
const TRestColumnCase kRestColumnCases[] = {
    { "OnTheHeadMovesPastIt", kLineSlotBottomLine + 4, kLineSlotBottomLine + 4, 4 },
    { "FarBelowKeepsColumnZero", kLineSlotBottomLine + 8, kLineSlotBottomLine - 16, 0 },
};

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rests, LineSlotRestTest, ::testing::ValuesIn(kRestColumnCases),
    [](const ::testing::TestParamInfo<TRestColumnCase>& info) { return std::string(info.param.pszName); });

// The event's own arrangement takes a shorter way for a voice alone; it must leave the columns the
// whole table gives.
struct TLoneVoiceCase
{
    const char* pszName;
    // Height, codes and flags are read only for a stem; a case with bRest set ignores them.
    int nHeight;
    std::vector<int> codes;
    std::vector<int> flags;
    bool bRest;
};

class LineSlotLoneVoiceTest : public LineSlotTest, public ::testing::WithParamInterface<TLoneVoiceCase>
{
};

TEST_P(LineSlotLoneVoiceTest, EventArrangementMatchesTheWholeTable)
{
    const TLoneVoiceCase& c = GetParam();
    CDurationChunk* pVoice = nullptr;
    if (c.bRest) {
        pVoice = AddRest(2, kLineSlotBottomLine + 2);
    } else {
        auto* pStem = AddStem(1, c.nHeight, c.codes, c.flags);
        pVoice = pStem;
    }
    // Takes a snapshot of everything the arrangement may write: the voice's shift first, then the
    // accidental column of each head. A rest or a stem without heads gives just the shift.
    const auto columns = [pVoice] {
        std::vector<int> out { pVoice->GetHorizontalShift() };
        if (const CStemChunk* pStem = pVoice->AsStem()) {
            for (const CNoteChunk* pNote : pStem->GetNotes())
                out.push_back(pNote->GetAccidentalColumn());
        }
        return out;
    };
    // Fills the same columns with values that stand out, so that one the arrangement fails to
    // write shows up in the comparison.
    const auto scramble = [pVoice] {
        pVoice->SetHorizontalShift(7);
        if (CStemChunk* pStem = pVoice->AsStem()) {
            for (CNoteChunk* pNote : pStem->GetNotes())
                pNote->SetAccidentalColumn(99);
        }
    };
    scramble();
    CLineSlotTable(m_pEvent).Arrange();
    const std::vector<int> expected = columns();
    // Scrambling again is essential: the columns still hold the whole table's result, and an event
    // arrangement that did nothing would otherwise pass.
    scramble();
    m_pEvent->RearrangeVoices();
    EXPECT_EQ(columns(), expected);
}

const int kLoneBottom = kLineSlotBottomLine;
// Covers heads a second apart with either stem direction, with accidentals on all, none or only
// the top head, and the two voices that have no heads.
const TLoneVoiceCase kLoneVoiceCases[] = {
    { "UpwardSecondsWithAccidentals", 1792, { kLoneBottom, kLoneBottom + 1, kLoneBottom + 2 },
        { CNoteChunk::ACC_SHARP, CNoteChunk::ACC_FLAT, CNoteChunk::ACC_NATURAL }, false },
    { "DownwardSecondsWithAccidentals", -1792, { kLoneBottom + 3, kLoneBottom + 4, kLoneBottom + 6 },
        { CNoteChunk::ACC_FLAT, CNoteChunk::ACC_SHARP, CNoteChunk::ACC_SHARP }, false },
    { "SecondsWithoutAccidentals", 1792, { kLoneBottom, kLoneBottom + 1, kLoneBottom + 2 }, { 0, 0, 0 },
        false },
    { "OnlyTheTopHeadWithAnAccidental", -1792, { kLoneBottom, kLoneBottom + 1, kLoneBottom + 4 },
        { 0, 0, CNoteChunk::ACC_SHARP }, false },
    { "StemWithoutHeads", 1792, {}, {}, false },
    { "RestAlone", 0, {}, {}, true },
};
INSTANTIATE_TEST_SUITE_P(LoneVoices, LineSlotLoneVoiceTest, ::testing::ValuesIn(kLoneVoiceCases),
    [](const ::testing::TestParamInfo<TLoneVoiceCase>& info) { return std::string(info.param.pszName); });

TEST_F(LineSlotTest, DeferredArrangementsWaitForTheScopeAndForgetDeletedEvents)
{
    const int s = kLineSlotBottomLine;
    CStemChunk* pStem = AddStem(0, 1792, { s, s + 1 }, { CNoteChunk::ACC_SHARP, CNoteChunk::ACC_SHARP });
    CRestChunk* pRest = AddRest(1, s + 1);
    // An immediate arrangement supplies the reference columns. They are then overwritten with 31
    // and 99, so the test can tell whether an arrangement has run since.
    CLineSlotTable(m_pEvent).Arrange();
    const int nRestColumn = pRest->GetHorizontalShift();
    const int nAccidentalColumn = pStem->GetNotes()[0]->GetAccidentalColumn();
    pRest->SetHorizontalShift(31);
    pStem->GetNotes()[0]->SetAccidentalColumn(99);
    {
        CLineSlotTable::CArrangementDeferral deferral;
        auto* pDoomed = new CVerticalEventChunk(90);
        auto* pDoomedRest = new CRestChunk(91, 4, 0);
        ASSERT_TRUE(pDoomedRest->AttachToVerticalEvent(pDoomed));
        // This event is queued and then deleted before the outer scope closes. The deletion must
        // take it off the queue, or the scope's end would arrange a freed object.
        pDoomed->RearrangeVoices();
        m_pEvent->RearrangeVoices();
        {
            // Nested: only the outermost scope arranges.
            CLineSlotTable::CArrangementDeferral inner;
            m_pEvent->RearrangeVoices();
        }
        // Still 31 after the inner scope has closed, so neither the requests nor the end of the
        // nested scope arranged anything.
        EXPECT_EQ(pRest->GetHorizontalShift(), 31);
        delete pDoomed;
    }
    // The outer scope has ended, and the event queued both outside and inside the nested scope has
    // its reference columns back.
    EXPECT_EQ(pRest->GetHorizontalShift(), nRestColumn);
    EXPECT_EQ(pStem->GetNotes()[0]->GetAccidentalColumn(), nAccidentalColumn);
}

} // namespace
} // namespace qm
