/*
 * Builds small piano scores, copies selected objects into a clipboard and pastes them back at a
 * position or at a barline, then inspects the copy, the destination and the undo stack. Selection
 * flags sit on the score objects themselves, so a test selects first, copies next and deselects
 * before it sets up another selection. Pasting goes through the destination's transaction, and
 * many tests save the score before the paste and compare its bytes again after an undo. The last
 * two tests run the column-limited copy and marking against a full walk of the part and expect
 * identical results.
 */
#include "editing/scoreclipboard.h"

#include "editing/edittransaction.h"

#include "score/model/measure.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/breathchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/glisschunk.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/ossiachunk.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/tests/spannertestsupport.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace qm {

namespace {

// A bench whose first piano staff holds chords to copy, and a clipboard to copy them into.
struct ClipboardBench : test::CSpannerBench
{
    // Belongs to the bench but not to its score: a test can fill the clipboard of one bench and
    // paste it into the score of another, passing that other bench's transaction.
    CScoreClipboard clipboard;

    // Returns the stem, not the event that carries the position; callers reach that through
    // GetVerticalEvent(), as Select does.
    CStemChunk* Chord(int nBar, int nPosition, int nCode) { return AddChord(nBar, nPosition, 0, { nCode }); }
    static void Select(CStemChunk* pStem)
    {
        // Stem, notes and event each carry their own flag, so all three levels are set here. The
        // tie test below flags just the stem and the event, to cover a selection where the notes
        // are not flagged directly.
        pStem->Select();
        for (CNoteChunk* pNote : pStem->GetNotes())
            pNote->Select();
        pStem->GetVerticalEvent()->Select();
    }
    // Both piano staves belong to this part: Manager(0) reaches them as staff 0 (upper) and staff
    // 1 (lower). The pointer is dereferenced unchecked, so the bench must have a part.
    CPart& Piano() { return *context.Score().GetPart(0); }
    // The positions of the vertical events of a measure.
    static std::vector<int> EventPositions(const CMeasure& measure)
    {
        // Positions come out in the order of the measure's chunk list and are not sorted, so
        // comparing with an expected vector checks the order of the events as well as their
        // places. Clefs, texts and other chunks are skipped by tag.
        std::vector<int> positions;
        for (const CMeasureChunk* pChunk : measure.GetChunks())
            if (pChunk->GetTag() == CVerticalEventChunk::TAG)
                positions.push_back(pChunk->GetPosition());
        return positions;
    }
    static std::set<DWORD> EventIds(const CMeasure& measure)
    {
        // A set drops repeats, so its size is the number of distinct ids. Two pastes of one
        // clipboard can be told apart by these ids even when the positions agree.
        std::set<DWORD> ids;
        for (const CMeasureChunk* pChunk : measure.GetChunks())
            if (pChunk->GetTag() == CVerticalEventChunk::TAG)
                ids.insert(pChunk->GetObjectId());
        return ids;
    }
    // True when the paste was one more undo step.
    bool Paste(CMeasure* pMeasure, int nPosition, bool bReplace)
    {
        // The count is read before the paste, because the result needs two things: the paste
        // reports success and the stack has grown by exactly one. A paste that records nothing, or
        // two separate steps, makes this false even if the notes arrive.
        const int nBefore = context.stack.GetUndoCount();
        return clipboard.PasteAtPosition(pMeasure, nPosition, &context.transaction, bReplace)
            && context.stack.GetUndoCount() == nBefore + 1;
    }
    // Takes a barline index where Paste takes a measure. An index equal to the bar count names the
    // barline after the last bar, which the last test uses to append.
    bool PasteBars(int nBar, bool bReplace)
    {
        const int nBefore = context.stack.GetUndoCount();
        return clipboard.PasteAtBarline(&context.Manager(0), nBar, &context.transaction, bReplace)
            && context.stack.GetUndoCount() == nBefore + 1;
    }
};

std::string TagText(DWORD tag)
{
    // Puts the tag's bytes into a string from the highest to the lowest, for failure messages:
    // 0x41424344 gives "ABCD". The shift runs 24, 16, 8, 0 and must be signed, since the loop ends
    // when it reaches -8.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((tag >> shift) & 0xFF);
    return text;
}

// One of every kind of chunk and spanner in bars 1 to 3 of the piano's upper staff (the arpeggio
// chain reaching into the lower staff), all of it selected.
struct EveryKindBench : ClipboardBench
{
    using Fixture = ClipboardBench;
    // The order matters: chords come first because the tie, beam, tuplet and tremolo need them,
    // the clefs are relinked once they are all in place, and the selection comes last because it
    // flags just the objects that exist at that moment.
    EveryKindBench()
    {
        // New ids come from this transaction throughout. Setters ending in Direct and calls given
        // a null transaction change the score without recording, while calls that take &t run
        // inside Edit.
        CEditTransaction& t = context.transaction;
        CStemChunk* pA = Chord(1, 2000, 0x88002);
        pA->CreateNote(t.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88004);
        // pB and the next chord, at 18000, carry the same note code, so the tie inserted from pB
        // below has an equal note to reach.
        CStemChunk* pB = Chord(1, 10000, 0x88004);
        Chord(1, 18000, 0x88004);
        CStemChunk* pD = Chord(1, 26000, 0x88006);
        CStemChunk* pE = Chord(2, 2000, 0x88006);
        CStemChunk* pF = Chord(2, 18000, 0x88002);
        CStemChunk* pG = Chord(3, 2000, 0x88001);
        CStemChunk* pH = Chord(3, 10000, 0x88003);
        Chord(3, 20000, 0x88004);
        // The event joins the measure first, then the rest attaches to the event. Chords built by
        // hand follow the same order, with the notes created last.
        auto* pRestEvent = new CVerticalEventChunk(t.NewObjectId());
        pRestEvent->SetPositionDirect(26000);
        Measure(2)->AddChunk(pRestEvent);
        EXPECT_TRUE((new CRestChunk(t.NewObjectId(), 4, 1))->AttachToVerticalEvent(pRestEvent));
        CLyric lyric;
        lyric.Set(0, '-', "La");
        // The lyric is stored on the event and is no chunk of its own, so StaffTagCounts does not
        // see it. A lyric lost in a paste shows up in the byte comparison instead.
        pB->GetVerticalEvent()->SetLyricDirect(lyric, 0);

        // Two checks for two results: the inner one tests that the object was created, the outer
        // one that the edit around it went through.
        EXPECT_TRUE(Edit([&] { EXPECT_NE(pB->GetNotes()[0]->InsertTieToNext(&t, false), nullptr); }));
        EXPECT_TRUE(Edit([&] { EXPECT_NE(pD->GetNotes()[0]->InsertGlissando(&t), nullptr); }));
        EXPECT_NE(test::MakeSpanner<CSlurChunkData>(*this, 1, 2000, 1, 26000), nullptr);
        // Built without a transaction, so no undo step is recorded. The layout runs after both
        // stems are added because the segments are derived from them.
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Staff());
        pBeam->AddStem(pE);
        pBeam->AddStem(pF);
        pBeam->LayoutSegments();
        // The limits lie one unit outside the chords at 2000 and 10000, so both fall inside the
        // tuplet while the chord at 20000 stays out.
        CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, Measure(3), 1999, Measure(3), 10001);
        EXPECT_NE(pTuplet, nullptr);
        // EXPECT_NE reports a failure but lets the constructor run on, so the pointer still has to
        // be tested before use.
        if (pTuplet)
            pTuplet->AutoPlace(nullptr);
        EXPECT_TRUE(Edit([&] { EXPECT_NE(CLongTremoloChunkData::Create(&t, pG, pH), nullptr); }));
        CMeasure* pLower = context.Measure(0, 1, 1);
        // Placed at 2000 in bar 1, the same bar and position as pA, so the two arpeggios below
        // join chords that sound together.
        auto* pLowerEvent = new CVerticalEventChunk(t.NewObjectId());
        pLowerEvent->SetPositionDirect(2000);
        pLower->AddChunk(pLowerEvent);
        auto* pLowerStem = new CStemChunk(t.NewObjectId(), 4, 0);
        EXPECT_TRUE(pLowerStem->AttachToVerticalEvent(pLowerEvent));
        pLowerStem->CreateNote(t.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        // An arpeggio hangs on its event, which is why SelectBars and StaffTagCounts fetch it
        // through GetArpeggio(). Both ends are attached to their events before the upper one is
        // connected to the lower.
        auto* pUpperArpeggio = new CArpeggioChunk(t.NewObjectId(), CArpeggioChunk::KIND_ARROW);
        pUpperArpeggio->AttachToVerticalEvent(pA->GetVerticalEvent());
        auto* pLowerArpeggio = new CArpeggioChunk(t.NewObjectId(), CArpeggioChunk::KIND_ARROW);
        pLowerArpeggio->AttachToVerticalEvent(pLowerEvent);
        EXPECT_TRUE(pUpperArpeggio->ConnectRecorded(nullptr, pLowerArpeggio));

        EXPECT_NE(test::MakeSpanner<CHairpinChunkData>(*this, 1, 2000, 1, 26000, 1), nullptr);
        EXPECT_NE(test::MakeSpanner<CCrescendoChunkData>(*this, 2, 2000, 2, 18000, 1), nullptr);
        // Runs from bar 1 into bar 2, as the accelerando below runs from bar 1 to bar 3. Such
        // spanners matter later, when bar 2 alone is selected and they reach out of the copied
        // columns.
        EXPECT_NE(test::MakeSpanner<CAll8ChunkData>(*this, 1, 2000, 2, 2000, 5), nullptr);
        EXPECT_NE(test::MakeSpanner<CTrillChunkData>(*this, 2, 2000, 2, 18000), nullptr);
        EXPECT_NE(test::MakeSpanner<CAccelerandoChunkData>(
                      *this, 1, 10000, 3, 10000, CAccelerandoChunkData::KIND_RITENUTO),
            nullptr);
        // Starts at position 0, ahead of the bar's first chord at 2000, so this spanner is not
        // tied to a chord position at its start.
        EXPECT_NE(test::MakeSpanner<COssiaChunkData>(*this, 2, 0, 2, 32768), nullptr);
        EXPECT_TRUE(Edit([&] {
            EXPECT_NE(CLongPedalChunkData::Create(&t, 0, Measure(1), 2000, Measure(2), 18000), nullptr);
        }));
        EXPECT_TRUE(Edit([&] { CTempoRubatoChunk::Create(&t, Measure(1), 8000, t.NewObjectId(), -40); }));

        // The nine chunks land at 1000, 3000 and so on up to 17000. These odd thousands avoid the
        // bar's chords at 2000 and 18000 and its rest at 26000, so no two of them share a
        // position.
        int nPosition = 1000;
        for (CMeasureChunk* pChunk : std::initializer_list<CMeasureChunk*> {
                 new CDynaSymbolChunk(t.NewObjectId(), 3),
                 new CTextChunk(t.NewObjectId()),
                 new CRehearsalChunk(t.NewObjectId(), 2),
                 new CExpressionChunk(t.NewObjectId(), 1),
                 new CTempoMarkChunk(t.NewObjectId()),
                 new CTempoSymbolChunk(t.NewObjectId(), 1),
                 new CBreathChunk(t.NewObjectId(), 1),
                 new CGuitarChordChunk(t.NewObjectId()),
                 new CPedalChunk(t.NewObjectId(), CPedalChunk::TYPE_PRESS),
             }) {
            pChunk->SetPositionDirect(nPosition);
            nPosition += 2000;
            Measure(2)->AddChunk(pChunk);
        }
        // MIDI events sound at their time, at position 0. A program change places itself by its time
        // among the events already in the measure, which a paste brings in a different order, so it
        // sounds at the measure's start here.
        DWORD time = 960;
        for (const DWORD tag : { CControlEvChunk::TAG, CPitchBendChunk::TAG, CChanPressureChunk::TAG,
                 CKeyPressureChunk::TAG, CProgramChangeChunk::TAG }) {
            TMidiChunkData data;
            data.tag = tag;
            // The first four events get 960, 1440, 1920 and 2400. The program change comes last in
            // the list and takes 0 instead of the running time.
            data.time = tag == CProgramChangeChunk::TAG ? 0 : time;
            data.nVoice = 1;
            data.param1 = 7;
            data.param2 = 64;
            time += 480;
            EXPECT_TRUE(Edit([&] {
                EXPECT_NE(CMidiChunk::Insert(&t, Measure(3), t.NewObjectId(), data), nullptr) << TagText(tag);
            }));
        }
        // Bar 1 starts with the clefs in force, as a copy does.
        Measure(1)->AddChunk(new CClefChunk(t.NewObjectId(), CClefChunk::KIND_TREBLE));
        context.Measure(0, 1, 1)->AddChunk(new CClefChunk(t.NewObjectId(), CClefChunk::KIND_BASS));
        // Lies between the chords of bar 3 at 10000 and 20000, so the clef changes inside the bar.
        // A later test finds this clef again by looking for a position above 0.
        auto* pClefChange = new CClefChunk(t.NewObjectId(), CClefChunk::KIND_BASS);
        pClefChange->SetPositionDirect(16384);
        Measure(3)->AddChunk(pClefChange);
        // Each event keeps a link to the clef it stands under, and these clefs were added
        // directly, so the links of both staves are rebuilt before anything reads or copies them.
        Staff()->RelinkClefs();
        context.Manager(0).GetStaff(1)->RelinkClefs();
        SelectBars(1, 3);
    }
    // Selects every chunk of the bars in both piano staves, and every spanner.
    void SelectBars(int nFirst, int nLast)
    {
        // Flags are only added here, never cleared. A caller that wants these bars alone has to
        // deselect the rest first.
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            CStaff* pStaff = context.Manager(0).GetStaff(nStaff);
            for (int nBar = nFirst; nBar <= nLast; ++nBar) {
                for (CMeasureChunk* pChunk : pStaff->GetMeasure(nBar)->GetChunks()) {
                    pChunk->Select();
                    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
                    // Reached through the event; flagging the event alone would leave the
                    // arpeggio's own flag unset.
                    if (pEvent && pEvent->GetArpeggio())
                        pEvent->GetArpeggio()->Select();
                    // pEvent is part of the loop condition, so for a chunk that is no vertical
                    // event the loop ends before the null pointer is used.
                    for (int v = 0; pEvent && v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                        if (CDurationChunk* pVoice = pEvent->GetVoice(v)) {
                            pVoice->Select();
                            // Select also flags the notes, which the flag on the voice alone does
                            // not set. It sets the stem and the event a second time, which changes
                            // nothing.
                            if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
                                Select(pStem);
                        }
                    }
                }
            }
            // Ignores nFirst and nLast on purpose of coverage: even for SelectBars(2, 2) a slur
            // lying in bar 1 is flagged, and the copy has to decide which spanners fit.
            for (CLongChunkData* pSpanner : pStaff->GetSpanners())
                pSpanner->Select();
        }
    }
};

// How many objects of each tag a staff holds in its measures (vertical events counted with their
// voices and notes; what is never stored left out) and among its spanners.
std::map<DWORD, int> StaffTagCounts(const CStaff& staff)
{
    // operator[] starts a missing tag at 0, so the increments below need no setup, and a tag the
    // staff does not hold has no entry.
    std::map<DWORD, int> counts;
    for (int nBar = 0; nBar < staff.GetMeasureCount(); ++nBar) {
        for (const CMeasureChunk* pChunk : staff.GetMeasure(nBar)->GetChunks()) {
            // Spanner segments and pedal visitors are laid out afresh, not pasted.
            if (pChunk->IsNeverStored())
                continue;
            ++counts[pChunk->GetTag()];
            const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
            if (pEvent && pEvent->GetArpeggio())
                ++counts[pEvent->GetArpeggio()->GetTag()];
            for (int v = 0; pEvent && v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                if (const CDurationChunk* pVoice = pEvent->GetVoice(v)) {
                    ++counts[pVoice->GetTag()];
                    // Notes are added as a number, not one at a time. The first chord of
                    // EveryKindBench thus counts as one event, one arpeggio, one stem and two
                    // notes.
                    if (const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice))
                        counts[CNoteChunk::TAG] += int(pStem->GetNotes().size());
                }
            }
        }
    }
    // A spanner counts once under its own tag, however many bars it crosses, because its segments
    // were skipped above.
    for (const CLongChunkData* pSpanner : staff.GetSpanners())
        ++counts[pSpanner->GetTag()];
    return counts;
}

// The bytes of a score once read back, so that ids are numbered the same way for any two scores.
std::vector<BYTE> NormalisedBytes(CScore& score)
{
    // Declared before the loaded score so that it outlives it: locals are destroyed in reverse
    // order, and the score was loaded into this document.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = test::LoadScoreBytes(test::SaveScoreBytes(score), document);
    // Saving, loading and saving again gives both scores of a comparison the same treatment. If
    // the bytes cannot be loaded, the result is an empty vector.
    return pLoaded ? test::SaveScoreBytes(*pLoaded) : std::vector<BYTE>();
}

} // namespace

TEST(ScoreClipboardTest, TrimmingDropsEmptyEndBarsAndKeepsEmptyMiddleBars)
{
    ClipboardBench bench;
    // Bar arguments count from 0, so this chord and the next are in what the comment below calls
    // bars 2 and 4.
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    ClipboardBench::Select(bench.Chord(3, 8192, 0x8006));
    ASSERT_EQ(CScoreClipboard::CountSelectedParts(bench.context.Score()), 1);
    // The first flag asks for trimming; another test passes false to keep the empty bars. Trimming
    // cuts bars at the two ends and staves without content, but no bar in between.
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    CSystemManager& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager();
    // Bars 2 to 4: the empty bar between two bars with chords stays; the empty bass staff goes.
    ASSERT_EQ(copy.GetSystemCount(), 3);
    ASSERT_EQ(copy.GetStaffCount(), 1);
    // The copy numbers its bars from 0 again: its bars 0, 1 and 2 are the source's bars 1, 2 and
    // 3. Positions inside a bar stay as they were.
    EXPECT_EQ(ClipboardBench::EventPositions(*copy.GetStaff(0)->GetMeasure(0)), std::vector<int> { 0 });
    EXPECT_TRUE(ClipboardBench::EventPositions(*copy.GetStaff(0)->GetMeasure(1)).empty());
    EXPECT_EQ(ClipboardBench::EventPositions(*copy.GetStaff(0)->GetMeasure(2)), std::vector<int> { 8192 });
}

TEST(ScoreClipboardTest, ClefOfARemovedLeadingBarMovesToTheNextBar)
{
    ClipboardBench bench;
    CStaff* pBass = bench.context.Manager(0).GetStaff(1);
    // Bar 6 of the bass staff changes to the treble clef at its start.
    CMeasure* pClefBar = pBass->GetMeasure(5);
    // Whatever the bench's score already holds in this bar moves to position 0 and is selected.
    // The check of the kind at the end relies on a treble clef being among it.
    for (CMeasureChunk* pChunk : pClefBar->GetChunks()) {
        pChunk->SetPositionDirect(0);
        pChunk->Select();
    }
    // The clef was moved directly, so the staff's links are rebuilt before the copy looks for the
    // clef in force.
    pBass->RelinkClefs();
    // A chord in the bass staff's bar 7.
    auto* pEvent = new CVerticalEventChunk(bench.context.transaction.NewObjectId());
    pBass->GetMeasure(6)->AddChunk(pEvent);
    auto* pStem = new CStemChunk(bench.context.transaction.NewObjectId(), 4, 0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    pStem->CreateNote(bench.context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x8004);
    ClipboardBench::Select(pStem);
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    CSystemManager& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager();
    // Bars 5 and 6 both hold something selected, but bar 5 holds no chord. Trimming removes it,
    // and its clef has to survive as the start clef of the one bar left.
    ASSERT_EQ(copy.GetSystemCount(), 1);
    ASSERT_EQ(copy.GetStaffCount(), 1);
    // May be null when a bar has no start clef, so it is asserted before its kind is read.
    const CClefChunk* pClef = copy.GetStaff(0)->GetMeasure(0)->GetStartClef();
    ASSERT_NE(pClef, nullptr);
    EXPECT_EQ(pClef->GetKind(), CClefChunk::KIND_TREBLE);
}

TEST(ScoreClipboardTest, CopyWithoutSelectionOrPasteOfAnEmptyClipboardDoesNothing)
{
    ClipboardBench bench;
    bench.Chord(1, 0, 0x8004);
    // The chord exists but is not selected. The copy must come out empty and not fall back to the
    // whole part.
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    EXPECT_TRUE(bench.clipboard.IsEmpty());
    const int nUndo = bench.context.stack.GetUndoCount();
    // Calls the clipboard directly, since bench.Paste would return false both for a refused paste
    // and for a wrong step count. Here the refusal and the untouched stack are checked separately.
    EXPECT_FALSE(bench.clipboard.PasteAtPosition(bench.Measure(0), 0, &bench.context.transaction, false));
    EXPECT_FALSE(
        bench.clipboard.PasteAtBarline(&bench.context.Manager(0), 0, &bench.context.transaction, false));
    EXPECT_EQ(bench.context.stack.GetUndoCount(), nUndo);
}

TEST(ScoreClipboardTest, EachPasteIsOneUndoStepWithFreshIds)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    // Saved after the chord is added and copied, so the two undos at the end must lead back to
    // exactly this state.
    const std::vector<BYTE> before = bench.context.Save();
    ASSERT_TRUE(bench.Paste(bench.Measure(5), 0, false));
    const std::set<DWORD> first = ClipboardBench::EventIds(*bench.Measure(5));
    ASSERT_TRUE(bench.Paste(bench.Measure(6), 0, false));
    const std::set<DWORD> second = ClipboardBench::EventIds(*bench.Measure(6));
    // Asserted before begin() is dereferenced below, which an empty set would not allow.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Both bars received the same clipboard content, so equal ids here would mean that two objects
    // of one score share an id.
    EXPECT_NE(*first.begin(), *second.begin());
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO)[0], CString("Paste"));
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO)[1], CString("Paste"));
    // Two pastes need two undos. If a paste split into several steps, the score would still hold
    // part of it after these calls.
    ASSERT_TRUE(bench.context.stack.Undo());
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.context.Save(), before);
}

// The voice table of a paste: the clipboard's voices the destination holds map onto them, the
// others are appended; the staves of a voice that moves take the new number; one undo step puts
// back table and staves.
TEST(ScoreClipboardTest, PastedVoicesMapOntoTheDestinationsAndStavesFollowARenumbering)
{
    ClipboardBench bench;
    CScore& destination = bench.context.Score();
    const int nOld = destination.GetInstrumentTemplates().GetCount();
    // The test uses entries 1, 2 and 3 of the table, so it needs at least four.
    ASSERT_GT(nOld, 3);
    // A bare score stands in for the clipboard's: PasteVoices takes two scores, and the voice
    // table is all this one is given.
    CScore clipboard;
    CInstrumentTemplates voices = destination.GetInstrumentTemplates();
    TInstrumentTemplate harp = voices.GetEntry(1);
    // Renaming entry 1 makes it differ from the destination's entry 1, so it cannot map onto it
    // and has to be appended. The other entries stay equal.
    harp.SetName("Harp of the copy");
    voices.SetEntry(1, harp);
    clipboard.SetInstrumentTemplates(voices);
    CStaff* pUpper = bench.context.Manager(0).GetStaff(0);
    CStaff* pLower = bench.context.Manager(0).GetStaff(1);
    // Set without a transaction, so the undo at the end does not touch these two values; the bytes
    // saved next already include them.
    pUpper->SetInstrumentTemplate(nullptr, 2);
    pLower->SetInstrumentTemplate(nullptr, 3);
    const std::vector<BYTE> before = bench.context.Save();

    // Starts as all zeros, so the 255 expected below for entry 255 has to be written by
    // PasteVoices.
    std::array<int, 256> map {};
    {
        // The group spans the change of the table and the change of the staves, and its block ends
        // before the checks, so a single Undo() takes both back.
        CEditGroup group(&bench.context.transaction, CScoreClipboard::IDS_PASTE);
        CScore::PasteVoices(clipboard, destination, &bench.context.transaction, map);
        // The pair says that voice 2 becomes voice 0. The upper staff uses 2 and changes; the
        // lower staff uses 3, which has no pair, and keeps it.
        bench.context.Manager(0).RemapVoices(&bench.context.transaction, { { 2, 0 } });
    }
    EXPECT_EQ(destination.GetInstrumentTemplates().GetCount(), nOld + 1);
    EXPECT_EQ(map[0], 0);
    // Entries run from 0 to nOld - 1 before the paste, so the appended one gets the index nOld.
    EXPECT_EQ(map[1], nOld) << "the changed voice is appended";
    EXPECT_EQ(map[2], 2);
    EXPECT_EQ(map[255], 255) << "voices the clipboard lacks map to themselves";
    EXPECT_STREQ(destination.GetInstrumentTemplates().GetEntry(nOld).name, "Harp of the copy");
    EXPECT_EQ(pUpper->GetInstrumentTemplate(), 0);
    EXPECT_EQ(pLower->GetInstrumentTemplate(), 3);
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.context.Save(), before);
}

TEST(ScoreClipboardTest, ReplacingPasteClearsTheRangeAndPlainPasteMerges)
{
    for (const bool bReplace : { false, true }) {
        SCOPED_TRACE(bReplace);
        // A fresh bench for each round, so the chords pasted by the merging round are not there
        // when the replacing round runs.
        ClipboardBench bench;
        ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
        ClipboardBench::Select(bench.Chord(1, 16384, 0x8006));
        bench.clipboard.CopySelection(&bench.Piano(), true, true);
        // Added after the copy, so these two chords belong to the destination alone. The one at
        // 8192 lies between the copied chords at 0 and 16384 and tells the two modes apart.
        bench.Chord(5, 8192, 0x8002);
        bench.Chord(5, 24576, 0x8002);
        ASSERT_TRUE(bench.Paste(bench.Measure(5), 0, bReplace));
        // The range runs from the first copied chord to the last: the chord at 24576 lies after it.
        const std::vector<int> expected
            = bReplace ? std::vector<int> { 0, 16384, 24576 } : std::vector<int> { 0, 8192, 16384, 24576 };
        EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(5)), expected);
    }
}

TEST(ScoreClipboardTest, ContentStartingInALaterBarLandsAtThePosition)
{
    ClipboardBench bench;
    // The first selected chord sits two bars and 4096 into the part. The paste must ignore both
    // offsets and put it exactly at the given position.
    ClipboardBench::Select(bench.Chord(2, 4096, 0x8004));
    // Without trimming the copy keeps its empty leading bars.
    bench.clipboard.CopySelection(&bench.Piano(), false, true);
    ASSERT_EQ(bench.clipboard.GetCopiedPart()->GetSystemManager()->GetSystemCount(), 8);
    // The chord lands at 8192 in bar 5, not at 8192 + 4096 and not two bars further on: the paste
    // point stands for the first copied content, not for the start of the copy.
    ASSERT_TRUE(bench.Paste(bench.Measure(5), 8192, false));
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(5)), std::vector<int> { 8192 });
    // Bars around the target must stay empty. Bar 2 is not in the list because it holds the source
    // chord.
    for (int nBar : { 3, 4, 6 })
        EXPECT_TRUE(ClipboardBench::EventPositions(*bench.Measure(nBar)).empty()) << nBar;
}

TEST(ScoreClipboardTest, PlainBarlinePasteAfterAReplaceMerges)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    bench.Chord(4, 16384, 0x8002);
    const int nBars = bench.context.Manager(0).GetSystemCount();
    ASSERT_TRUE(bench.PasteBars(4, true));
    // Without the option for new bars, a barline paste writes into the bars already there, so the
    // count stays the same.
    EXPECT_EQ(bench.context.Manager(0).GetSystemCount(), nBars);
    // A replacing paste at a barline clears the bar as a whole: the chord at 16384 goes although
    // the one copied chord is at 0. A replacing paste at a position clears just the range between
    // the copied chords.
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(4)), std::vector<int> { 0 });
    // The replacing paste removed this chord, so it is put back to give the plain paste something
    // to merge with.
    bench.Chord(4, 16384, 0x8002);
    ASSERT_TRUE(bench.PasteBars(4, false));
    // The replace choice belongs to a single call. If it stayed in the options after the first
    // paste, the second would clear the bar again.
    EXPECT_FALSE(bench.clipboard.GetOptions().IsSet(TPasteOptions::REPLACE));
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(4)), (std::vector<int> { 0, 16384 }));
}

// The paste-dialog setting installed as the program's settings meanwhile.
class CPasteDialogSetting : public IPropertiesOwner
{
public:
    // The previous owner is stored in the initialiser, before SetSettingsApp(this) runs; read
    // later, it would be this object itself. The property is added before the installation, so the
    // setting has its value from the moment it can be looked up.
    explicit CPasteDialogSetting(bool bValue)
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        AddBool(CScoreClipboard::SETTING_PASTE_DIALOG, false, bValue);
        SetSettingsApp(this);
    }
    // Puts back the owner found at construction. Objects of this class must therefore end in the
    // reverse order of their creation, which block scopes ensure.
    ~CPasteDialogSetting() override { SetSettingsApp(m_pPrevious); }

private:
    // Held but not owned; it has to outlive this object, because the destructor installs it again.
    IPropertiesOwner* m_pPrevious;
};

// The options are asked for only while the setting and the clipboard's show flag are both on; a
// refused prompt pastes nothing, and a prompt that clears the flag is not asked again.
TEST(ScoreClipboardTest, BarlinePasteAsksOnlyWhileTheSettingAndTheShowFlagAreOn)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    int nPrompts = 0;
    // Returning false refuses the paste, while the flag cleared just before stays cleared. The
    // test uses this to separate the answer to one prompt from the decision to ask again.
    bench.clipboard.SetOptionsPrompt([&nPrompts](CScoreClipboard& clipboard) {
        ++nPrompts;
        clipboard.SetShowDialog(false); // the user clears the box, then cancels
        return false;
    });
    {
        // Setting off, show flag still on: the paste goes through without a prompt. The block ends
        // before the second setting is created, so the two never overlap.
        CPasteDialogSetting off(false);
        ASSERT_TRUE(bench.PasteBars(3, false));
        EXPECT_EQ(nPrompts, 0);
    }
    CPasteDialogSetting on(true);
    const int nUndo = bench.context.stack.GetUndoCount();
    // Ids instead of positions: an event removed and replaced by a new one at the same place would
    // be noticed too.
    const std::set<DWORD> before = ClipboardBench::EventIds(*bench.Measure(4));
    EXPECT_FALSE(
        bench.clipboard.PasteAtBarline(&bench.context.Manager(0), 4, &bench.context.transaction, false));
    EXPECT_EQ(nPrompts, 1);
    EXPECT_EQ(bench.context.stack.GetUndoCount(), nUndo);
    EXPECT_EQ(ClipboardBench::EventIds(*bench.Measure(4)), before);
    // The setting is still on, but the prompt has cleared the show flag, so this paste runs
    // unasked and succeeds where the previous call was refused.
    ASSERT_TRUE(bench.PasteBars(4, false));
    EXPECT_EQ(nPrompts, 1) << "the cleared show flag keeps the dialog away";
}

// The copy brings five text styles of its score; texts use two of them. A paste, at a position or
// at a barline, leaves the destination with exactly those two appended, its texts renumbered onto
// them; undo takes both away.
TEST(ScoreClipboardTest, APasteKeepsOnlyTheTextStylesItsTextsUse)
{
    for (const bool bAtBarline : { false, true }) {
        SCOPED_TRACE(bAtBarline ? "at a barline" : "at a position");
        ClipboardBench source;
        CETextStyleMgr styles = source.context.Score().GetTextStyles();
        // Index of the first style added below, so the copied styles are nFirstCopied to
        // nFirstCopied + 4.
        const int nFirstCopied = styles.GetCount();
        for (int i = 0; i < 5; ++i) {
            tagETextStyle style = styles.GetAt(0);
            style.SetName(("Copied style " + std::to_string(i)).c_str());
            // Heights run from -30 to -34, so the five styles differ in more than their names and
            // none can stand in for another.
            style.lf.lfHeight = -(30 + i);
            styles.Add(style);
        }
        source.context.Score().SetTextStyles(styles);
        int nPosition = 4096;
        // The first text uses the later style of the two. Text order and table order then
        // disagree, which shows whether each text is renumbered to its own style.
        for (const int nStyle : { nFirstCopied + 3, nFirstCopied + 1 }) {
            auto* pText = new CTextChunk(source.context.transaction.NewObjectId());
            pText->SetPositionDirect(nPosition);
            nPosition += 8192;
            source.Measure(1)->AddChunk(pText);
            ASSERT_TRUE(pText->SetStyle(nullptr, nStyle));
            pText->Select();
        }
        source.clipboard.CopySelection(&source.Piano(), true, true);
        ASSERT_FALSE(source.clipboard.IsEmpty());

        ClipboardBench destination;
        const int nBefore = destination.context.Score().GetTextStyles().GetCount();
        const std::vector<BYTE> saved = destination.context.Save();
        CEditTransaction& t = destination.context.transaction;
        // The clipboard of one bench pastes into the score of another, so the manager, the measure
        // and the transaction must all come from the destination.
        ASSERT_TRUE(bAtBarline ? source.clipboard.PasteAtBarline(&destination.context.Manager(0), 2, &t, true)
                               : source.clipboard.PasteAtPosition(destination.Measure(2), 0, &t, false));
        const CETextStyleMgr& pasted = destination.context.Score().GetTextStyles();
        ASSERT_EQ(pasted.GetCount(), nBefore + 2);
        // The kept styles are appended in table order, 1 before 3, although the text using style 3
        // comes first in the bar.
        EXPECT_STREQ(pasted.GetAt(nBefore).szName, "Copied style 1");
        EXPECT_STREQ(pasted.GetAt(nBefore + 1).szName, "Copied style 3");
        std::vector<int> used;
        for (const CMeasureChunk* pChunk : destination.Measure(2)->GetChunks())
            if (const auto* pText = dynamic_cast<const CTextChunk*>(pChunk))
                used.push_back(pText->GetStyleIndex());
        // The text at 4096 used style 3, now at nBefore + 1; the text at 12288 used style 1, now
        // at nBefore. Hence the descending pair.
        EXPECT_EQ(used, (std::vector<int> { nBefore + 1, nBefore }));
        ASSERT_TRUE(destination.context.stack.Undo());
        EXPECT_EQ(destination.context.Score().GetTextStyles().GetCount(), nBefore);
        EXPECT_TRUE(destination.context.Save() == saved);
    }
}

TEST(ScoreClipboardTest, BarlinePasteInsertsNewBarsWhenAsked)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 0, 0x8004));
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    // The options are changed as a copy and take effect with SetOptions.
    TPasteOptions options = bench.clipboard.GetOptions();
    options.Set(TPasteOptions::INSERT_NEW_BARS, true);
    bench.clipboard.SetOptions(options);
    const std::vector<BYTE> before = bench.context.Save();
    const int nBars = bench.context.Manager(0).GetSystemCount();
    ASSERT_TRUE(bench.PasteBars(2, false));
    // Trimming left a copy of one bar, so one bar is inserted. The undo below has to remove that
    // bar as well as its chord.
    EXPECT_EQ(bench.context.Manager(0).GetSystemCount(), nBars + 1);
    EXPECT_EQ(ClipboardBench::EventPositions(*bench.Measure(2)), std::vector<int> { 0 });
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(bench.context.Save(), before);
}

// The position and clef kind of each vertical event of a measure, and the positions of its clefs.
std::vector<std::pair<int, int>> EventClefs(const CMeasure& measure)
{
    // Reads the clef each event is linked to and does not search the bar for one, so a link left
    // stale by a paste would show. An event without a clef gives 0.
    std::vector<std::pair<int, int>> clefs;
    for (const CMeasureChunk* pChunk : measure.GetChunks())
        if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
            clefs.emplace_back(pEvent->GetPosition(), pEvent->GetClef() ? pEvent->GetClef()->GetKind() : 0);
    return clefs;
}
// Lists the clef chunks themselves, where EventClefs lists their effect. Together they tell a clef
// at the wrong place from a wrong link.
std::vector<int> ClefPositions(const CMeasure& measure)
{
    std::vector<int> positions;
    for (const CMeasureChunk* pChunk : measure.GetChunks())
        if (pChunk->GetTag() == CClefChunk::TAG)
            positions.push_back(pChunk->GetPosition());
    return positions;
}

TEST(ScoreClipboardTest, ACopiedRangeCarriesTheClefInForceAndTheClefsInsideIt)
{
    constexpr int kBass = CClefChunk::KIND_BASS;
    constexpr int kAlto = 4;
    constexpr int kTenor = 5;
    ClipboardBench bench;
    // Adds the clef without relinking. The staff is relinked once, after the chords are in as
    // well, so that each event finds its clef.
    const auto addClef = [&](int nBar, int nPosition, int nKind) {
        auto* pClef = new CClefChunk(bench.context.transaction.NewObjectId(), nKind);
        pClef->SetPositionDirect(nPosition);
        bench.Measure(nBar)->AddChunk(pClef);
    };
    // Bar 2 changes to the bass clef inside it; bar 3 to the alto clef before its first chord and
    // to the tenor clef between its two chords. Only the chords are selected.
    addClef(1, 16384, kBass);
    addClef(2, 2048, kAlto);
    addClef(2, 12288, kTenor);
    ClipboardBench::Select(bench.Chord(2, 4096, 0x8004));
    ClipboardBench::Select(bench.Chord(2, 20480, 0x8004));
    bench.Staff()->RelinkClefs();
    // Checks the setup before the copy: the alto clef at 2048 governs the chord at 4096, and the
    // tenor clef at 12288 the chord at 20480.
    ASSERT_EQ(EventClefs(*bench.Measure(2)),
        (std::vector<std::pair<int, int>> { { 4096, kAlto }, { 20480, kTenor } }));

    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    CSystemManager& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager();
    ASSERT_EQ(copy.GetSystemCount(), 1);
    const CMeasure& copied = *copy.GetStaff(0)->GetMeasure(0);
    ASSERT_NE(copied.GetStartClef(), nullptr);
    // This clef stands in bar 1, outside the copied bar, and was not selected. It comes along
    // because the copied bar starts under it, even though the alto clef takes over before the
    // first chord.
    EXPECT_EQ(copied.GetStartClef()->GetKind(), kBass) << "the clef in force where the copy starts";
    EXPECT_EQ(EventClefs(copied), EventClefs(*bench.Measure(2)));

    {
        SCOPED_TRACE("as new bars");
        const std::vector<BYTE> before = bench.context.Save();
        TPasteOptions options = bench.clipboard.GetOptions();
        const TPasteOptions saved = options;
        options.Set(TPasteOptions::INSERT_NEW_BARS, true);
        bench.clipboard.SetOptions(options);
        // Inserting one bar turns the old bar 5 into bar 6. It must still start under the clef
        // read here and not under the tenor clef that ends the pasted bar.
        const int nFollowingClef = bench.Measure(5)->GetStartClef()->GetKind();
        ASSERT_TRUE(bench.PasteBars(5, false));
        EXPECT_EQ(EventClefs(*bench.Measure(5)), EventClefs(*bench.Measure(2)));
        EXPECT_EQ(bench.Measure(6)->GetStartClef()->GetKind(), nFollowingClef);
        ASSERT_TRUE(bench.context.stack.Undo());
        EXPECT_EQ(bench.context.Save(), before);
        // Puts the options back, so the next block pastes into existing bars and does not insert
        // new ones.
        bench.clipboard.SetOptions(saved);
    }
    {
        SCOPED_TRACE("at a position, with the bars' settings");
        // A chord of bar 7 before the paste point keeps the clef it stands under (the tenor clef
        // in force since bar 3): the clefs before the first copied chord do not land before it.
        bench.Chord(6, 9000, 0x8004);
        bench.Staff()->RelinkClefs();
        TPasteOptions options = bench.clipboard.GetOptions();
        options.Set(TPasteOptions::COPY_MEASURE_SETTINGS, true);
        bench.clipboard.SetOptions(options);
        ASSERT_TRUE(bench.Paste(bench.Measure(6), 12288, false));
        // The first copied chord moves from 4096 to 12288, a shift of 8192, so the second goes
        // from 20480 to 28672. The chord at 9000 was there before and keeps its tenor clef.
        EXPECT_EQ(EventClefs(*bench.Measure(6)),
            (std::vector<std::pair<int, int>> { { 9000, kTenor }, { 12288, kAlto }, { 28672, kTenor } }));
        // The tenor clef follows the shift, 12288 + 8192 = 20480. The alto clef would reach 2048 +
        // 8192 = 10240, ahead of the paste point, and is placed at 12288 instead. The bass clef
        // from the start of the copy adds no clef here.
        EXPECT_EQ(ClefPositions(*bench.Measure(6)), (std::vector<int> { 12288, 20480 }));
    }
}

TEST(ScoreClipboardTest, SpannersReachingOutsideTheCopiedNotesAreLeftOut)
{
    ClipboardBench bench;
    ClipboardBench::Select(bench.Chord(1, 8192, 0x8004));
    ClipboardBench::Select(bench.Chord(2, 0, 0x8006));
    // The selected notes span bar 1 at 8192 to bar 2 at 0. The first case touches both limits
    // exactly and is kept, so the limits count as inside; the other two each overstep one of them.
    const struct
    {
        int nStartBar, nStartPosition, nEndBar, nEndPosition;
        bool bKept;
    } cases[] = {
        { 1, 8192, 2, 0, true }, // from the first note to the last
        { 1, 1000, 2, 0, false }, // starts before the first note
        { 1, 8192, 2, 20000, false }, // ends after the last note
    };
    std::vector<CHairpinChunkData*> hairpins;
    for (const auto& c : cases) {
        // All three hairpins are selected, so the two missing from the copy were dropped for their
        // reach and not for lack of a flag.
        hairpins.push_back(test::MakeSpanner<CHairpinChunkData>(
            bench, c.nStartBar, c.nStartPosition, c.nEndBar, c.nEndPosition, 1));
        ASSERT_NE(hairpins.back(), nullptr);
        hairpins.back()->Select();
    }
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    const CStaff& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(copy.GetSpanners().size(), 1u);
    const CLongChunkData& kept = *copy.GetSpanners()[0];
    EXPECT_EQ(kept.GetStart()->GetPosition(), 8192);
    EXPECT_EQ(kept.GetEnd()->GetPosition(), 0);
    // Both notes came along, the source kept all three.
    EXPECT_EQ(ClipboardBench::EventPositions(*copy.GetMeasure(0)), std::vector<int> { 8192 });
    // Leaving a spanner out of the copy must not remove it from the source staff.
    EXPECT_EQ(bench.Staff()->GetSpanners().size(), 3u);
}

TEST(ScoreClipboardTest, ATieBetweenTwoSelectedChordsIsCopiedWithThem)
{
    ClipboardBench bench;
    // Equal note codes on both sides of a barline, so the tie connects bar 1 to bar 2 and its copy
    // has to link notes in two different bars.
    CStemChunk* pFrom = bench.Chord(1, 8192, 0x88004);
    CStemChunk* pTo = bench.Chord(2, 0, 0x88004);
    CEditTransaction& t = bench.context.transaction;
    ASSERT_TRUE(bench.Edit([&] { EXPECT_NE(pFrom->GetNotes()[0]->InsertTieToNext(&t, false), nullptr); }));
    // The chords and their events are selected as a click selects them, the notes through them.
    for (CStemChunk* pStem : { pFrom, pTo }) {
        pStem->Select();
        pStem->GetVerticalEvent()->Select();
    }
    bench.clipboard.CopySelection(&bench.Piano(), true, true);
    ASSERT_FALSE(bench.clipboard.IsEmpty());
    const CStaff& copy = *bench.clipboard.GetCopiedPart()->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(copy.GetSpanners().size(), 1u);
    const auto* pTie = dynamic_cast<const CTieChunkData*>(copy.GetSpanners()[0]);
    ASSERT_NE(pTie, nullptr);
    // Both ends must be set before they are followed to their stems and events below.
    ASSERT_TRUE(pTie->GetStartNote() && pTie->GetEndNote());
    // The copied tie has to start at the copied note. Pointing back at the source's note would
    // link two scores.
    EXPECT_NE(pTie->GetStartNote(), pFrom->GetNotes()[0]);
    EXPECT_EQ(pTie->GetStartNote()->GetStem()->GetVerticalEvent()->GetPosition(), 8192);
    EXPECT_EQ(pTie->GetEndNote()->GetStem()->GetVerticalEvent()->GetPosition(), 0);
}

// Every kind copied from one score into another: pasted at the same barline it reproduces the
// source; pasted across a barline every object arrives with its links; undo restores the bytes.
TEST(ScoreClipboardTest, EveryKindPastesIntoAnotherScoreWithItsLinks)
{
    EveryKindBench source;
    source.clipboard.CopySelection(&source.Piano(), true, true);
    ASSERT_FALSE(source.clipboard.IsEmpty());
    // Sums both staves, because the arpeggio chain and its chord reach into the lower one.
    std::map<DWORD, int> copied;
    for (int nStaff = 0; nStaff < 2; ++nStaff)
        for (const auto& [tag, count] :
            StaffTagCounts(*source.clipboard.GetCopiedPart()->GetSystemManager()->GetStaff(nStaff)))
            copied[tag] += count;
    // The copy holds everything the source added to the fixture (clefs aside: a copy starts with
    // the clef in force).
    std::map<DWORD, int> added;
    // An untouched bench. Subtracting its counts from those of the source leaves what
    // EveryKindBench added; a tag both hold equally comes out as 0, and the copy must then hold
    // none of it.
    EveryKindBench::Fixture plain;
    for (int nStaff = 0; nStaff < 2; ++nStaff) {
        for (const auto& [tag, count] : StaffTagCounts(*source.context.Manager(0).GetStaff(nStaff)))
            added[tag] += count;
        for (const auto& [tag, count] : StaffTagCounts(*plain.context.Manager(0).GetStaff(nStaff)))
            added[tag] -= count;
    }
    for (const auto& [tag, count] : added)
        if (tag != CClefChunk::TAG) {
            EXPECT_EQ(copied[tag], count) << TagText(tag);
        }
    CScoreObjectList sourceObjects;
    source.context.Score().CollectObjects(sourceObjects);
    // The source is deselected after the copy, and the destination after its paste, so selection
    // flags cannot make the two scores differ in the comparison below.
    for (CScoreObject* pObject : sourceObjects)
        pObject->Deselect();

    {
        SCOPED_TRACE("at the same barline");
        ClipboardBench destination;
        const std::vector<BYTE> before = destination.context.Save();
        // Kept so that the second block starts from the options the clipboard had before this one
        // switched on the measure settings.
        const TPasteOptions options = source.clipboard.GetOptions();
        TPasteOptions withSettings = options;
        withSettings.Set(TPasteOptions::COPY_MEASURE_SETTINGS, true);
        source.clipboard.SetOptions(withSettings);
        // Barline 1 is where the copied bars begin in the source. Pasting there with replace puts
        // each object into the same bar as in the source, which allows a comparison of whole
        // scores.
        ASSERT_TRUE(source.clipboard.PasteAtBarline(
            &destination.context.Manager(0), 1, &destination.context.transaction, true));
        CScoreObjectList pasted;
        destination.context.Score().CollectObjects(pasted);
        for (CScoreObject* pObject : pasted)
            pObject->Deselect();
        // Compares with == inside EXPECT_TRUE, so a failure does not print two long byte vectors.
        // Normalising comes first because pasted objects have other ids than their sources.
        EXPECT_TRUE(NormalisedBytes(destination.context.Score()) == NormalisedBytes(source.context.Score()));
        ASSERT_TRUE(destination.context.stack.Undo());
        EXPECT_TRUE(destination.context.Save() == before);
        source.clipboard.SetOptions(options);
    }
    {
        SCOPED_TRACE("across a barline");
        ClipboardBench destination;
        const std::vector<BYTE> before = destination.context.Save();
        // Starting in the middle of bar 4 shifts three bars of content by part of a bar, so chords
        // and spanner ends that shared a bar may end up on two sides of a barline.
        ASSERT_TRUE(source.clipboard.PasteAtPosition(
            destination.Measure(4), 16384, &destination.context.transaction, false));
        std::map<DWORD, int> arrived;
        for (int nStaff = 0; nStaff < 2; ++nStaff)
            for (const auto& [tag, count] : StaffTagCounts(*destination.context.Manager(0).GetStaff(nStaff)))
                arrived[tag] += count;
        std::map<DWORD, int> fixture;
        // A bench without any paste gives the counts the destination had beforehand; they are
        // subtracted below, and a tag it lacks counts as 0.
        ClipboardBench plainDestination;
        for (int nStaff = 0; nStaff < 2; ++nStaff)
            for (const auto& [tag, count] :
                StaffTagCounts(*plainDestination.context.Manager(0).GetStaff(nStaff)))
                fixture[tag] += count;
        for (const auto& [tag, count] : copied) {
            if (tag == CClefChunk::TAG)
                continue;
            const auto found = fixture.find(tag);
            EXPECT_EQ(arrived[tag] - (found == fixture.end() ? 0 : found->second), count) << TagText(tag);
        }
        // Counting shows that the spanners arrived, and this check that they are complete after
        // crossing the barlines.
        for (const CLongChunkData* pSpanner : destination.Staff()->GetSpanners())
            EXPECT_TRUE(pSpanner->IsComplete()) << TagText(pSpanner->GetTag());
        ASSERT_TRUE(destination.context.stack.Undo());
        EXPECT_TRUE(destination.context.Save() == before);
    }
}

// A copy reads back only the bar columns from the first to the last holding selected content. It
// must give the clipboard that reading and trimming the whole part gives, ids included, copy after
// copy: the clef in force before the columns, spanners reaching out of them, selections at either
// end of the part and selections of nothing but a clef, which trimming takes past.
TEST(ScoreClipboardTest, CopyOfTheSelectedColumnsEqualsTheTrimmedCopyOfTheWholePart)
{
    EveryKindBench bench;
    CEditTransaction& t = bench.context.transaction;
    CStaff* pBass = bench.context.Manager(0).GetStaff(1);
    // The bass staff turns treble at the start of bar 5; a new time signature starts bar 5.
    auto* pTrebleAgain = new CClefChunk(t.NewObjectId(), CClefChunk::KIND_TREBLE);
    // The bass clef is in force before this bar and the treble clef from here on. The bass chords
    // added below in bars 4 and 6 stand on either side of the change.
    pBass->GetMeasure(5)->AddChunk(pTrebleAgain);
    pBass->RelinkClefs();
    CTimeSignatureChunk* pTime
        = bench.context.Manager(0).GetSystem(5)->InsertTimeSignatureDirect(t.NewObjectId());
    ASSERT_NE(pTime, nullptr);
    // Chords in bars 0 and 7 put the selected column at the very start and the very end of the
    // part, where nothing lies before or after it.
    CStemChunk* pFirstBar = bench.Chord(0, 0, 0x8004);
    CStemChunk* pBar5 = bench.Chord(5, 8192, 0x8006);
    CStemChunk* pBar6 = bench.Chord(6, 0, 0x8003);
    CStemChunk* pLastBar = bench.Chord(7, 16384, 0x8005);
    auto* pBassEvent = new CVerticalEventChunk(t.NewObjectId());
    pBass->GetMeasure(4)->AddChunk(pBassEvent);
    auto* pBassChord = new CStemChunk(t.NewObjectId(), 4, 0);
    ASSERT_TRUE(pBassChord->AttachToVerticalEvent(pBassEvent));
    pBassChord->CreateNote(t.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x8004);
    auto* pLateBassEvent = new CVerticalEventChunk(t.NewObjectId());
    pBass->GetMeasure(6)->AddChunk(pLateBassEvent);
    auto* pLateBassChord = new CStemChunk(t.NewObjectId(), 4, 0);
    ASSERT_TRUE(pLateBassChord->AttachToVerticalEvent(pLateBassEvent));
    pLateBassChord->CreateNote(t.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x8004);
    CClefChunk* pMidClef = nullptr;
    // Finds the clef change EveryKindBench placed inside bar 3; the test for a position above 0
    // passes over a clef at the start of the bar. The tag check is what makes the static_cast
    // valid.
    for (CMeasureChunk* pChunk : bench.Measure(3)->GetChunks())
        if (pChunk->GetTag() == CClefChunk::TAG && pChunk->GetPosition() > 0)
            pMidClef = static_cast<CClefChunk*>(pChunk);
    ASSERT_NE(pMidClef, nullptr);
    bench.Staff()->RelinkClefs();

    // Each case starts from an empty selection, since the select functions below only add flags.
    const auto deselectAll = [&] {
        CScoreObjectList objects;
        bench.context.Score().CollectObjects(objects);
        for (CScoreObject* pObject : objects)
            pObject->Deselect();
    };
    // The selections are stored as functions and run inside the loop, after the deselecting; made
    // here, they would be wiped or would pile up.
    const struct
    {
        const char* name;
        std::function<void()> select;
    } cases[] = {
        { "bars 1 to 3, with every spanner", [&] { bench.SelectBars(1, 3); } },
        { "bar 2 only: spanners reach out of it", [&] { bench.SelectBars(2, 2); } },
        { "a chord after a clef change of each staff", [&] { ClipboardBench::Select(pBar5); } },
        { "a chord of the bass staff, its bass clef set bars before",
            [&] { ClipboardBench::Select(pBassChord); } },
        { "a chord of the bass staff after it turned treble",
            [&] { ClipboardBench::Select(pLateBassChord); } },
        { "a chord and the time signature before it",
            [&] {
                pTime->Select();
                ClipboardBench::Select(pBar6);
            } },
        { "the first bar", [&] { ClipboardBench::Select(pFirstBar); } },
        { "the last bar", [&] { ClipboardBench::Select(pLastBar); } },
        { "a clef only", [&] { pMidClef->Select(); } },
        { "a clef and a later chord",
            [&] {
                pMidClef->Select();
                ClipboardBench::Select(pBar6);
            } },
        { "nothing", [] {} },
        { "bars 1 to 3 again", [&] { bench.SelectBars(1, 3); } },
    };
    CScoreClipboard whole;
    // Makes this clipboard read the whole part and trim it, which gives the reference result. It
    // lives through all cases, as bench.clipboard does, so the ids of both run on from copy to
    // copy.
    whole.SetWholePartCopy(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deselectAll();
        c.select();
        bench.clipboard.CopySelection(&bench.Piano(), true, true);
        whole.CopySelection(&bench.Piano(), true, true);
        // Both must agree on being empty before the private scores are dereferenced; an empty pair
        // has nothing more to compare.
        ASSERT_EQ(bench.clipboard.IsEmpty(), whole.IsEmpty());
        if (whole.IsEmpty())
            continue;
        EXPECT_TRUE(test::SaveScoreBytes(*bench.clipboard.GetPrivateScore())
            == test::SaveScoreBytes(*whole.GetPrivateScore()));
        // The next copy's ids follow on from the same count.
        EXPECT_EQ(
            *bench.clipboard.GetPrivateScore()->GetIdCounter(), *whole.GetPrivateScore()->GetIdCounter());
    }
}

// Marking a part walks only the bar columns holding a flagged object. Marks also change outside
// that walk (a copy's marks left behind, voices marked, spanner ends, bars selected whole, marks
// set on whole columns, staves or parts, deleted and restored chords): after each, the marks and
// the copy must be what marking every column gives, and the copy must paste.
TEST(ScoreClipboardTest, MarkingTheFlaggedColumnsEqualsMarkingTheWholePart)
{
    EveryKindBench bench;
    CEditTransaction& t = bench.context.transaction;
    CSystemManager& manager = bench.context.Manager(0);
    CPart& piano = bench.Piano();
    // Inserts a key signature just when the bar has none, so the cases below have one to select
    // either way.
    if (!bench.Measure(4)->GetKeySignature()) {
        ASSERT_NE(CKeySignatureChunk::Insert(nullptr, t.NewObjectId(), bench.Measure(4)), nullptr);
    }
    CKeySignatureChunk* pKey = bench.Measure(4)->GetKeySignature();
    ASSERT_NE(pKey, nullptr);
    CStemChunk* pBar5 = bench.Chord(5, 8192, 0x8006);
    CStemChunk* pBar6 = bench.Chord(6, 0, 0x8003);
    CStemChunk* pBar7 = bench.Chord(7, 16384, 0x8005);
    CLongChunkData* pSlur = nullptr;
    // Takes the slur EveryKindBench made in bar 1, found by tag among all spanners of the upper
    // staff.
    for (CLongChunkData* pSpanner : bench.Staff()->GetSpanners())
        if (pSpanner->GetTag() == CSlurChunkData::TAG)
            pSlur = pSpanner;
    ASSERT_NE(pSlur, nullptr);

    // Pairs each object's id with its mark in collection order, so two results are equal only if
    // the same objects carry the same marks.
    const auto marks = [&] {
        CScoreObjectList objects;
        bench.context.Score().CollectObjects(objects);
        std::vector<std::pair<DWORD, bool>> marked;
        for (const CScoreObject* pObject : objects)
            marked.emplace_back(pObject->GetObjectId(), pObject->IsMarked());
        return marked;
    };
    // Whole-bar selection is kept by the measure apart from the flags of its objects, so it is
    // cleared in a second pass. Marks are not reset here, which lets marks of one case reach the
    // next.
    const auto deselectAll = [&] {
        CScoreObjectList objects;
        bench.context.Score().CollectObjects(objects);
        for (CScoreObject* pObject : objects)
            pObject->Deselect();
        for (int nStaff = 0; nStaff < manager.GetStaffCount(); ++nStaff)
            for (int nBar = 0; nBar < manager.GetSystemCount(); ++nBar)
                manager.GetStaff(nStaff)->GetMeasure(nBar)->ClearWholeSelected();
    };
    const int kVoices[] = { 0 };
    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        { "bars 1 to 3 selected", [&] { bench.SelectBars(1, 3); } },
        { "their marks left behind, a chord of bar 6 selected", [&] { ClipboardBench::Select(pBar6); } },
        { "voices of bar 2 marked", [&] { bench.Measure(2)->MarkVoices(kVoices, 1, true, 0x7); } },
        { "voices of bar 2 marked, a chord of bar 7 selected",
            [&] {
                bench.Measure(2)->MarkVoices(kVoices, 1, true, 0x7);
                ClipboardBench::Select(pBar7);
            } },
        { "a slur selected", [&] { pSlur->Select(); } },
        { "one end of the slur marked", [&] { pSlur->GetEnd()->SetMarked(true); } },
        { "bar 4 selected whole, its key signature shared on",
            [&] { bench.Measure(4)->SetWholeSelected(); } },
        { "bar 5 selected whole", [&] { bench.Measure(5)->SetWholeSelected(); } },
        { "the key signature selected", [&] { pKey->Select(); } },
        { "a column marked", [&] { manager.GetSystem(6)->SetMarked(true); } },
        { "a staff marked", [&] { manager.GetStaff(1)->SetMarked(true); } },
        { "the part marked, a chord of bar 5 selected",
            [&] {
                piano.SetMarked(true);
                ClipboardBench::Select(pBar5);
            } },
        { "the selected chord of bar 5 deleted",
            [&] {
                // The next case undoes exactly this deletion, so the two must stay in this order
                // and no other step may remain on the stack between them.
                ClipboardBench::Select(pBar5);
                EXPECT_TRUE(bench.Edit([&] { EXPECT_TRUE(pBar5->GetVerticalEvent()->Delete(&t)); }));
            } },
        { "its deletion undone", [&] { bench.context.stack.Undo(); } },
        { "nothing", [] {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deselectAll();
        c.change();
        bench.clipboard.CopySelection(&piano, true, true);
        // The marks and the part's own flag are recorded before UpdateAllMarked() runs, because
        // that call marks the part again and would hide a difference.
        const auto flagged = marks();
        const bool bFlaggedMarked = piano.IsMarked();
        // Marks by walking all columns and reports whether anything is marked. The answer must
        // match the part's flag, and the marks must equal the ones just recorded.
        EXPECT_EQ(manager.UpdateAllMarked(), bFlaggedMarked);
        EXPECT_TRUE(marks() == flagged);
        // A new clipboard for each case, filled while the marks of the full walk are in place, so
        // its content is what full marking gives.
        CScoreClipboard reference;
        reference.CopySelection(&piano, true, true);
        ASSERT_EQ(bench.clipboard.IsEmpty(), reference.IsEmpty());
        if (reference.IsEmpty())
            continue;
        EXPECT_TRUE(test::SaveScoreBytes(*bench.clipboard.GetPrivateScore())
            == test::SaveScoreBytes(*reference.GetPrivateScore()));
        // Barline 8 is the one after the last bar, so the paste goes past the existing content.
        EXPECT_TRUE(bench.PasteBars(8, false));
        // Takes the paste back, so the next case finds the same bars, and a deletion made by a
        // case is again the latest step.
        bench.context.stack.Undo();
    }
}

} // namespace qm
