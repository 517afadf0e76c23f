// The ties and glissandi of note heads: finding targets, inserting and deleting with undo, the
// pitch a tied note sounds, the links in the note record, and re-spelling a measure around a
// changed pitch.
#include "editing/tests/editingfixtures.h"
#include "midi/model/midinote.h"
#include "score/model/part.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/glisschunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tiechunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm::test {
namespace {

// D4 and E4 on the treble staff of the fixture's piano (key of two sharps).
constexpr int kNoteTiesD4 = 0x87FFF;
// One code unit is one staff step, so D4 + 1 is E4 and E4 + 1 is F4. A code holds no alteration:
// under the key of two sharps the F4 code sounds 66 until an accidental changes it.
constexpr int kNoteTiesE4 = 0x88000;
constexpr int kNoteTiesF4 = 0x88001;
// The two modes passed to AcceptsTool. The same tool is asked about in both, and a tied note is
// expected to refuse the add mode and accept the remove mode.
constexpr DWORD kNoteTiesModeAdd = 0x10;
constexpr DWORD kNoteTiesModeRemove = 0x40;
constexpr int kNoteTiesToolTie = 16414;
// This tool is put to a stem, because it acts on a whole chord; the tie and glissando tools are
// put to single notes.
constexpr int kNoteTiesToolMultipleTie = 16415;
constexpr int kNoteTiesToolGlissando = 16557;

// Builds small scores for the tests by placing notes and rests directly on one staff. The helpers
// take only object ids from the transaction, and the tests read the undo count after building, so
// a difference of one belongs to the call under test alone.
struct CNoteTiesFixture
{
    CEditContext context;

    CStaff* Staff() { return context.Manager(0).GetStaff(0); }
    // Finds the event at exactly this position or creates it. Reusing an existing event is what
    // lets two calls with the same bar and position share one event, and so build a chord or put
    // two voices at one moment.
    CVerticalEventChunk* Event(int nBar, int nPosition)
    {
        CMeasure* pMeasure = Staff()->GetMeasure(nBar);
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            if (pEvent && pEvent->GetPosition() == nPosition)
                return pEvent;
        }
        // The position is set before the event joins the measure, and the id comes from the
        // context's transaction, the source the stems and notes use too.
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        return pEvent;
    }
    // A quarter note (or a chord note added to the stem of that voice) in the bar.
    CNoteChunk* Note(int nBar, int nPosition, int nVoice, int nCode, int nAccidental = 0)
    {
        CVerticalEventChunk* pEvent = Event(nBar, nPosition);
        // A stem already in this voice is reused, so calling Note twice with the same bar,
        // position and voice yields one stem with two heads. A rest in that voice fails the cast
        // and is treated like an empty voice, so do not mix the two at one place.
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(nVoice));
        if (!pStem) {
            pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
            pStem->SetVoiceDirect(nVoice);
            // The voice must be set before attaching. The attach call itself sits inside the
            // macro, so it must stay there or be moved out, not dropped with the check.
            EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        }
        CNoteChunk* pNote = pStem->CreateNote(context.transaction.NewObjectId());
        pNote->SetParam(CNoteChunk::PARAM_CODE, nCode);
        // Zero leaves the accidental unset, and the note then takes its alteration from the key or
        // from an earlier accidental in the bar.
        if (nAccidental != 0)
            pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, nAccidental);
        return pNote;
    }
    // Puts a rest into a voice that the caller knows to be free at this position; unlike Note, it
    // does not look for something already there.
    void Rest(int nBar, int nPosition, int nVoice)
    {
        auto* pRest = new CRestChunk(context.transaction.NewObjectId(), 4, 0);
        pRest->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pRest->AttachToVerticalEvent(Event(nBar, nPosition)));
    }
    // Filters the ties out of the staff's spanner list, which holds glissandi as well. The result
    // is a snapshot of pointers the staff holds, so call it again after an insert, delete, undo or
    // redo.
    std::vector<CTieChunkData*> Ties()
    {
        std::vector<CTieChunkData*> ties;
        for (CLongChunkData* pSpanner : Staff()->GetSpanners()) {
            if (auto* pTie = dynamic_cast<CTieChunkData*>(pSpanner))
                ties.push_back(pTie);
        }
        return ties;
    }
    // Every note of the staff and every tie agree on their links.
    void ExpectLinksAgree()
    {
        // First direction, from the tie to its notes. An end may be null, which is legal for a tie
        // that has lost a note, and then there is nothing to compare.
        for (CTieChunkData* pTie : Ties()) {
            if (CNoteChunk* pStart = pTie->GetStartNote()) {
                EXPECT_EQ(pStart->GetTie(CNoteChunk::LINK_OUTGOING), pTie);
            }
            if (CNoteChunk* pEnd = pTie->GetEndNote()) {
                EXPECT_EQ(pEnd->GetTie(CNoteChunk::LINK_INCOMING), pTie);
            }
        }
        // Second direction, from the notes to their ties. This pass is needed because a note still
        // pointing at a tie that has left the staff would not show up when starting from the
        // staff's own list.
        for (int b = 0; b < Staff()->GetMeasureCount(); ++b) {
            for (CMeasureChunk* pChunk : Staff()->GetMeasure(b)->GetChunks()) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
                // The event test sits in the loop condition, so a chunk that is not a vertical
                // event runs the loop zero times.
                for (int v = 0; pEvent && v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(v));
                    // A voice that is empty or holds a rest has no stem and yields an empty list,
                    // so the loop body is skipped without a separate test.
                    for (CNoteChunk* pNote : pStem ? pStem->GetNotes() : std::vector<CNoteChunk*>()) {
                        if (CTieChunkData* pIn = pNote->GetTie(CNoteChunk::LINK_INCOMING)) {
                            EXPECT_EQ(pIn->GetEndNote(), pNote);
                            EXPECT_TRUE(Staff()->HoldsSpanner(pIn));
                        }
                        if (CTieChunkData* pOut = pNote->GetTie(CNoteChunk::LINK_OUTGOING)) {
                            EXPECT_EQ(pOut->GetStartNote(), pNote);
                            EXPECT_TRUE(Staff()->HoldsSpanner(pOut));
                        }
                    }
                }
            }
        }
    }
    int UndoCount() { return context.stack.GetUndoCount(); }
};

// Follows one tie from bar 1 to bar 2 through insert, undo and redo. Saved bytes are compared at
// each stage, so a leftover link or changed record is caught even where no single check looks for
// it.
TEST(NoteTieTest, ATieAcrossTheBarlineInsertsUndoesAndRedoesExactly)
{
    CNoteTiesFixture f;
    CNoteChunk* pFrom = f.Note(1, 20000, 0, kNoteTiesD4);
    CNoteChunk* pTo = f.Note(2, 3000, 0, kNoteTiesD4);
    // The forward and backward searches have to agree on the pair before anything is inserted;
    // neither changes the score.
    EXPECT_EQ(pFrom->FindTieTarget(), pTo);
    EXPECT_EQ(pTo->FindTiePredecessor(), pFrom);
    EXPECT_TRUE(pFrom->CanStartTie());
    EXPECT_TRUE(pFrom->AcceptsTool(kNoteTiesModeAdd, kNoteTiesToolTie, 0));
    EXPECT_FALSE(pFrom->AcceptsTool(kNoteTiesModeRemove, kNoteTiesToolTie, 0));
    EXPECT_TRUE(pFrom->GetStem()->AcceptsTool(kNoteTiesModeAdd, kNoteTiesToolMultipleTie, 0));

    // Bytes and undo count are both taken just before the insert. The bytes are the state that
    // undo has to restore, and the count shows that the insert records one step without an open
    // group.
    const std::vector<BYTE> before = f.context.Save();
    const int nUndo = f.UndoCount();
    CTieChunkData* pTie = pFrom->InsertTieToNext(&f.context.transaction, false);
    ASSERT_NE(pTie, nullptr);
    EXPECT_EQ(f.UndoCount(), nUndo + 1);
    EXPECT_EQ(pTie->GetStartNote(), pFrom);
    EXPECT_EQ(pTie->GetEndNote(), pTo);
    EXPECT_EQ(pFrom->GetTieEndNote(), pTo);
    EXPECT_EQ(pTo->GetTieStartNote(), pFrom);
    // At or below the middle line the tie curves below.
    EXPECT_TRUE(pTie->IsBelowFlag());
    // The tie starts in bar 1 and ends in bar 2, and is held as two segments.
    EXPECT_EQ(pTie->GetSegments().size(), 2u);
    // Once the note has an outgoing tie the search reports no target, although the D4 in bar 2 is
    // still there. Tool acceptance turns round with it: adding was allowed before, removing is
    // allowed now.
    EXPECT_FALSE(pFrom->CanStartTie());
    EXPECT_EQ(pFrom->FindTieTarget(), nullptr);
    EXPECT_TRUE(pFrom->AcceptsTool(kNoteTiesModeRemove, kNoteTiesToolTie, 0));
    EXPECT_TRUE(pFrom->GetStem()->AcceptsTool(kNoteTiesModeRemove, kNoteTiesToolMultipleTie, 0));
    // A second tie from either end is refused and records nothing.
    EXPECT_EQ(pFrom->InsertTie(&f.context.transaction, pTo, false, 0), nullptr);
    EXPECT_EQ(f.UndoCount(), nUndo + 1);
    const std::vector<BYTE> after = f.context.Save();
    EXPECT_FALSE(after == before);

    ASSERT_TRUE(f.context.stack.Undo());
    // The note pointers stay usable here because undo takes back only the tie. The tie is not read
    // through pTie again; the staff and the notes are asked afresh.
    EXPECT_TRUE(f.context.Save() == before);
    EXPECT_TRUE(f.Ties().empty());
    EXPECT_EQ(pFrom->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(pTo->GetTie(CNoteChunk::LINK_INCOMING), nullptr);
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_TRUE(f.context.Save() == after);
    ASSERT_EQ(f.Ties().size(), 1u);
    EXPECT_EQ(pFrom->GetTieEndNote(), pTo);
    f.ExpectLinksAgree();
}

// Ties that run over barlines chain their measures: a measure's neighbours in the chain are the
// bars where the ties through it start and end.
TEST(NoteTieTest, TiesAcrossBarlinesChainTheirMeasures)
{
    CNoteTiesFixture f;
    CNoteChunk* pFrom = f.Note(1, 20000, 0, kNoteTiesD4);
    f.Note(2, 3000, 0, kNoteTiesD4);
    // Bar 2 holds two separate notes, the end of the first tie at 3000 and the start of the second
    // at 20000. They are not tied to each other, so any link between bars 1 and 3 has to come from
    // the measures.
    CNoteChunk* pSecondFrom = f.Note(2, 20000, 0, kNoteTiesD4);
    f.Note(3, 3000, 0, kNoteTiesD4);
    ASSERT_NE(pFrom->InsertTieToNext(nullptr, false), nullptr);
    ASSERT_NE(pSecondFrom->InsertTieToNext(nullptr, false), nullptr);
    CStaff& staff = *f.Staff();
    struct Case
    {
        int nBar;
        int nPrev; // -1: none
        // The neighbours are direct, one tie away. The first and last bars below are the ends of
        // the whole chain and are never absent, since a bar without such ties is its own chain.
        int nNext;
        int nFirst;
        int nLast;
    };
    // Bar 2 shows the difference: its neighbours are 1 and 3, and the chain ends are also 1 and 3.
    // Bar 1 has no previous bar, yet its chain reaches past its neighbour 2 to bar 3. Bars 0 and 4
    // lie outside and give themselves as both ends.
    const Case cases[] = {
        { 0, -1, -1, 0, 0 },
        { 1, -1, 2, 1, 3 },
        { 2, 1, 3, 1, 3 },
        { 3, 2, -1, 1, 3 },
        { 4, -1, -1, 4, 4 },
    };
    // Turns the -1 of the table into a null pointer, so absent and present neighbours can be
    // compared in the same way.
    const auto measureAt = [&](int nBar) { return nBar < 0 ? nullptr : staff.GetMeasure(nBar); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nBar);
        CMeasure* pMeasure = staff.GetMeasure(c.nBar);
        EXPECT_EQ(pMeasure->GetPrevTiedMeasure(), measureAt(c.nPrev));
        EXPECT_EQ(pMeasure->GetNextTiedMeasure(), measureAt(c.nNext));
        CMeasure* pFirst = nullptr;
        CMeasure* pLast = nullptr;
        pMeasure->GetTieChainEnds(&pFirst, &pLast);
        EXPECT_EQ(pFirst, measureAt(c.nFirst));
        EXPECT_EQ(pLast, measureAt(c.nLast));
    }
}

// Checks that pitch passes along a tie while the written note stays as it is. E4 is 64 and E#4 is
// 65; the plain E in the next bar is 64 alone and 65 once it is tied to the E#4.
TEST(NoteTieTest, ATiedNoteSoundsItsStartAndKeepsItsAlterationOverTheBarline)
{
    CNoteTiesFixture f;
    // E#4 tied to a plain E in the next bar, where the sharp is no longer in force.
    CNoteChunk* pFrom = f.Note(1, 20000, 0, kNoteTiesE4, CNoteChunk::ACC_SHARP);
    CNoteChunk* pTo = f.Note(2, 3000, 0, kNoteTiesE4);
    CNoteChunk* pLater = f.Note(2, 9000, 0, kNoteTiesE4);
    EXPECT_EQ(pFrom->GetMidiPitch(), 65);
    EXPECT_EQ(pTo->GetMidiPitch(), 64);
    ASSERT_NE(pFrom->InsertTieToNext(nullptr, false), nullptr);
    EXPECT_EQ(pTo->GetMidiPitch(), 65);
    // With true the tie is ignored and the note gives the pitch of its own spelling, 64, against
    // the 65 it sounds through the tie.
    EXPECT_EQ(pTo->GetMidiPitch(true), 64);
    // The sharp reaches only the tied note. It does not come into force for the rest of bar 2, so
    // the E at 9000 stays at 64.
    EXPECT_EQ(pLater->GetMidiPitch(), 64);
    // A save stores the predecessor's alteration for the tied note, not for the next one.
    f.context.Save();
    EXPECT_EQ(pTo->GetAlteration(), 1);
    EXPECT_EQ(pLater->GetAlteration(), 0);
    // A natural on the tied note stores its own alteration.
    pTo->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_NATURAL);
    // A second save is needed because the stored alteration is worked out while saving; before it
    // the field would still hold the 1 from the first save.
    f.context.Save();
    EXPECT_EQ(pTo->GetAlteration(), 0);

    // Moving the start moves the tied note with it; the other code leaves it alone.
    pFrom->SetParam(CNoteChunk::PARAM_CODE, kNoteTiesF4);
    EXPECT_EQ(pTo->GetCode(), kNoteTiesF4);
    pFrom->SetParam(CNoteChunk::PARAM_CODE_ONLY, kNoteTiesE4);
    // The two notes now have different codes, F4 and E4, although the tie between them remains.
    // PARAM_CODE moves the notes tied after a note, PARAM_CODE_ONLY just the note itself.
    EXPECT_EQ(pTo->GetCode(), kNoteTiesF4);
}

// The flat is set on the start note alone and takes E4 from 64 to 63. The tied note follows to 63,
// and one undo has to bring it back to 64.
TEST(NoteTieTest, AnAccidentalChangeReRecordsTheTiedNotesInOneUndoStep)
{
    CNoteTiesFixture f;
    CNoteChunk* pFrom = f.Note(1, 20000, 0, kNoteTiesE4);
    CNoteChunk* pTo = f.Note(2, 3000, 0, kNoteTiesE4);
    ASSERT_NE(pFrom->InsertTieToNext(nullptr, false), nullptr);
    // The tie was inserted with a null transaction and the count is read after it, so the one new
    // step is the accidental change.
    const int nUndo = f.UndoCount();
    EXPECT_TRUE(pFrom->ChangeAccidental(&f.context.transaction, CNoteChunk::ACC_FLAT));
    EXPECT_EQ(f.UndoCount(), nUndo + 1);
    EXPECT_EQ(pTo->GetMidiPitch(), 63);
    // The tied note sounds the flat without having one written on it: its own accidental flags
    // stay 0.
    EXPECT_EQ(pTo->GetAccidentalFlags(), 0);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pTo->GetMidiPitch(), 64);
}

// Saves a tie followed by a glissando and loads the bytes into a second score. The middle note
// ends the tie and starts the glissando, so its record has to carry links of both kinds and in
// both directions.
TEST(NoteTieTest, ATiedPairReadsBackWithBothLinks)
{
    CNoteTiesFixture f;
    CNoteChunk* pFrom = f.Note(3, 20000, 1, kNoteTiesE4);
    f.Note(4, 3000, 1, kNoteTiesE4);
    // The second argument hides the tie, which lets the test see that the flag survives the file.
    ASSERT_NE(pFrom->InsertTieToNext(nullptr, true), nullptr);
    CNoteChunk* pGlissEnd = f.Note(4, 9000, 1, kNoteTiesF4);
    CNoteChunk* pGlissStart = pFrom->GetTieEndNote();
    ASSERT_EQ(pGlissStart->FindGlissandoTarget(), pGlissEnd);
    ASSERT_NE(pGlissStart->InsertGlissando(nullptr), nullptr);
    const std::vector<BYTE> bytes = f.context.Save();

    // Declared before the score that is loaded with it, so it is destroyed after that score. The
    // second pair further down follows the same order.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, document);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(0);
    CTieChunkData* pTie = nullptr;
    CGlissChunkData* pGliss = nullptr;
    // Keeps the last spanner of each kind, which is enough because the score was saved with one
    // tie and one glissando.
    for (CLongChunkData* pSpanner : pStaff->GetSpanners()) {
        if (auto* p = dynamic_cast<CTieChunkData*>(pSpanner))
            pTie = p;
        if (auto* p = dynamic_cast<CGlissChunkData*>(pSpanner))
            pGliss = p;
    }
    ASSERT_TRUE(pTie && pGliss);
    EXPECT_TRUE(pTie->IsHidden());
    CNoteChunk* pStart = pTie->GetStartNote();
    CNoteChunk* pEnd = pTie->GetEndNote();
    ASSERT_TRUE(pStart && pEnd);
    EXPECT_EQ(pStart->GetTie(CNoteChunk::LINK_OUTGOING), pTie);
    EXPECT_EQ(pEnd->GetTie(CNoteChunk::LINK_INCOMING), pTie);
    EXPECT_EQ(pStart->GetTie(CNoteChunk::LINK_INCOMING), nullptr);
    // The loaded notes are new objects, so they are recognised by their bars: 3 for the start of
    // the tie and 4 for its end.
    EXPECT_EQ(pStart->GetStem()->GetMeasure(), pStaff->GetMeasure(3));
    EXPECT_EQ(pEnd->GetStem()->GetMeasure(), pStaff->GetMeasure(4));
    // The same loaded note object must serve as end of the tie and start of the glissando; two
    // notes with equal contents would not do.
    EXPECT_EQ(pGliss->GetStartNote(), pEnd);
    EXPECT_EQ(pEnd->GetGlissando(CNoteChunk::LINK_OUTGOING), pGliss);
    ASSERT_NE(pGliss->GetEndNote(), nullptr);
    EXPECT_EQ(pGliss->GetEndNote()->GetGlissando(CNoteChunk::LINK_INCOMING), pGliss);
    EXPECT_EQ(pGliss->GetEndNote()->GetCode(), kNoteTiesF4);
    // Once the ids are the loader's own the file reads back byte for byte.
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_TRUE(pTwice);
    // The comparison is between the first and second saves of loaded scores. The bytes of the
    // score built by hand are not part of it, since loading gives the objects other ids.
    EXPECT_TRUE(SaveScoreBytes(*pTwice) == once);
}

// Runs the target search against a table of small scores. The search has to stop at the next thing
// in the note's own voice, prefer the earliest match among the voices, and give up if that match
// is taken.
TEST(NoteTieTest, TargetRules)
{
    struct TOther
    {
        int nBar;
        int nPosition;
        int nVoice;
        int nCode;
    };
    struct Case
    {
        const char* what;
        std::vector<TOther> others;
        int nTarget; // index into others, -1 for none
        // Ties the second entry of others beforehand, so a case that sets this needs at least two
        // entries, with the earliest match as the second.
        bool bTargetTiedAlready;
        bool bRestInVoice;
    };
    // The start note: bar 1, position 10000, voice 0, D4.
    const Case cases[] = {
        { "same code in the next bar", { { 2, 3000, 0, kNoteTiesD4 } }, 0, false, false },
        { "another code", { { 2, 3000, 0, kNoteTiesE4 } }, -1, false, false },
        { "two bar columns on, earlier in the bar", { { 3, 9000, 0, kNoteTiesD4 } }, 0, false, false },
        { "two bar columns on, later in the bar", { { 3, 11000, 0, kNoteTiesD4 } }, -1, false, false },
        { "the next stem of the voice has another code",
            { { 1, 15000, 0, kNoteTiesE4 }, { 2, 3000, 0, kNoteTiesD4 } }, -1, false, false },
        { "the earliest of the voices", { { 2, 3000, 0, kNoteTiesD4 }, { 1, 20000, 2, kNoteTiesD4 } }, 1,
            false, false },
        { "the earliest already has an incoming tie",
            { { 2, 3000, 0, kNoteTiesD4 }, { 1, 20000, 2, kNoteTiesD4 } }, -1, true, false },
        { "a rest comes first in the voice", { { 2, 3000, 0, kNoteTiesD4 } }, -1, false, true },
        { "no later event", {}, -1, false, false },
    };
    // The two cases in bar 3 lie on either side of the start position 10000: a note at 9000 is
    // still found, one at 11000 is too far. In the case with two voices, bar 1 at 20000 in voice 2
    // comes before bar 2 at 3000 in voice 0 and wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case keeps notes and ties of one case out of the next.
        CNoteTiesFixture f;
        CNoteChunk* pStart = f.Note(1, 10000, 0, kNoteTiesD4);
        std::vector<CNoteChunk*> others;
        // The notes are stored in table order, which is what makes nTarget a valid index into
        // them.
        for (const TOther& other : c.others)
            others.push_back(f.Note(other.nBar, other.nPosition, other.nVoice, other.nCode));
        // The rest at 12000 lies between the start at 10000 and the note in bar 2, so it is the
        // next thing in voice 0 and ends the search there.
        if (c.bRestInVoice)
            f.Rest(1, 12000, 0);
        if (c.bTargetTiedAlready) {
            // This note lies at 5000, before the start note, so it can occupy the candidate's
            // incoming tie without being a candidate itself. The search must then return nothing
            // and must not fall back to the later free note.
            CNoteChunk* pEarlier = f.Note(1, 5000, 2, kNoteTiesD4);
            ASSERT_NE(pEarlier->InsertTie(nullptr, others[1], false, 1), nullptr);
        }
        CNoteChunk* pExpected = c.nTarget >= 0 ? others[std::size_t(c.nTarget)] : nullptr;
        EXPECT_EQ(pStart->FindTieTarget(), pExpected);
        EXPECT_EQ(pStart->CanStartTie(), pExpected != nullptr);
        // The insert comes last because it changes the score: after a success the two questions
        // above would get other answers.
        EXPECT_EQ(pStart->InsertTieToNext(&f.context.transaction, false) != nullptr, pExpected != nullptr);
    }
}

// The three notes are in voices 1, 2 and 0, so the backward search has to cross voices. It goes
// back one event only, from bar 2 to 15000 and from there to 5000.
TEST(NoteTieTest, APredecessorSitsInThePreviousEventAndIsNotTiedOnward)
{
    CNoteTiesFixture f;
    CNoteChunk* pFirst = f.Note(1, 5000, 1, kNoteTiesD4);
    CNoteChunk* pSecond = f.Note(1, 15000, 2, kNoteTiesD4);
    CNoteChunk* pThird = f.Note(2, 3000, 0, kNoteTiesD4);
    EXPECT_EQ(pThird->FindTiePredecessor(), pSecond);
    EXPECT_EQ(pSecond->FindTiePredecessor(), pFirst);
    EXPECT_EQ(pFirst->FindTiePredecessor(), nullptr);
    ASSERT_NE(pSecond->InsertTie(nullptr, pThird, false, 0), nullptr);
    // With the second note tied to it, the third has no predecessor left to offer. The search does
    // not go further back to the first note, which has the same code and is free.
    EXPECT_EQ(pThird->FindTiePredecessor(), nullptr);
    // Only a note can be a tie's target.
    EXPECT_EQ(pFirst->InsertTie(nullptr, pFirst->GetStem(), false, 0), nullptr);
    EXPECT_EQ(pFirst->InsertTie(nullptr, nullptr, false, 0), nullptr);
}

// Deletes the middle note of a chain of three, which also starts a glissando, and follows the
// links through undo, redo and an unrecorded delete.
TEST(NoteTieTest, DeletingATiedNoteLeavesNoLinkBehindAndUndoBindsItAgain)
{
    CNoteTiesFixture f;
    CNoteChunk* pFirst = f.Note(1, 20000, 0, kNoteTiesD4);
    CNoteChunk* pMiddle = f.Note(2, 3000, 0, kNoteTiesD4);
    f.Note(2, 3000, 0, kNoteTiesF4);
    CNoteChunk* pLast = f.Note(2, 9000, 0, kNoteTiesD4);
    ASSERT_NE(pFirst->InsertTieToNext(&f.context.transaction, false), nullptr);
    ASSERT_NE(pMiddle->InsertTieToNext(&f.context.transaction, false), nullptr);
    CNoteChunk* pGlissEnd = f.Note(3, 3000, 0, kNoteTiesE4);
    ASSERT_NE(pLast->InsertGlissando(&f.context.transaction), nullptr);
    ASSERT_NE(pMiddle->InsertGlissando(&f.context.transaction), nullptr);
    EXPECT_EQ(pMiddle->GetMidiPitch(), 62);
    const std::vector<BYTE> before = f.context.Save();
    // The deleted note's pointer is not used after the delete. Undo brings the note back under the
    // same id, so the id and the stem are kept to find it again.
    const DWORD middleId = pMiddle->GetObjectId();
    CStemChunk* pStem = pMiddle->GetStem();

    const int nUndo = f.UndoCount();
    EXPECT_TRUE(pMiddle->DeleteAt(&f.context.transaction, 0));
    EXPECT_EQ(f.UndoCount(), nUndo + 1);
    EXPECT_EQ(pStem->FindNote(middleId), nullptr);
    // The middle note ends one tie and starts the other, so both go in the one undo step, and the
    // first and last notes are released.
    EXPECT_TRUE(f.Ties().empty());
    EXPECT_EQ(pFirst->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(pLast->GetTie(CNoteChunk::LINK_INCOMING), nullptr);
    // Only the glissando of the deleted note went.
    EXPECT_EQ(pLast->GetGlissando(CNoteChunk::LINK_OUTGOING)->GetEndNote(), pGlissEnd);
    f.ExpectLinksAgree();
    const std::vector<BYTE> after = f.context.Save();

    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
    CNoteChunk* pBack = pStem->FindNote(middleId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetTieStartNote(), pFirst);
    EXPECT_EQ(pBack->GetTieEndNote(), pLast);
    EXPECT_NE(pBack->GetGlissando(CNoteChunk::LINK_OUTGOING), nullptr);
    f.ExpectLinksAgree();
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_TRUE(f.context.Save() == after);

    // Without recording the note goes at once, and so do its ties.
    ASSERT_TRUE(f.context.stack.Undo());
    // The redo removed the note again, so the pointer found after the first undo is stale and has
    // to be looked up anew.
    pBack = pStem->FindNote(middleId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_TRUE(pBack->DeleteAt(nullptr, 0));
    EXPECT_TRUE(f.Ties().empty());
    EXPECT_EQ(pFirst->GetTieEndNote(), nullptr);
    f.ExpectLinksAgree();
}

TEST(NoteTieTest, ANoteDestroyedBehindTheSpannersBackIsForgotten)
{
    CNoteTiesFixture f;
    CNoteChunk* pFirst = f.Note(1, 20000, 0, kNoteTiesD4);
    CNoteChunk* pSecond = f.Note(2, 3000, 0, kNoteTiesD4);
    CTieChunkData* pTie = pFirst->InsertTieToNext(nullptr, false);
    CGlissChunkData* pGliss = pFirst->InsertGlissando(nullptr);
    ASSERT_TRUE(pTie && pGliss);
    // Removes the whole event directly and does not go through the note's own DeleteAt. The tie
    // and the glissando stay alive, and each must have cleared its end instead of keeping a
    // pointer to the destroyed note.
    pSecond->GetStem()->GetVerticalEvent()->DeleteDirect();
    EXPECT_EQ(pTie->GetEndNote(), nullptr);
    EXPECT_EQ(pGliss->GetEndNote(), nullptr);
    EXPECT_EQ(pFirst->GetTieEndNote(), nullptr);
    // The links are cleared at once, but the segments are checked only after this update of the
    // staff's long chunks.
    f.Staff()->UpdateLongChunks();
    EXPECT_TRUE(pTie->GetSegments().empty());
    // And the other way round: a destroyed spanner leaves its notes free.
    CNoteChunk* pThird = f.Note(2, 3000, 0, kNoteTiesD4);
    // The tie kept its start, so associating a note fills the free end and makes the pair complete
    // again.
    EXPECT_TRUE(pTie->AssociateDirect(pThird));
    EXPECT_EQ(pThird->GetTieStartNote(), pFirst);
    // From here on pTie must not be used, which is why the checks go through the two notes.
    DeleteLongChunkDirect(pTie);
    EXPECT_EQ(pFirst->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(pThird->GetTie(CNoteChunk::LINK_INCOMING), nullptr);
    EXPECT_TRUE(pFirst->CanStartTie());
}

TEST(NoteTieTest, TheMidiNotesOfTiedNotesFormOneChain)
{
    CNoteTiesFixture f;
    CNoteChunk* pFirst = f.Note(1, 20000, 0, kNoteTiesD4);
    CNoteChunk* pSecond = f.Note(2, 3000, 0, kNoteTiesD4);
    CNoteChunk* pThird = f.Note(2, 9000, 0, kNoteTiesD4);
    std::vector<CMidiNote*> midiNotes;
    for (CNoteChunk* pNote : { pFirst, pSecond, pThird }) {
        // A note that already has a MIDI note keeps it; one is attached only where it is missing,
        // so the chain has three nodes to link.
        if (!pNote->GetMidiNote()) {
            auto* pMidiNote = new CMidiNote();
            pNote->SetMidiObject(pMidiNote);
        }
        midiNotes.push_back(pNote->GetMidiNote());
    }
    // The later tie is inserted first. The second insert must then join a new head to a chain that
    // already runs from the second note to the third.
    ASSERT_NE(pSecond->InsertTieToNext(nullptr, false), nullptr);
    ASSERT_NE(pFirst->InsertTieToNext(nullptr, false), nullptr);
    EXPECT_EQ(midiNotes[1]->GetTiePrevious(), midiNotes[0]);
    EXPECT_EQ(midiNotes[2]->GetTiePrevious(), midiNotes[1]);
    // Taking the first tie away splits the chain there only.
    pFirst->GetTie(CNoteChunk::LINK_OUTGOING)->RemoveNote(pSecond);
    EXPECT_EQ(midiNotes[1]->GetTiePrevious(), nullptr);
    EXPECT_EQ(midiNotes[0]->GetTieNext(), nullptr);
    EXPECT_EQ(midiNotes[2]->GetTiePrevious(), midiNotes[1]);
}

// Closes two ties into a ring and runs the operations that walk along ties: pitch, code change,
// accidental change and save. Each has to notice that it has come round to a note it has seen.
TEST(NoteTieTest, ALoopOfTiesFromADamagedFileNeitherHangsNorRecurses)
{
    CNoteTiesFixture f;
    CNoteChunk* pFirst = f.Note(1, 20000, 0, kNoteTiesD4);
    CNoteChunk* pSecond = f.Note(2, 3000, 0, kNoteTiesD4);
    for (CNoteChunk* pNote : { pFirst, pSecond })
        pNote->SetMidiObject(new CMidiNote());
    ASSERT_NE(pFirst->InsertTie(nullptr, pSecond, false, 1), nullptr);
    // A second tie back from the end to the start closes a loop, as a damaged file can.
    const DWORD id = f.context.transaction.NewObjectId();
    // The tie is built from the direct calls, past the target search and InsertTie, since the ring
    // is to be made as a loader would find it.
    ASSERT_TRUE(CreateLongChunkDataDirect(f.Staff(), CTieChunkData::TAG, id, 0));
    auto* pBack = dynamic_cast<CTieChunkData*>(f.Staff()->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    // The first note associated becomes the start and the second the end, so the order of these
    // two calls decides the direction: from the second note back to the first.
    EXPECT_TRUE(pBack->AssociateDirect(pSecond));
    EXPECT_TRUE(pBack->AssociateDirect(pFirst));
    EXPECT_EQ(pFirst->GetTieStartNote(), pSecond);
    // The MIDI chain refuses the loop.
    EXPECT_EQ(pSecond->GetMidiNote()->GetTiePrevious(), pFirst->GetMidiNote());
    EXPECT_EQ(pFirst->GetMidiNote()->GetTiePrevious(), nullptr);
    EXPECT_EQ(pFirst->GetMidiPitch(), 62);
    EXPECT_EQ(pSecond->GetMidiPitch(), 62);
    EXPECT_TRUE(pBack->ChainContains(pFirst, 1));
    // The new code travels from the first note to the second, and the tie back leads to the first
    // again. The walk must end there, with both notes at E4.
    pFirst->SetParam(CNoteChunk::PARAM_CODE, kNoteTiesE4);
    EXPECT_EQ(pSecond->GetCode(), kNoteTiesE4);
    EXPECT_TRUE(pFirst->ChangeAccidental(&f.context.transaction, CNoteChunk::ACC_FLAT));
    f.context.Save();
    f.ExpectLinksAgree();
}

// Changing the voice of the middle stem has to take the stems on both sides along, or the ties
// would run between voices.
TEST(NoteTieTest, AVoiceChangeCarriesTheTiedStemsAlong)
{
    CNoteTiesFixture f;
    CNoteChunk* pFirst = f.Note(1, 20000, 0, kNoteTiesD4);
    CNoteChunk* pSecond = f.Note(2, 3000, 0, kNoteTiesD4);
    CNoteChunk* pThird = f.Note(2, 9000, 0, kNoteTiesD4);
    ASSERT_NE(pFirst->InsertTieToNext(nullptr, false), nullptr);
    ASSERT_NE(pSecond->InsertTieToNext(nullptr, false), nullptr);
    CStemChunk* pMiddle = pSecond->GetStem();
    // Index 0 gives the stem that the incoming ties come from and index 1 the one that the
    // outgoing ties lead to. Without a tie on that side the result is null.
    EXPECT_EQ(pMiddle->GetTiedStem(0), pFirst->GetStem());
    EXPECT_EQ(pMiddle->GetTiedStem(1), pThird->GetStem());
    EXPECT_EQ(pFirst->GetStem()->GetTiedStem(0), nullptr);
    // The group gathers the changes to all three stems, so the single undo below returns every
    // note to voice 0.
    f.context.transaction.BeginGroup(44050);
    pMiddle->SetVoice(&f.context.transaction, 2);
    f.context.transaction.EndGroup();
    for (CNoteChunk* pNote : { pFirst, pSecond, pThird })
        EXPECT_EQ(pNote->GetVoice(), 2);
    ASSERT_TRUE(f.context.stack.Undo());
    for (CNoteChunk* pNote : { pFirst, pSecond, pThird })
        EXPECT_EQ(pNote->GetVoice(), 0);

    // A chord whose heads are tied to stems of two voices has no single tied stem.
    CNoteChunk* pLower = f.Note(3, 3000, 0, kNoteTiesD4);
    CNoteChunk* pUpper = f.Note(3, 3000, 0, kNoteTiesF4);
    CNoteChunk* pLowerEnd = f.Note(3, 9000, 0, kNoteTiesD4);
    // Same position as the lower end but voice 1, so this note gets a stem of its own.
    CNoteChunk* pUpperEnd = f.Note(3, 9000, 1, kNoteTiesF4);
    ASSERT_NE(pLower->InsertTie(nullptr, pLowerEnd, false, 1), nullptr);
    // The upper head has no tie yet and does not count, so the one tied head decides the result.
    EXPECT_EQ(pLower->GetStem()->GetTiedStem(1), pLowerEnd->GetStem());
    ASSERT_NE(pUpper->InsertTie(nullptr, pUpperEnd, false, 0), nullptr);
    EXPECT_EQ(pLower->GetStem()->GetTiedStem(1), nullptr);
}

// The start moves D4 to E4 and takes the tied note with it. Transposing the second chord must not
// move that note on to F4, and the order of the two calls must not matter.
TEST(NoteTieTest, TransposingSelectedChordsMovesATiedNoteOnceWhateverTheOrder)
{
    for (const bool bStartFirst : { true, false }) {
        SCOPED_TRACE(bStartFirst ? "start chord first" : "tied chord first");
        CNoteTiesFixture f;
        CNoteChunk* pStart = f.Note(1, 20000, 0, kNoteTiesD4);
        CNoteChunk* pTied = f.Note(2, 3000, 0, kNoteTiesD4);
        CNoteChunk* pOther = f.Note(2, 3000, 0, kNoteTiesF4);
        ASSERT_NE(pStart->InsertTieToNext(nullptr, false), nullptr);
        // All three heads are selected, including both ends of the tie; that is the case in which
        // a tied note could be moved twice.
        pStart->Select();
        pTied->Select();
        pOther->Select();
        std::vector<CStemChunk*> order { pStart->GetStem(), pTied->GetStem() };
        if (!bStartFirst)
            std::swap(order[0], order[1]);
        for (CStemChunk* pStem : order)
            EXPECT_TRUE(pStem->Transpose(nullptr, 1, 0));
        EXPECT_EQ(pStart->GetCode(), kNoteTiesE4);
        EXPECT_EQ(pTied->GetCode(), kNoteTiesE4);
        // The untied head of the second chord goes one step from F4 to 0x88002, which shows that
        // this chord was transposed and not merely skipped.
        EXPECT_EQ(pOther->GetCode(), 0x88002);
    }
}

TEST(NoteTieTest, GlissandoToolsFollowTheLinks)
{
    CNoteTiesFixture f;
    // The next call uses the same bar, position and voice, so its F4 joins this stem and the chord
    // has two heads.
    CStemChunk* pChord = f.Note(1, 5000, 0, kNoteTiesD4)->GetStem();
    f.Note(1, 5000, 0, kNoteTiesF4);
    f.Note(1, 15000, 0, 0x88004);
    CNoteChunk* pTop = pChord->GetLastNote();
    // Only one note follows the chord. It is the target of the first head, and the last head gets
    // none, so the two heads answer the tool differently.
    EXPECT_EQ(pTop->FindGlissandoTarget(), nullptr);
    CNoteChunk* pLow = pChord->GetFirstNote();
    CNoteChunk* pTarget = pLow->FindGlissandoTarget();
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(pTarget->GetCode(), 0x88004);
    EXPECT_TRUE(pLow->AcceptsTool(kNoteTiesModeAdd, kNoteTiesToolGlissando, 0));
    EXPECT_FALSE(pTop->AcceptsTool(kNoteTiesModeAdd, kNoteTiesToolGlissando, 0));
    const int nUndo = f.UndoCount();
    CGlissChunkData* pGliss = pLow->InsertGlissando(&f.context.transaction);
    ASSERT_NE(pGliss, nullptr);
    EXPECT_EQ(f.UndoCount(), nUndo + 1);
    EXPECT_EQ(pGliss->GetEndNote(), pTarget);
    EXPECT_EQ(pTarget->GetGlissando(CNoteChunk::LINK_INCOMING), pGliss);
    // The inserted glissando turns the answers for the lower head round, while the upper head
    // still has nothing to remove.
    EXPECT_FALSE(pLow->AcceptsTool(kNoteTiesModeAdd, kNoteTiesToolGlissando, 0));
    EXPECT_TRUE(pLow->AcceptsTool(kNoteTiesModeRemove, kNoteTiesToolGlissando, 0));
    EXPECT_FALSE(pTop->AcceptsTool(kNoteTiesModeRemove, kNoteTiesToolGlissando, 0));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pLow->GetGlissando(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(pTarget->GetGlissando(CNoteChunk::LINK_INCOMING), nullptr);
}

// Changing a pitch can alter which accidentals are in force later in the bar. The test raises the
// middle F from 65 to 66 and expects its neighbours to sound as before.
TEST(NoteTieTest, ANewPitchKeepsTheOtherNotesOfTheMeasureSounding)
{
    CNoteTiesFixture f;
    // In the key of two sharps: F#4, F4 (natural), F4 (the natural still in force).
    CNoteChunk* pSharp = f.Note(1, 3000, 0, kNoteTiesF4);
    CNoteChunk* pNatural = f.Note(1, 9000, 0, kNoteTiesF4, CNoteChunk::ACC_NATURAL);
    CNoteChunk* pAfter = f.Note(1, 15000, 0, kNoteTiesF4);
    EXPECT_EQ(pSharp->GetMidiPitch(), 66);
    EXPECT_EQ(pNatural->GetMidiPitch(), 65);
    EXPECT_EQ(pAfter->GetMidiPitch(), 65);
    const std::vector<BYTE> before = f.context.Save();
    // The pitch change may touch several notes of the bar. With the group around it, one undo has
    // to restore the saved bytes in full.
    f.context.transaction.BeginGroup(44050);
    EXPECT_TRUE(pNatural->SetMidiPitchWithTies(66, &f.context.transaction));
    f.context.transaction.EndGroup();
    EXPECT_EQ(pSharp->GetMidiPitch(), 66);
    EXPECT_EQ(pNatural->GetMidiPitch(), 66);
    // This note had its 65 from the natural before it, not from a sign of its own. With the middle
    // note now at 66, the measure must be re-spelled for it to keep sounding 65.
    EXPECT_EQ(pAfter->GetMidiPitch(), 65);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
}

// The two chords share the code 0x88000, while 0x88004 has no partner beside 0x88006. Inserting
// and deleting for the whole chord therefore handle one tie each.
TEST(NoteTieTest, AChordsTiesInsertAndDeleteAsOneUndoStepEach)
{
    CNoteTiesFixture f;
    CNoteChunk* pLow = f.Note(1, 0, 0, 0x88000);
    CNoteChunk* pHigh = f.Note(1, 0, 0, 0x88004);
    // Only the low note finds its partner in the next chord.
    f.Note(1, 43008, 0, 0x88000);
    f.Note(1, 43008, 0, 0x88006);
    CStemChunk* pStem = pLow->GetStem();
    const std::vector<BYTE> before = f.context.Save();

    int nBefore = f.UndoCount();
    // The result counts the ties made, not the heads tried: 1 for a chord of two. No group is open
    // here, so the method itself has to keep its work to one undo step.
    EXPECT_EQ(pStem->InsertMultipleTie(&f.context.transaction, false), 1);
    EXPECT_EQ(f.UndoCount(), nBefore + 1);
    ASSERT_NE(pLow->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(pHigh->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    const std::vector<BYTE> tied = f.context.Save();

    nBefore = f.UndoCount();
    EXPECT_EQ(pStem->DeleteMultipleTie(&f.context.transaction), 1);
    EXPECT_EQ(f.UndoCount(), nBefore + 1);
    EXPECT_EQ(pLow->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_TRUE(f.Ties().empty());
    f.ExpectLinksAgree();

    // The steps come back in reverse order. The first undo restores the deleted tie, the second
    // removes the inserted one.
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == tied);
    f.ExpectLinksAgree();
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
}

TEST(NoteTieTest, RepairingTiesMovesATieToTheMatchingNoteOrDeletesIt)
{
    for (const bool bMatch : { true, false }) {
        SCOPED_TRACE(bMatch ? "moved to the matching note" : "deleted without one");
        CNoteTiesFixture f;
        CNoteChunk* pFrom = f.Note(1, 0, 0, 0x88000);
        // The second head sits in the start chord with the code the tied note is about to take.
        // Without it the repair finds no note to move the tie to.
        CNoteChunk* pOther = bMatch ? f.Note(1, 0, 0, 0x88002) : nullptr;
        CNoteChunk* pTo = f.Note(1, 43008, 0, 0x88000);
        f.context.transaction.BeginGroup(44050);
        ASSERT_NE(pFrom->InsertTieToNext(&f.context.transaction, false), nullptr);
        f.context.transaction.EndGroup();
        // The tied note moves a step: its tie now starts at a note of another pitch.
        pTo->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        // Saved after the code was changed and before the repair, so undo has to return to the
        // mismatched pair, 0x88000 tied to 0x88002, and not to the score as first built.
        const std::vector<BYTE> before = f.context.Save();
        const int nBefore = f.UndoCount();
        // Called on the stem where the tie ends. The repair keeps that end and looks in the chord
        // at the other side for a head with the code 0x88002.
        pTo->GetStem()->RepairTies(&f.context.transaction);
        EXPECT_EQ(f.UndoCount(), nBefore + 1);
        // The old start note loses the tie in both cases, whether the tie moves to the other head
        // or is deleted.
        EXPECT_EQ(pFrom->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
        if (bMatch) {
            ASSERT_EQ(f.Ties().size(), 1u);
            EXPECT_EQ(f.Ties()[0]->GetStartNote(), pOther);
            EXPECT_EQ(f.Ties()[0]->GetEndNote(), pTo);
        } else {
            EXPECT_TRUE(f.Ties().empty());
        }
        f.ExpectLinksAgree();
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_TRUE(f.context.Save() == before);
        f.ExpectLinksAgree();
    }
}

} // namespace
} // namespace qm::test
