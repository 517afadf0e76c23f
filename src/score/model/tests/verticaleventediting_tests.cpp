// Editing vertical events: deletion restored by undo, pasting and merging, spreading voices,
// layout values and lyric storage.
#include "editing/pasteassociationsmap.h"
#include "framework/gdi/dc.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/longchunk.h"
#include "score/model/spannersegment.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

// Builds a syllable for verse nLine with a space as its separator, which is neither the '-' nor
// the '_' that the drawing test at the end uses to get hyphens and extender lines.
CLyric EventEditSyllable(int nLine, const char* pszText)
{
    CLyric lyric;
    lyric.Set(nLine, ' ', pszText);
    return lyric;
}

// The event is deleted in one recorded step and restored by undo. Besides the grace kind and both
// verses, the saved bytes from before and after are compared, so a saved value that none of the
// single checks reads is covered too.
TEST(VerticalEventEditingTest, ADeletedGraceEventComesBackWithItsLyricsAndKind)
{
    CMeasureEditFixture f;
    // The last argument is the grace kind, which is read back as 1 after the undo.
    CVerticalEventChunk* pGrace = f.AddEvent(f.Measure(2), 4000, 1);
    f.AddStem(pGrace, 0, 5, { 0x88004 });
    pGrace->SetLyric(EventEditSyllable(0, "Glo"), 0);
    pGrace->SetLyric(EventEditSyllable(1, "ri"), 1);
    // The id is taken while the event still exists. After the undo the event is looked up by this
    // id, and pGrace is not used again, because the restored event need not be the same object.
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

// A chord moved into another event takes that event's first free voice slot as one recorded
// step; undo puts it back. Without a transaction or target nothing moves.
TEST(VerticalEventEditingTest, AChordMovesIntoTheFirstFreeSlotOfAnotherEvent)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pFrom = f.AddEvent(f.Measure(1), 4000);
    CVerticalEventChunk* pTo = f.AddEvent(f.Measure(1), 12000);
    CStemChunk* pMoved = f.AddStem(pFrom, 0, 4, { 0x88004 });
    // This stem fills slot 0 of the target, so the first free slot is 1, and that is where the
    // moved chord is expected below.
    f.AddStem(pTo, 0, 4, { 0x88002 });
    const std::vector<BYTE> before = f.Save();
    EXPECT_FALSE(pMoved->MoveToVerticalEvent(nullptr, pTo));
    // A step that records nothing is no step.
    EXPECT_FALSE(
        f.Record([&](CEditTransaction& t) { EXPECT_FALSE(pMoved->MoveToVerticalEvent(&t, nullptr)); }));
    EXPECT_EQ(pMoved->GetVerticalEvent(), pFrom);

    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pMoved->MoveToVerticalEvent(&t, pTo)); }));
    EXPECT_EQ(pMoved->GetVerticalEvent(), pTo);
    EXPECT_EQ(pTo->GetVoice(1), pMoved);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Save() == before);
}

// Covers three outcomes of CopyTo: refused, merged into an event already there, and kept as a
// separate event. The last argument is added to the source position, and the association map names
// a source event only when its copy survives as an event.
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
    // The event sits at position 0 of its measure and the paste is shifted by 40000. A refused
    // copy must leave neither an extra event in the measure nor an entry in the map.
    EXPECT_FALSE(pLastBarEvent->CopyTo(f.Measure(9), &f.direct, map, nullptr, 40000));
    EXPECT_EQ(f.Measure(9)->CountVerticalEvents(), 1);
    EXPECT_EQ(map.FindPastedObject(pLastBarEvent->GetObjectId()), nullptr);

    // Closer than a head width to an event there: the voices join it, the copy goes.
    CVerticalEventChunk* pThere = f.AddEvent(f.Measure(3), 10000);
    f.AddStem(pThere, 0, 4, { 0x88001 });
    // The distance below which a pasted event merges is read from the measure, so the test holds
    // for other head widths. Requiring more than 2 keeps nHead / 2 above zero and below the full
    // width.
    const int nHead = f.Measure(3)->GetHeadWidthPosition();
    ASSERT_GT(nHead, 2);
    // The copy would land at 9000 + 1000 + nHead / 2, which is half a head width to the right of
    // the event at 10000. That is close enough for its one voice to join, so the event there ends
    // up with two voices and the event count stays at one.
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

// Three selected voices share one event that has a neighbour on each side. SpreadVoices has to
// place them between the two neighbours without reaching either, and one undo has to restore the
// saved bytes exactly.
TEST(VerticalEventEditingTest, SpreadingGivesEachSelectedVoiceItsOwnEvent)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    f.AddStem(f.AddEvent(pMeasure, 8192), 0, 4, { 0x88004 });
    CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 16384);
    f.AddStem(f.AddEvent(pMeasure, 24576), 0, 4, { 0x88004 });
    // The stems fill slots 0 to 2 with codes 0x88002, 0x88004 and 0x88006 and layout orders 10, 11
    // and 12. Each is selected, because the spread works on the selected voices.
    for (int v = 0; v < 3; ++v) {
        CStemChunk* pStem = f.AddStem(pEvent, v, 4, { 0x88002 + 2 * v });
        pStem->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 10 + v);
        pStem->Select();
    }
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pEvent->SpreadVoices(&t); }));
    std::vector<int> positions;
    // The strict bounds leave out the neighbours at 8192 and 24576, and HasVoices leaves out an
    // event that holds no voice, so just the places of the spread voices are gathered.
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        auto* pOther = dynamic_cast<CVerticalEventChunk*>(pChunk);
        if (pOther && pOther->HasVoices() && pOther->GetPosition() > 8192 && pOther->GetPosition() < 24576)
            positions.push_back(pOther->GetPosition());
    }
    // The neighbours are 16384 apart, and a third of that in whole numbers is 5461. The first
    // voice stands at 8192 + 5461 = 13653. The others follow at steps of 1820, a third of 5461,
    // giving 15473 and 17293.
    EXPECT_EQ(positions, (std::vector<int> { 13653, 15473, 17293 }));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Save() == before);
}

// The same event goes through the whole test, so the order of the steps matters: layout orders are
// assigned first, the empty voice is removed to make merging possible, the orders are swapped, and
// only then are the selected voices merged away.
TEST(VerticalEventEditingTest, LayoutValuesAndMerging)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    CStemChunk* pHigh = f.AddStem(pEvent, 0, 4, { 0x88008 });
    CStemChunk* pLow = f.AddStem(pEvent, 1, 4, { 0x88002 });
    CStemChunk* pBare = f.AddStem(pEvent, 2, 4, {});
    // Layout orders go by pitch and not by slot. The low chord in slot 1 gets 10 and the high
    // chord in slot 0 gets 11, while the stem without notes stays out of that sequence with 8.
    pEvent->AssignLayoutValues();
    EXPECT_EQ(pLow->GetLayoutOrder(), 10);
    EXPECT_EQ(pHigh->GetLayoutOrder(), 11);
    EXPECT_EQ(pBare->GetLayoutOrder(), 8);

    CVerticalEventChunk* pOther = f.AddEvent(f.Measure(1), 9000);
    f.AddStem(pOther, 0, 4, { 0x88004 });
    f.AddStem(pOther, 1, 4, { 0x88005 });
    // An event has four voice slots. Three voices here and two in the other event make five, so
    // merging is refused; once the empty voice is deleted, two and two fit exactly.
    EXPECT_FALSE(pEvent->CanMergeWith(pOther));
    f.direct.BeginGroup(44040);
    pEvent->DeleteEmptyVoices(&f.direct);
    EXPECT_EQ(pEvent->GetVoice(2), nullptr);
    EXPECT_TRUE(pEvent->CanMergeWith(pOther));
    pHigh->Select();
    // With just one voice selected there is nothing to exchange, and pHigh keeps 11. Only after
    // pLow is selected as well does the second call swap 10 and 11.
    pEvent->SwapVoiceLayers(&f.direct);
    EXPECT_EQ(pHigh->GetLayoutOrder(), 11);
    pLow->Select();
    pEvent->SwapVoiceLayers(&f.direct);
    EXPECT_EQ(pHigh->GetLayoutOrder(), 10);
    EXPECT_EQ(pLow->GetLayoutOrder(), 11);
    // Both stems are still selected from the swap, so both move and leave this event without
    // voices. The merge also clears their selection and gives pHigh a new layout order, 14 in
    // place of 10.
    pEvent->MergeSelectedInto(&f.direct, pOther);
    f.direct.EndGroup();
    EXPECT_EQ(pOther->CountVoices(false), 4);
    EXPECT_FALSE(pEvent->HasVoices());
    EXPECT_FALSE(pHigh->IsSelected());
    EXPECT_EQ(pHigh->GetLayoutOrder(), 14);
}

// The chunk in the named slot takes that slot as its permanent voice; another chunk keeps a permanent
// voice only when it is its own slot or unset; undo gives each its old one.
TEST(VerticalEventEditingTest, PermanentVoicesFollowTheSlotNamed)
{
    // In these rows -1 means that no permanent voice is set. In the second row slot 0 is named, so
    // its 2 becomes 0. Slot 1 holds 0 and slot 2 holds 3, neither its own number, so both become
    // -1. In the third row slots 1 and 2 already hold their own numbers and are left alone.
    const struct
    {
        const char* what;
        int nVoice;
        std::vector<int> before; // per slot 0..2
        std::vector<int> after;
    } cases[] = {
        { "the named slot takes its voice", 1, { -1, -1, -1 }, { -1, 1, -1 } },
        { "a voice set to another slot is cleared", 0, { 2, 0, 3 }, { 0, -1, -1 } },
        { "a voice set to its own slot stays", 0, { -1, 1, 2 }, { 0, 1, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasureEditFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
        std::vector<CStemChunk*> stems;
        for (int v = 0; v < 3; ++v) {
            stems.push_back(f.AddStem(pEvent, v, 4, { 0x88002 + 2 * v }));
            stems.back()->SetPermanentVoice(c.before[std::size_t(v)]);
        }
        // Record must report a step for each row, which it does because the named slot starts with
        // another value in all three; a row that changed nothing would fail here.
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pEvent->SyncPermanentVoices(&t, c.nVoice); }));
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(stems[std::size_t(v)]->GetPermanentVoice(), c.after[std::size_t(v)]) << "slot " << v;
        ASSERT_TRUE(f.stack.Undo());
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(stems[std::size_t(v)]->GetPermanentVoice(), c.before[std::size_t(v)])
                << "undone slot " << v;
    }
}

// A tuplet finds its members by their voice slot: when a reordering of the slots moves most of them,
// the tuplet's next rebuild follows them; a tuplet of every voice, or one most of whose members stay,
// keeps its own.
TEST(VerticalEventEditingTest, ATupletFollowsMostOfItsMembersIntoTheirNewSlot)
{
    // The order array is read from the new slot's side. With { 2, 0, 1, 3 } slot 1 takes what was
    // in slot 0, so the eighths end in voice 1, just as they do after the plain exchange { 1, 0,
    // 2, 3 }.
    const struct
    {
        const char* what;
        std::array<int, CVerticalEventChunk::VOICE_COUNT> order; // slot i takes old slot order[i]
        std::size_t nReordered; // the first events reordered
        bool bAllVoices;
        int nVoiceAfter;
        std::size_t nMembersAfter;
    } cases[] = {
        { "two slots exchanged", { 1, 0, 2, 3 }, 3, false, 1, 3 },
        { "three slots rotated", { 2, 0, 1, 3 }, 3, false, 1, 3 },
        { "most members moved", { 1, 0, 2, 3 }, 2, false, 1, 3 },
        { "most members stay", { 1, 0, 2, 3 }, 1, false, 0, 3 },
        { "no member moved", { 0, 2, 1, 3 }, 3, false, 0, 3 },
        { "a tuplet of every voice", { 1, 0, 2, 3 }, 3, true, -1, 9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(1);
        std::vector<CVerticalEventChunk*> events;
        std::vector<CDurationChunk*> eighths;
        for (int i = 0; i < 3; ++i) {
            events.push_back(f.AddEvent(pMeasure, 4000 + 3000 * i));
            eighths.push_back(f.AddStem(events.back(), 0, 5, { 0x88002 }));
            // Slots 1 and 2 are filled in each event as well, so whichever of the three slots the
            // tuplet follows, it finds one stem per event. That is why the member count stays 3
            // even when only some of the events were reordered.
            ASSERT_NE(f.AddStem(events.back(), 1, 4, { 0x88000 }), nullptr);
            ASSERT_NE(f.AddStem(events.back(), 2, 4, { 0x87ffe }), nullptr);
        }
        pMeasure->RecalcTimes();
        // The range runs from 3999 to 10001, one unit outside the events at 4000, 7000 and 10000,
        // so the first and last of them fall inside it.
        CTupletChunkData* pTuplet = CTupletChunkData::Create(&f.direct, pMeasure,
            events.front()->GetPosition() - 1, pMeasure, events.back()->GetPosition() + 1);
        ASSERT_NE(pTuplet, nullptr);
        // The voice has to be set before RebuildStems, which picks the members by it. With voice 0
        // there is one stem per event, 3 in all; with -1 the stems of each slot count, 3 events
        // with 3 stems making 9.
        pTuplet->SetVoiceDirect(c.bAllVoices ? -1 : 0);
        pTuplet->RebuildStems();
        ASSERT_EQ(pTuplet->GetMembers().size(), c.bAllVoices ? 9U : 3U);

        // Only the first nReordered events change their slots. With 2 of 3 changed most eighths
        // are in voice 1 and the tuplet goes there; with 1 of 3 changed two remain in voice 0 and
        // the tuplet stays.
        for (std::size_t i = 0; i < c.nReordered; ++i)
            ASSERT_TRUE(events[i]->ApplyVoiceOrder(c.order));
        // The reordering alone does not update the tuplet. This is the rebuild in which it
        // compares where its old members now sit, so the checks have to come after it.
        f.Staff()->UpdateLongChunks();
        EXPECT_EQ(pTuplet->GetVoice(), c.nVoiceAfter);
        EXPECT_EQ(pTuplet->GetMembers().size(), c.nMembersAfter);
        // A count of 3 does not tell which stems are members. With two events reordered, the third
        // eighth stays in voice 0 and drops out, and the quarter in slot 1 of its event takes its
        // place.
        for (const CDurationChunk* pEighth : eighths) {
            const bool bMember = c.bAllVoices || pEighth->GetVoice() == c.nVoiceAfter;
            EXPECT_EQ(pEighth->GetTuplets().size(), bMember ? 1U : 0U);
        }
    }
}

// Covers how the list of verses grows and shrinks. An event's list never ends in an empty
// syllable, gaps before the last syllable are filled with empty ones, and the measure's verse
// count follows the list.
TEST(VerticalEventEditingTest, LyricStorage)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    // Storing an empty syllable past the end must not lengthen the list, or an event without text
    // would add verses to its measure.
    pEvent->SetLyricDirect(CLyric(), 3);
    EXPECT_TRUE(pEvent->GetLyrics().empty());
    pEvent->SetLyricDirect(EventEditSyllable(3, "a"), 3);
    ASSERT_EQ(pEvent->GetLyrics().size(), 4u);
    EXPECT_TRUE(pEvent->GetLyric(0).IsEmpty());
    EXPECT_TRUE(pEvent->GetLyric(2).IsEmpty());
    EXPECT_EQ(pEvent->CountNonEmptyLyrics(), 1);
    EXPECT_EQ(f.Measure(1)->GetVerseCount(), 4);
    // Emptying the last line also drops the empty lines before it, so the list goes from 4 to 0
    // and not to 3.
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

    // Editing a syllable's text away removes the syllable and its verse, and undo brings it back.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pEvent->ChangeLyricText(&t, 0, CString(), '-'); }));
    EXPECT_TRUE(pEvent->GetLyrics().empty());
    EXPECT_EQ(f.Measure(1)->GetVerseCount(), 0);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pEvent->GetLyric(0).GetText(), CString("ri"));
}

// The selected voices move, take articulations and lose them with their ties; head shapes go to
// all notes, the selected stems' or those of stems like a model note.
TEST(VerticalEventEditingTest, PerVoiceOperationsReachTheirVoices)
{
    // Voice 0 is a selected chord, voice 1 a selected rest and voice 2 an unselected chord that
    // shows whether an operation reaches too far. The steps below depend on this one selection and
    // do not select again after an undo.
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    CStemChunk* pHigh = f.AddStem(pEvent, 0, 4, { 0x88008, 0x8800A });
    CRestChunk* pRest = f.AddRest(pEvent, 1, 4);
    CStemChunk* pLow = f.AddStem(pEvent, 2, 5, { 0x88002 });
    // This chord has the same code as the lower note of pHigh, which gives that note a partner for
    // its tie. It also serves as the model note further down.
    CStemChunk* pNext = f.AddStem(f.AddEvent(f.Measure(1), 20000), 0, 4, { 0x88008 });
    const int nRestPitch = pRest->GetBasePitch();
    pHigh->Select();
    pRest->Select();

    // The shift of 2 is added to each note code, so 0x88008 becomes 0x8800A and 0x8800A becomes
    // 0x8800C. A rest has no notes, so its base pitch takes the shift instead.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pEvent->ShiftSelectedVoices(&t, 2, 0); }));
    EXPECT_EQ(pHigh->GetNotes().front()->GetCode(), 0x8800A);
    EXPECT_EQ(pHigh->GetNotes().back()->GetCode(), 0x8800C);
    EXPECT_EQ(pRest->GetBasePitch(), nRestPitch + 2);
    EXPECT_EQ(pLow->GetNotes().front()->GetCode(), 0x88002) << "not selected";
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pHigh->GetNotes().front()->GetCode(), 0x88008);
    EXPECT_EQ(pRest->GetBasePitch(), nRestPitch);

    // The shift has to be undone before this, since the tie needs the lower note back at 0x88008.
    // The accent and the tie are recorded as one step.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
        pEvent->ChangeSelectedStems(&t, CStemChunk::ART_ACCENT, true);
        pHigh->GetNotes().front()->InsertTieToNext(&t, false);
    }));
    EXPECT_NE(pHigh->GetArticulations().Get(TArticulations::ACCENT), 0);
    EXPECT_EQ(pLow->GetArticulations(), TArticulations());
    ASSERT_NE(pNext->GetNotes().front()->GetTie(CNoteChunk::LINK_INCOMING), nullptr);
    // Clearing has to take the tie off at both ends. The incoming link belongs to a note of a
    // chord that is not selected, so it would be left dangling if only the selected stems were
    // treated.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pEvent->ClearSelectedArticulations(&t); }));
    EXPECT_EQ(pHigh->GetArticulations(), TArticulations());
    EXPECT_EQ(pHigh->GetNotes().front()->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(pNext->GetNotes().front()->GetTie(CNoteChunk::LINK_INCOMING), nullptr);

    f.direct.BeginGroup(44040);
    pEvent->ApplyToNotesOfSelectedStems(&f.direct, 3);
    EXPECT_EQ(pHigh->GetNotes().back()->GetHeadShape(), 3);
    EXPECT_EQ(pLow->GetNotes().front()->GetHeadShape(), 0);
    // Like the next chord's note: voice 0, a quarter, same position word; only pHigh has it.
    pEvent->ApplyToNotesOfStems(&f.direct, pNext->GetNotes().front(), 5);
    EXPECT_EQ(pHigh->GetNotes().back()->GetHeadShape(), 5);
    EXPECT_EQ(pLow->GetNotes().front()->GetHeadShape(), 0);
    // Without a model note no stem is filtered out, so the unselected chord in voice 2 is reached
    // too.
    pEvent->ApplyToNotesOfStems(&f.direct, nullptr, 1);
    EXPECT_EQ(pLow->GetNotes().front()->GetHeadShape(), 1);
    f.direct.EndGroup();
}

// The voices stand in slots 0 and 2 with a gap between them, so the count of 2 is not a bound for
// the slot numbers. A loop up to GetCount would miss the rest in slot 2.
TEST(VerticalEventEditingTest, VoiceInfoNearestNoteAndTablatureQueries)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    CStemChunk* pStem = f.AddStem(pEvent, 0, 4, { 0x88002, 0x88008 });
    f.AddRest(pEvent, 2, 3);
    const std::unique_ptr<CVoicesStruct> pInfo = pEvent->GetVoicesInfo();
    EXPECT_EQ(pInfo->GetCount(), 2);
    ASSERT_NE(pInfo->GetVoice(2), nullptr);
    EXPECT_EQ(pInfo->GetVoice(0)->pChunk, pStem);
    EXPECT_EQ(pInfo->GetVoice(1), nullptr);

    // The distance starts at -1 so that a search without a result can be seen to leave the output
    // value untouched.
    std::int64_t nDistance = -1;
    EXPECT_EQ(pEvent->FindNearestNote(0, 0, &nDistance), nullptr) << "no note has a page rectangle";
    EXPECT_EQ(nDistance, -1);
    pStem->GetNotes()[0]->SetRecogRect(TRecogRect(CRect(100, 200, 110, 210), 0));
    pStem->GetNotes()[1]->SetRecogRect(TRecogRect(CRect(100, 150, 110, 160), 0));
    // The distance is the square of that to the middle of the rectangle. The second note's middle
    // is (105, 155), which gives 9 + 225 = 234 from (108, 170). The first note's middle is (105,
    // 205), which gives 9 + 1225 = 1234, so the second note wins.
    EXPECT_EQ(pEvent->FindNearestNote(108, 170, &nDistance), pStem->GetNotes()[1]);
    EXPECT_EQ(nDistance, 3 * 3 + 15 * 15);

    std::vector<CNoteBaseChunk*> tabNotes;
    pEvent->CollectTablatureNotes(tabNotes);
    EXPECT_TRUE(tabNotes.empty());
    // INT_MAX stands for an event without a fretted note, so a caller taking the minimum over
    // several events needs no special case.
    EXPECT_EQ(pEvent->GetLowestTablatureValue(), INT_MAX);

    // Tablature chords: their notes, and the smallest fret above the open string.
    CVerticalEventChunk* pTabEvent = f.AddEvent(f.Measure(2), 4000);
    // Each chord has one open string, fret 0, in a different place. The zeros are passed over, and
    // the smaller of 7 and 5 is the result; counting them would give 0.
    for (const auto& frets : { std::vector<int> { 0, 7 }, std::vector<int> { 5, 0 } }) {
        auto* pTab = new CTabulatureStemChunk(f.NewId(), 4, 0);
        // Voice -1 names no slot before the stem is attached, so the second chord can join the
        // same event beside the first.
        pTab->SetVoiceDirect(-1);
        ASSERT_TRUE(pTab->AttachToVerticalEvent(pTabEvent));
        for (int nFret : frets)
            pTab->CreateNote(f.NewId())->SetParam(CTabulatureNoteChunk::PARAM_FRET, nFret);
    }
    pTabEvent->CollectTablatureNotes(tabNotes);
    EXPECT_EQ(tabNotes.size(), 4u);
    EXPECT_EQ(pTabEvent->GetLowestTablatureValue(), 5);
}

// The strings and pitches of an event's tablature notes, in the notes' order.
std::vector<std::pair<int, int>> TabStringsAndPitches(const CVerticalEventChunk& event)
{
    std::vector<CNoteBaseChunk*> notes;
    event.CollectTablatureNotes(notes);
    std::vector<std::pair<int, int>> places;
    for (const CNoteBaseChunk* pNote : notes) {
        const auto* pTab = dynamic_cast<const CTabulatureNoteChunk*>(pNote);
        places.emplace_back(pTab->GetString(), pTab->GetMidiPitch());
    }
    return places;
}

// A set keeps each string number once, so its size equals the list's only if no string repeats:
// strings 1, 1, 2 give 2 against 3. An empty list counts as differing, which is why the tests
// check the number of notes separately.
bool StringsDiffer(const std::vector<std::pair<int, int>>& places)
{
    std::set<int> strings;
    for (const auto& place : places)
        strings.insert(place.first);
    return strings.size() == places.size();
}

// A chord whose notes all sit on one string is spread over strings of their own, each note keeping
// its pitch, in one undo step.
TEST(VerticalEventEditingTest, RefreshingTablaturePutsEachNoteOfAChordOnItsOwnString)
{
    // The staff is given six strings before the chord is built, more than the three notes need, so
    // each note can get a string of its own.
    CMeasureEditFixture f;
    f.Staff()->ConvertToTablature(nullptr, 6, nullptr, false);
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(1), 4000);
    auto* pStem = new CTabulatureStemChunk(f.NewId(), 4, 0);
    pStem->SetVoiceDirect(0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    // Only the frets are set, so the notes are left on the string they are created with. The
    // assertion on the state before makes sure that they share strings, as the refresh would
    // otherwise have nothing to show.
    for (int nFret : { 3, 7, 12 })
        pStem->CreateNote(f.NewId())->SetParam(CTabulatureNoteChunk::PARAM_FRET, nFret);
    const std::vector<std::pair<int, int>> before = TabStringsAndPitches(*pEvent);
    ASSERT_FALSE(StringsDiffer(before));

    f.recording.BeginGroup(44040);
    pEvent->RefreshTablature(&f.recording);
    f.recording.EndGroup();
    const std::vector<std::pair<int, int>> after = TabStringsAndPitches(*pEvent);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(StringsDiffer(after));
    // Comparing index by index also requires the notes to keep their order. A note that changes
    // its string has to change its fret to match, or its pitch would differ here.
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].second, before[i].second) << i;
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(TabStringsAndPitches(*pEvent), before);
    // An event without tablature notes is left as it is.
    CVerticalEventChunk* pEmpty = f.AddEvent(f.Measure(2), 4000);
    pEmpty->RefreshTablature(&f.direct);
    EXPECT_TRUE(TabStringsAndPitches(*pEmpty).empty());
}

// An ordinary chord pasted onto tablature: its pitches on strings of their own, as many as the
// strings hold, the lowest kept; every pasted note the map names is one the chord holds.
TEST(VerticalEventEditingTest, AChordPastedOntoTablatureTakesAStringPerNote)
{
    // In the second row the highest code comes first and the others rise after it. Keeping the
    // lowest six means leaving out the first code listed, so simply taking codes in the listed
    // order until the strings run out would not pass.
    struct
    {
        const char* what;
        std::initializer_list<int> codes;
        std::size_t nPasted;
    } const cases[] = {
        { "a triad", { 0x88001, 0x88003, 0x88005 }, 3 },
        { "seven notes on six strings", { 0x88007, 0x88001, 0x88002, 0x88003, 0x88004, 0x88005, 0x88006 },
            6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two staves are needed: staff 0 keeps ordinary notation and holds the source, and staff 1
        // becomes the tablature it is pasted onto. The second argument of Measure picks the staff.
        CMeasureEditFixture f(2);
        f.Staff(1)->ConvertToTablature(nullptr, 6, nullptr, false);
        CStemChunk* pSource = f.AddStem(f.AddEvent(f.Measure(1, 0), 4000), 0, 4, c.codes);
        ASSERT_NE(pSource, nullptr);
        std::vector<int> pitches;
        for (const CNoteChunk* pNote : pSource->GetNotes())
            pitches.push_back(pNote->GetMidiPitch());
        std::sort(pitches.begin(), pitches.end());
        CVerticalEventChunk* pTarget = f.AddEvent(f.Measure(1, 1), 4000);
        CPasteAssociationsMap map;
        f.recording.BeginGroup(44040);
        ASSERT_TRUE(pSource->PasteCopy(&f.recording, pTarget, 0, map, nullptr));
        f.recording.EndGroup();
        const std::vector<std::pair<int, int>> places = TabStringsAndPitches(*pTarget);
        ASSERT_EQ(places.size(), c.nPasted);
        EXPECT_TRUE(StringsDiffer(places));
        std::vector<int> pasted;
        for (const auto& place : places)
            pasted.push_back(place.second);
        std::sort(pasted.begin(), pasted.end());
        // The source pitches are sorted upwards, so the first nPasted of them are the lowest. For
        // seven notes this compares six pitches and leaves out the highest.
        EXPECT_EQ(pasted, std::vector<int>(pitches.begin(), pitches.begin() + long(c.nPasted)));
        std::vector<CNoteBaseChunk*> notes;
        pTarget->CollectTablatureNotes(notes);
        for (const CNoteChunk* pNote : pSource->GetNotes()) {
            // A source note that found no string may be missing from the map. If the map does name
            // a copy, it must be a note the pasted chord still holds, so that a later lookup does
            // not reach a dropped one.
            if (CScoreObject* pCopy = map.FindPastedObject(pNote->GetObjectId())) {
                EXPECT_NE(std::find(notes.begin(), notes.end(), pCopy), notes.end());
            }
        }
    }
}

// A beam stand-in ("bea-") with one segment ("bea~") in a measure, bound to its member stems, with
// a voice of its own.
class CEventBeamDouble : public CLongChunkData
{
public:
    // The visible part that sits in the measure under the tag "bea~". Drawing, tools and layout
    // are empty because the tests look only at links, voices and removal.
    class CSegment : public TSpannerSegment<CLongChunk>
    {
    public:
        CSegment(CLongChunkData* pData, DWORD id)
            : TSpannerSegment(MakeZAVTag("bea~"), pData, id)
        {
        }
        void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
        int GetToolId(int) const override { return 0; }
        void PlaceDrawnObject(CDrawnObjectPool&, int, int, std::vector<int>&) override { }
        CLongChunkData* GetLayoutData() const override { return nullptr; }
    };

    // Takes two ids, id for the beam and id + 1 for its segment. The tests therefore call NewId
    // once more after constructing it, so that the segment's id is not handed out again.
    CEventBeamDouble(DWORD id, CMeasure* pMeasure, std::vector<CChunk*> members)
        : CLongChunkData(MakeZAVTag("bea-"), id)
        , m_members(std::move(members))
    {
        m_pSegment = new CSegment(this, id + 1);
        m_pSegment->SetPositionDirect(CLongChunk::SEGMENT_POSITION);
        pMeasure->AddChunk(m_pSegment);
        // Each member gets its link rows before an id is entered in one of them, and then the beam
        // itself as a child. After this GetBeam on a member stem returns this object, which the
        // reordering test checks before it relies on it.
        for (CChunk* pMember : m_members) {
            pMember->ShapeLinkRows(3);
            pMember->AddLinkId(CStemChunk::LINK_ROW_SPANNERS, id);
            pMember->AttachChild(this);
        }
    }
    // The beam is a local variable declared after the fixture, so it goes first while the measure
    // and stems live on. The segment must forget its data and the stems their beam link, or both
    // would point to a destroyed object. A link is cleared only if it still leads here.
    ~CEventBeamDouble() override
    {
        if (m_pSegment)
            m_pSegment->ForgetData();
        for (CChunk* pMember : m_members) {
            if (auto* pChunk = dynamic_cast<CDurationChunk*>(pMember); pChunk && pChunk->GetBeam() == this)
                pChunk->SetBeamLink(nullptr);
        }
    }
    void RebuildSegments() override { }
    void LayoutSegments() override { }
    bool IsComplete() const override { return true; }
    bool AttachEnd(CLongChunkEnd*) override { return false; }
    // Counts the call and takes the segment out of its measure, but does not destroy the beam,
    // which is a local variable of the test. Setting m_pSegment to null afterwards keeps the
    // destructor and the segment queries from using a segment that has gone.
    bool Delete(CEditTransaction*, int) override
    {
        ++m_nDeletes;
        if (m_pSegment && m_pSegment->GetMeasure())
            m_pSegment->Detach(m_pSegment->GetMeasure(), true, nullptr);
        m_pSegment = nullptr;
        return true;
    }
    // Forgets the segment when it is removed from outside as well, so that the destructor does not
    // call into it.
    void OnSegmentRemoved(CLongChunk*) override { m_pSegment = nullptr; }
    void CollectSegments(std::vector<CLongChunk*>& segments) const override
    {
        if (m_pSegment)
            segments.push_back(m_pSegment);
    }
    CLongChunk* GetFirstSegment() const override { return m_pSegment; }
    CLongChunk* GetLastSegment() const override { return m_pSegment; }
    // Returns the value the test has set and does not derive it from the members, so a test can
    // make the beam's voice disagree with its stems' slots.
    int GetVoice() const override { return m_nVoice; }
    void CollectMembers(std::vector<CChunk*>& members) const override
    {
        members.insert(members.end(), m_members.begin(), m_members.end());
    }

    // The stems belong to their events. They must outlive the beam, because the destructor goes
    // through them.
    std::vector<CChunk*> m_members;
    CSegment* m_pSegment = nullptr;
    int m_nVoice = -1;
    // Tells the test whether the measure asked for the beam's deletion, and whether it did so more
    // than once.
    int m_nDeletes = 0;
};

// Three events with a quarter note each in the second measure, under an accelerando from just
// before the first to just after the last.
void EventEditTempoOverThreeEvents(
    CMeasureEditFixture& f, std::vector<CVerticalEventChunk*>& events, CAccelerandoChunkData*& pTempo)
{
    for (const int nPosition : { 2000, 5000, 8000 }) {
        events.push_back(f.AddEvent(f.Measure(1), nPosition));
        f.AddStem(events.back(), 0, 4, { 0x88004 });
    }
    // The range from 1500 to 8500 leaves 500 on either side of the events at 2000 and 8000. The
    // creation is a step of its own on the undo stack, beneath whatever the calling test records.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
        pTempo = CAccelerandoChunkData::Create(
            &t, f.Measure(1), 1500, f.Measure(1), 8500, CAccelerandoChunkData::KIND_ACCELERANDO);
    }));
    // A failed ASSERT only returns from this helper. The callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that they stop too and do not use a null spanner.
    ASSERT_NE(pTempo, nullptr);
    pTempo->RebuildStems();
    ASSERT_EQ(pTempo->GetVerticalEvents(), events);
}

// A tempo spanner's list of the events under it never names an event that has gone: deleting
// one takes it off the list, and undo brings the restored event back onto it.
TEST(VerticalEventEditingTest, ADeletedEventLeavesItsTempoSpanner)
{
    CMeasureEditFixture f;
    std::vector<CVerticalEventChunk*> events;
    CAccelerandoChunkData* pTempo = nullptr;
    ASSERT_NO_FATAL_FAILURE(EventEditTempoOverThreeEvents(f, events, pTempo));
    // The id is read before the deletion, because events[1] must not be dereferenced afterwards;
    // the restored event is found through it.
    const DWORD middle = events[1]->GetObjectId();

    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { EXPECT_TRUE(events[1]->Delete(&t)); }));
    EXPECT_EQ(pTempo->GetVerticalEvents(), (std::vector<CVerticalEventChunk*> { events[0], events[2] }));
    EXPECT_GT(pTempo->GetEndTick(), -1) << "the ramp's ends come from the events left";

    ASSERT_TRUE(f.stack.Undo());
    auto* pBack = dynamic_cast<CVerticalEventChunk*>(f.Measure(1)->FindChunk(middle));
    ASSERT_NE(pBack, nullptr);
    // The list is rebuilt after the undo, and the restored event has to return to its place
    // between the other two and not at the end.
    pTempo->RebuildStems();
    EXPECT_EQ(
        pTempo->GetVerticalEvents(), (std::vector<CVerticalEventChunk*> { events[0], pBack, events[2] }));
}

// The events under a tempo spanner and the spanner list each other: an event joins once, the
// highlight reaches every listed event, and clearing or rebuilding leaves both sides agreeing.
TEST(VerticalEventEditingTest, ATempoSpannerAndTheEventsUnderItListEachOther)
{
    CMeasureEditFixture f;
    std::vector<CVerticalEventChunk*> events;
    CAccelerandoChunkData* pTempo = nullptr;
    ASSERT_NO_FATAL_FAILURE(EventEditTempoOverThreeEvents(f, events, pTempo));
    // Declared with the base type because GetTempoSpanners returns a list of that type, so the two
    // vectors can be compared directly.
    const std::vector<CTempoChunkData*> listed { pTempo };
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetTempoSpanners(), listed);

    pTempo->MarkVerticalEvents(true);
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_TRUE(pEvent->IsHighlighted());
    pTempo->MarkVerticalEvents(false);
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_FALSE(pEvent->IsHighlighted());

    // Clearing has to work on both sides: the spanner's list becomes empty, and each event also
    // drops the spanner from its own list.
    pTempo->ClearVerticalEvents();
    EXPECT_TRUE(pTempo->GetVerticalEvents().empty());
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_TRUE(pEvent->GetTempoSpanners().empty());
    // The second call with the same event and the call with null must both leave the list alone,
    // so one entry remains on each side.
    pTempo->AddVerticalEvent(events[2]);
    pTempo->AddVerticalEvent(events[2]);
    pTempo->AddVerticalEvent(nullptr);
    EXPECT_EQ(pTempo->GetVerticalEvents(), std::vector<CVerticalEventChunk*> { events[2] });
    EXPECT_EQ(events[2]->GetTempoSpanners(), listed);
    // A rebuild lists the events from the start up to the end in staff order.
    pTempo->RebuildVerticalEvents();
    EXPECT_EQ(pTempo->GetVerticalEvents(), events);
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetTempoSpanners(), listed);
}

// A tempo spanner's start and end follow the first and last event under it when they move out
// past them, and stay when the event moves inwards.
TEST(VerticalEventEditingTest, MovedEventsTakeTheEndsOfTheirTempoSpannerAlong)
{
    // Both ends keep a distance of one unit from an event that pushes them. Moving the first event
    // to 1000 passes the start at 1500 and puts it at 999; moving the last to 9000 passes the end
    // at 8500 and puts it at 9001.
    CMeasureEditFixture f;
    std::vector<CVerticalEventChunk*> events;
    CAccelerandoChunkData* pTempo = nullptr;
    ASSERT_NO_FATAL_FAILURE(EventEditTempoOverThreeEvents(f, events, pTempo));
    const std::vector<BYTE> before = f.Save();

    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { events[0]->SetPosition(&t, 1000); }));
    EXPECT_EQ(pTempo->GetStart()->GetPosition(), 999);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { events[2]->SetPosition(&t, 9000); }));
    // The qualified name calls the GetEnd of CLongChunkData itself, even if the tempo class has
    // one of its own.
    EXPECT_EQ(pTempo->CLongChunkData::GetEnd()->GetPosition(), 9001);
    // The first event moves inwards to 3000, and the middle event is at neither end of the list,
    // so 999 and 9001 must both stay.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
        events[0]->SetPosition(&t, 3000);
        events[1]->SetPosition(&t, 6000);
    }));
    EXPECT_EQ(pTempo->GetStart()->GetPosition(), 999);
    EXPECT_EQ(pTempo->CLongChunkData::GetEnd()->GetPosition(), 9001);

    // One undo for each of the three recorded steps, the last of which holds two moves. An end
    // that was pushed along belongs to the same step as its event, so the start is back at 1500
    // and the saved bytes match.
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
    EXPECT_EQ(pTempo->GetStart()->GetPosition(), 1500);
}

// One beam joins the lower chord in slot 1 of the first event with a stem in slot 0 of the next.
// Reordering the first event leaves its own order as it is, but has to bring the other beam member
// into slot 1, all in one undoable step.
TEST(VerticalEventEditingTest, ReorderingPutsTheMembersOfABeamIntoItsStemsVoice)
{
    CMeasureEditFixture f;
    CVerticalEventChunk* pChord = f.AddEvent(f.Measure(1), 4000);
    CStemChunk* pUpper = f.AddStem(pChord, 0, 5, { 0x8800A });
    CStemChunk* pLower = f.AddStem(pChord, 1, 5, { 0x88002 });
    CVerticalEventChunk* pNextEvent = f.AddEvent(f.Measure(1), 9000);
    CStemChunk* pNext = f.AddStem(pNextEvent, 0, 5, { 0x88003 });
    CEventBeamDouble beam(f.NewId(), f.Measure(1), { pLower, pNext });
    f.NewId();
    // Voice 3 matches neither stem's slot. If the beam's own voice decided, pNext would end up in
    // slot 3, so finding it in slot 1 shows that the slot comes from the stem.
    beam.m_nVoice = 3;
    ASSERT_EQ(pLower->GetBeam(), &beam);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pChord->ReorderVoices(&t, true); }));
    ASSERT_EQ(pChord->GetVoice(0), pUpper) << "the chord keeps its order";
    EXPECT_EQ(pNextEvent->GetVoice(1), pNext);
    EXPECT_EQ(pNext->GetVoice(), 1);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pNextEvent->GetVoice(0), pNext);
}

// A beam needs two stems to stay, except that a single stem is enough when its event is a grace
// event. The two rows with one member differ only in the grace kind.
TEST(VerticalEventEditingTest, RemovingEmptySpannersKeepsBeamsWithTwoStemsOrAGraceStem)
{
    struct Case
    {
        const char* what;
        int nMembers;
        int nGraceKind;
        bool bDeleted;
    };
    const Case cases[] = {
        { "a beam without stems goes", 0, 0, true },
        { "a beam of one stem goes", 1, 0, true },
        { "a beam of one grace stem stays", 1, 1, false },
        { "a beam of two stems stays", 2, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasureEditFixture f;
        CMeasure* pMeasure = f.Measure(2);
        std::vector<CChunk*> members;
        // The members are 8000 apart, at 1000 and 9000, so two stems always belong to two
        // different events. With no members the beam consists of its segment alone.
        for (int k = 0; k < c.nMembers; ++k)
            members.push_back(
                f.AddStem(f.AddEvent(pMeasure, 1000 + 8000 * k, c.nGraceKind), 0, 5, { 0x88004 }));
        CEventBeamDouble beam(f.NewId(), pMeasure, members);
        f.NewId();
        pMeasure->RemoveEmptySpanners(&f.direct);
        // Two things are checked: that Delete was called once or not at all, and that the
        // segment's tag is gone from the measure exactly when the beam was to be deleted.
        EXPECT_EQ(beam.m_nDeletes, c.bDeleted ? 1 : 0);
        EXPECT_EQ(pMeasure->HasChunkWithTag(MakeZAVTag("bea~")), !c.bDeleted);
    }
}

// Records the lyric calls as text: "text@x/line" for a syllable, "text[x1,x2]/line" for a run.
class CLyricPainterDouble : public CScorePainter
{
public:
    // A syllable "Ky" at x 100 in verse 0 becomes "Ky@100/0". The vertical position is left out,
    // so the expected strings depend only on horizontal layout, verse and text.
    void DrawLyric(int x, int, int nVerse, int, const CString& text) override
    {
        calls.push_back(std::string(text) + "@" + std::to_string(x) + "/" + std::to_string(nVerse));
    }
    void DrawLyricExtension(int x1, int x2, int, int nVerse, int, const CString& text, bool) override
    {
        calls.push_back(std::string(text) + "[" + std::to_string(x1) + "," + std::to_string(x2) + "]/"
            + std::to_string(nVerse));
    }
    std::vector<std::string> calls;
};

// Three events carry a syllable with a hyphen, one with an extender and a lone "_" that continues
// it. DrawLyrics is called with different neighbours, and the recorded calls show how previous and
// next objects decide which lines are drawn and where they end.
TEST(VerticalEventEditingTest, LyricsAreMeasuredAndDrawnWithHyphensAndExtenders)
{
    // Pool and laid-out staves first: the events give their records back to them when they go.
    CDrawnObjectPool pool;
    CZAVStaff line(nullptr, nullptr, &pool, nullptr);
    line.SetHorizontalBounds(0, 1000);
    CZAVStaff otherLine(nullptr, nullptr, &pool, nullptr);
    CMeasureEditFixture f;
    CVerticalEventChunk* pA = f.AddEvent(f.Measure(1), 1000);
    CVerticalEventChunk* pB = f.AddEvent(f.Measure(1), 9000);
    CVerticalEventChunk* pC = f.AddEvent(f.Measure(2), 1000);
    CLyric lyric;
    lyric.Set(0, '-', "Ky");
    pA->SetLyric(lyric, 0);
    lyric.Set(1, ' ', "edited");
    pA->SetLyric(lyric, 1);
    // Verse 1 of the first event is marked as being edited, so "edited" must not appear among the
    // recorded calls although it is stored like the other syllable.
    pA->SetEditedLyricLine(1);
    lyric.Set(0, '_', "rie");
    pB->SetLyric(lyric, 0);
    lyric.Set(0, ' ', "_");
    pC->SetLyric(lyric, 0);

    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    CDC dc(nullptr, new QPainter(&image));
    // Measuring has to come before drawing, because it stores in each syllable the width from
    // which the edges of hyphens and extenders are worked out.
    for (CVerticalEventChunk* pEvent : { pA, pB, pC })
        pEvent->MeasureLyrics(dc);
    // Widths depend on the font, so the expected places are computed from them. With widths of 20
    // and 30, say, "Ky" at 100 ends at 110 and "rie" at 300 begins at 285, so the hyphen stands at
    // (110 + 285) / 2 = 197 in whole numbers.
    const int wKy = pA->GetLyric(0).GetWidth();
    const int wRie = pB->GetLyric(0).GetWidth();
    ASSERT_GT(wKy, 0);
    ASSERT_GT(wRie, 0);
    // Asking for a verse past the end of the list gives an empty syllable of width 0.
    EXPECT_EQ(pA->GetLyric(5).GetWidth(), 0);

    // The last argument of Set is the x on which the syllables are centred, 100 for the first
    // event. The rectangle around it is only a few units wide and plays no part in the expected
    // values.
    const auto place = [&](CVerticalEventChunk* pEvent, CZAVStaff* pStaff, int x) {
        CDrawnObject* pObject = pool.Get(pool.Allocate());
        pObject->Set(pEvent, x - 1, 0, x + 2, 10, x);
        pObject->SetStaff(pStaff);
        return pObject;
    };
    CDrawnObject* pObjA = place(pA, &line, 100);
    CDrawnObject* pObjB = place(pB, &line, 300);
    CDrawnObject* pObjC = place(pC, &line, 500);
    // The third event is placed a second time on a staff of its own, where the event with the
    // earlier syllable has no drawn object. This is the case in which the extender has to start
    // from the left.
    CDrawnObject* pAlone = place(pC, &otherLine, 500);
    // A new painter for each call keeps the recorded calls of one drawing apart from those of the
    // next.
    const auto draw = [](const CVerticalEventChunk* pEvent, const CDrawnObject* pObject,
                          const CDrawnObject* pPrevious, const CDrawnObject* pNext) {
        CLyricPainterDouble painter;
        pEvent->DrawLyrics(painter, pObject, pPrevious, pNext);
        return painter.calls;
    };
    const auto at = [](const char* pszText, std::int64_t x) {
        return std::string(pszText) + "@" + std::to_string(x) + "/0";
    };
    const auto run = [](std::int64_t x1, std::int64_t x2) {
        return "_[" + std::to_string(x1) + "," + std::to_string(x2) + "]/0";
    };
    // A hyphen halfway between the syllable's right edge and the next syllable's left edge; the
    // edited line is left to the editor.
    EXPECT_EQ(draw(pA, pObjA, nullptr, pObjB),
        (std::vector<std::string> { at("Ky", 100), at("-", ((100 + wKy / 2) + (300 - wRie / 2)) / 2) }));
    // An extender separator draws its line only when no event follows on the staff.
    EXPECT_EQ(draw(pB, pObjB, pObjA, pObjC), (std::vector<std::string> { at("rie", 300) }));
    // With no event following, the line starts at the right edge of "rie" and stops halfway
    // between the syllable's x and the staff's right bound: 300 + (1000 - 300) / 2 = 650.
    EXPECT_EQ(draw(pB, pObjB, pObjA, nullptr),
        (std::vector<std::string> { at("rie", 300), run(300 + wRie / 2, 300 + (1000 - 300) / 2) }));
    // "_" continues the extender of the nearest earlier syllable, from its right edge on this
    // staff, or from the left limit when that syllable's event is not on the staff.
    EXPECT_EQ(draw(pC, pObjC, pObjB, nullptr), (std::vector<std::string> { run(300 + wRie / 2, 500) }));
    // The line starts at 250, halfway between 0 and the event's x of 500, and ends at that x. The
    // "_" itself is not drawn as a syllable.
    EXPECT_EQ(draw(pC, pAlone, nullptr, nullptr), (std::vector<std::string> { run(250, 500) }));
}

} // namespace
} // namespace qm::test
