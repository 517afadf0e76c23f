// Tablature chords: fret entry from the keyboard, re-pitching across strings, dragging a note to
// the next string, voice changes, insertion by staff position, deletion with undo, and the records
// of older format versions.
#include "score/symbols/tabulaturestemchunk.h"

#include "editing/pasteassociationsmap.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/zavreader.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

// Six strings in bar 3 of the voice part (open strings 52, 57, 62, 67, 71, 76). The six lines lie on
// the odd codes from 0x7FFF up, a step below a five-line staff's.
struct CTabChordFixture : CEditContext
{
    // The line count is set on this one bar only, so a test that uses another bar as tablature
    // must set its lines itself. The strings' staff codes follow from it: string n lies on 0x87FFF
    // + 2n, so string 5 is on 0x88009.
    CTabChordFixture() { Bar()->SetLineCount(6); }
    // Indices count from zero: part 1, staff 0, measure 2 is the third bar. The save-and-load test
    // walks the same indices by hand in the reloaded score.
    CMeasure* Bar() { return Measure(1, 0, 2); }
    // Builds the event outside the undo stack, as do the two helpers below. Tests rely on this
    // when they compare undo counts or undo until the stack is empty: the event itself survives
    // and can still be queried.
    CVerticalEventChunk* AddEvent(int nPosition = 0)
    {
        auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        Bar()->AddChunk(pEvent);
        return pEvent;
    }
    CTabulatureStemChunk* AddStem(CVerticalEventChunk* pEvent, int nVoice, int nCode = 4)
    {
        auto* pStem = new CTabulatureStemChunk(transaction.NewObjectId(), nCode, 0);
        // The event hands out its chords by voice, so the voice is set before the stem is
        // attached.
        pStem->SetVoiceDirect(nVoice);
        // A refused attach marks the test as failed but does not stop it, and the stem is returned
        // either way.
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        return pStem;
    }
    // Places the note exactly as told, with no search for a better string and no re-pitching. The
    // resulting pitch is the open string plus the fret, so string 0 with fret 7 sounds 52 + 7 =
    // 59.
    CTabulatureNoteChunk* AddNote(CTabulatureStemChunk* pStem, int nString, int nFret)
    {
        CTabulatureNoteChunk* pNote = pStem->CreateNote(transaction.NewObjectId());
        pNote->SetParam(CTabulatureNoteChunk::PARAM_STRING, nString);
        pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, nFret);
        return pNote;
    }
    // Runs the edit in one undo group, as the view does.
    template <class TEdit> auto Edit(TEdit edit)
    {
        // Closes the undo group by scope. The result of the edit is computed before the destructor
        // runs, so changes made inside the callable fall in the group, and the group also ends if
        // the callable throws.
        struct CGroup
        {
            CEditTransaction& transaction;
            explicit CGroup(CEditTransaction& t)
                : transaction(t)
            {
                transaction.BeginGroup(44050);
            }
            ~CGroup() { transaction.EndGroup(); }
        } group(transaction);
        return edit();
    }
    // Pairs string and fret so that one comparison checks both. Equal pitch alone would not do,
    // since 57 is both string 0 fret 5 and string 1 fret 0.
    static std::pair<int, int> Place(const CTabulatureNoteChunk* pNote)
    {
        return { pNote->GetString(), pNote->GetFret() };
    }
};

TEST(TabulatureChordTest, TypedDigitsBuildTheFretAndEachIsOneUndoStep)
{
    CTabChordFixture f;
    CTabulatureNoteChunk* pNote = f.AddNote(f.AddStem(f.AddEvent(), 0), 0, 7);
    // In the start state the first digit replaces the fret instead of extending it, so typing 1
    // over fret 7 gives 1 and not 71.
    pNote->SetEntryState(CTabulatureNoteChunk::ENTRY_START);
    // After the first digit, each new one shifts the last digit to the tens: 1 then 2 gives 12,
    // and 12 then 3 drops the 1 and gives 23. The calls are not wrapped in Edit, so the count
    // shows that typing opens and closes its own undo step.
    for (const auto& step : { std::pair<int, int> { 1, 1 }, { 2, 12 }, { 3, 23 } }) {
        const int nBefore = f.stack.GetUndoCount();
        EXPECT_TRUE(pNote->TypeFretDigit(&f.transaction, step.first));
        EXPECT_EQ(pNote->GetFret(), step.second);
        EXPECT_EQ(f.stack.GetUndoCount(), nBefore + 1);
    }
    // The first digit moved the note from the start state to the append state, which is what lets
    // later digits extend the fret.
    EXPECT_EQ(pNote->GetEntryState(), CTabulatureNoteChunk::ENTRY_APPEND);
    // Appending keeps two digits; anything but a digit is refused.
    EXPECT_TRUE(pNote->TypeFretDigit(&f.transaction, 4));
    // 23 followed by 4 keeps the 3 and becomes 34.
    EXPECT_EQ(pNote->GetFret(), 34);
    // 10 is the first value past the digits. The refusal must leave the fret alone, hence the
    // repeated check for 34.
    EXPECT_FALSE(pNote->TypeFretDigit(&f.transaction, 10));
    EXPECT_EQ(pNote->GetFret(), 34);

    pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, 12);
    // Erasing drops the last digit, so 12 becomes 1. It is an undo step of its own, and a single
    // Undo brings back 12.
    EXPECT_TRUE(pNote->EraseFretDigit(&f.transaction));
    EXPECT_EQ(pNote->GetFret(), 1);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pNote->GetFret(), 12);
}

TEST(TabulatureChordTest, RepitchingFindsTheNearestStringThatReachesThePitch)
{
    // With a reach of 24 frets, the expected places follow from the open strings. Pitch 90 would
    // need frets 38, 33 and 28 on strings 0 to 2, and first fits on string 3 as 90 - 67 = 23.
    // Pitch 55 lies under strings 3, 2 and 1 and lands on string 0 as fret 3. Pitch 110 would need
    // fret 34 even on string 5. In the first case the note stays on string 0 although string 1
    // could play 60 too.
    const struct
    {
        const char* what;
        int nString;
        int nFret;
        int nPitch;
        std::pair<int, int> place;
        bool bChanged;
    } cases[] = {
        { "within reach: the fret follows", 0, 5, 60, { 0, 8 }, true },
        { "below the lowest open string: nothing", 0, 5, 50, { 0, 5 }, false },
        { "far above: the first string upward within 24", 0, 5, 90, { 3, 23 }, true },
        { "below the open string: the first string downward", 3, 2, 55, { 0, 3 }, true },
        { "beyond every string's reach: nothing", 5, 0, 110, { 5, 0 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case keeps one case's notes and undo steps from reaching the next.
        CTabChordFixture f;
        CTabulatureNoteChunk* pNote = f.AddNote(f.AddStem(f.AddEvent(), 0), c.nString, c.nFret);
        // The return value tells whether the note changed. When no string reaches the pitch it is
        // false, and string and fret must both be as they were.
        EXPECT_EQ(f.Edit([&] { return pNote->SetMidiPitchWithTies(c.nPitch, &f.transaction); }), c.bChanged);
        EXPECT_EQ(CTabChordFixture::Place(pNote), c.place);
        if (c.bChanged) {
            EXPECT_EQ(pNote->GetMidiPitch(), c.nPitch);
        }
    }
}

TEST(TabulatureChordTest, DraggingTwoStepsMovesTheNoteToTheNextStringKeepingItsPitch)
{
    const TDragInfo drag { CTabulatureNoteChunk::HANDLE_STRING };
    // The drag's y is the pointer's fine position; a string lies two codes above the one below.
    const auto y = [](int nCode) { return 256 * (0x80000 | nCode); };
    // The pitch decides the new fret. String 0 fret 7 sounds 59, which is fret 2 on string 1. Fret
    // 2 sounds 54, under string 1's open 57, so that drag does nothing. In the exchange the other
    // note's 57 becomes fret 5 on string 0, so both notes keep their pitch.
    const struct
    {
        const char* what;
        int nLines;
        int nFret;
        int nOtherFret; // a note on string 1, -1 for none
        int y;
        std::pair<int, int> place;
        std::pair<int, int> otherPlace;
    } cases[] = {
        { "one step: nothing", 6, 7, -1, y(0x8000), { 0, 7 }, { 0, 0 } },
        { "two steps up: next string, smaller fret", 6, 7, -1, y(0x8001), { 1, 2 }, { 0, 0 } },
        { "below the lowest string: nothing", 6, 7, -1, y(0x7FFD), { 0, 7 }, { 0, 0 } },
        { "a fret below 0 on the target: nothing", 6, 2, -1, y(0x8001), { 0, 2 }, { 0, 0 } },
        { "an occupied string: the notes exchange", 6, 7, 0, y(0x8001), { 1, 2 }, { 0, 5 } },
        // Five lines start on 0x8000.
        { "five lines, one step: nothing", 5, 7, -1, y(0x8001), { 0, 7 }, { 0, 0 } },
        { "five lines, two steps up", 5, 7, -1, y(0x8002), { 1, 2 }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTabChordFixture f;
        // Replaces the fixture's six lines. With five, string 0 lies on 0x88000, so the pointer
        // height 0x8001 is two steps away on six lines but only one step on five.
        f.Bar()->SetLineCount(c.nLines);
        CTabulatureStemChunk* pStem = f.AddStem(f.AddEvent(), 0);
        CTabulatureNoteChunk* pNote = f.AddNote(pStem, 0, c.nFret);
        // Fret 0 is a real note on the open string, so -1 has to stand for no second note.
        CTabulatureNoteChunk* pOther = c.nOtherFret >= 0 ? f.AddNote(pStem, 1, c.nOtherFret) : nullptr;
        f.Edit([&] { pNote->OnDrag(drag, 0, c.y, &f.transaction); });
        EXPECT_EQ(CTabChordFixture::Place(pNote), c.place);
        if (pOther) {
            EXPECT_EQ(CTabChordFixture::Place(pOther), c.otherPlace);
        }
    }
}

TEST(TabulatureChordTest, VoiceChangesMoveNotesBetweenTheTwoTablatureVoices)
{
    {
        SCOPED_TRACE("voice 3 of a two-note chord: a new stem in voice 1, one undo step");
        CTabChordFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent();
        // Duration code 5 differs from the helper's default of 4, and the dot below is set too, so
        // that a new stem can be seen to copy both from the old one.
        CTabulatureStemChunk* pStem = f.AddStem(pEvent, 0, 5);
        pStem->SetParam(CDurationChunk::PARAM_DOTS, 1);
        f.AddNote(pStem, 0, 3);
        CTabulatureNoteChunk* pMoved = f.AddNote(pStem, 2, 5);
        const int nBefore = f.stack.GetUndoCount();
        // Tablature has two voices, 0 and 1, and a request for voice 3 ends up in voice 1. No
        // group is opened here: SetVoice has to bundle creating the stem and moving the note into
        // a single step by itself.
        pMoved->SetVoice(&f.transaction, 3);
        EXPECT_EQ(f.stack.GetUndoCount(), nBefore + 1);
        auto* pTarget = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(1));
        ASSERT_NE(pTarget, nullptr);
        EXPECT_EQ(pMoved->GetStem(), pTarget);
        EXPECT_EQ(pTarget->GetDurationCode(), 5);
        EXPECT_EQ(pTarget->GetDots(), 1);
        EXPECT_EQ(pStem->CountNotes(), 1);
        ASSERT_TRUE(f.stack.Undo());
        // Undo takes the created stem out again and puts the very same note object back, so pMoved
        // can still be compared by address.
        EXPECT_EQ(pEvent->GetVoice(1), nullptr);
        EXPECT_EQ(pStem->CountNotes(), 2);
        EXPECT_EQ(pStem->FindNoteOnString(2), pMoved);
    }
    {
        SCOPED_TRACE("the last note joins the other voice's stem and its stem goes");
        CTabChordFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent();
        CTabulatureStemChunk* pStem = f.AddStem(pEvent, 0);
        CTabulatureNoteChunk* pMoved = f.AddNote(pStem, 1, 0);
        CTabulatureStemChunk* pTarget = f.AddStem(pEvent, 1);
        f.AddNote(pTarget, 4, 2);
        // The chord in voice 0 loses its only note here and goes with it. From now on the test
        // asks the event for voice 0 and no longer touches pStem.
        pMoved->SetVoice(&f.transaction, 1);
        EXPECT_EQ(pMoved->GetStem(), pTarget);
        EXPECT_EQ(pEvent->GetVoice(0), nullptr);
        EXPECT_EQ(pTarget->CountNotes(), 2);
    }
    {
        SCOPED_TRACE("a single-note chord changes its own voice; a rest in the slot refuses");
        CTabChordFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent();
        CTabulatureStemChunk* pStem = f.AddStem(pEvent, 0);
        CTabulatureNoteChunk* pNote = f.AddNote(pStem, 1, 0);
        // With one note in the chord and the target voice free, the whole stem changes voice. No
        // second stem is made, and the note keeps its owner.
        pNote->SetVoice(&f.transaction, 1);
        EXPECT_EQ(pStem->GetVoice(), 1);
        EXPECT_EQ(pNote->GetStem(), pStem);

        // Voice 0 is free because the chord has just moved to voice 1, so the rest can be attached
        // there.
        auto* pRest = new CRestChunk(f.transaction.NewObjectId(), 4, 0);
        pRest->SetVoiceDirect(0);
        ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
        // The slot of voice 0 now holds a rest, which cannot take a note. The change is refused
        // and must leave both the chord and the rest where they are.
        pNote->SetVoice(&f.transaction, 0);
        EXPECT_EQ(pStem->GetVoice(), 1);
        EXPECT_EQ(pEvent->GetVoice(0), pRest);
    }
}

TEST(TabulatureChordTest, NotesGoInByStringOrStaffCodeOnlyOnTheStaffsStrings)
{
    CTabChordFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent();
    CTabulatureStemChunk* pStem
        = f.Edit([&] { return CTabulatureStemChunk::GetOrInsert(&f.transaction, pEvent, 0, 5); });
    ASSERT_NE(pStem, nullptr);
    // The slot is already filled, so the existing chord comes back even though another duration
    // code is asked for. A caller can therefore ask again without creating a second chord in the
    // voice.
    EXPECT_EQ(f.Edit([&] { return CTabulatureStemChunk::GetOrInsert(&f.transaction, pEvent, 0, 4); }), pStem);

    // The string is half the distance from the bottom line: 0x88003 - 0x87FFF = 4, which gives
    // string 2.
    CTabulatureNoteChunk* pNote = f.Edit([&] { return pStem->InsertTabNoteAtCode(&f.transaction, 0x88003); });
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetString(), 2);
    EXPECT_EQ(pNote->GetStringCode(), 0x88003);
    // Between two lines, below the bottom line, above the top line.
    f.Edit([&] {
        // By the same arithmetic 0x88004 is 5 above the bottom line and falls between strings 2
        // and 3, 0x87FFD would be string -1 and 0x8800B string 6. Each gives null and adds no
        // note.
        for (int nCode : { 0x88004, 0x87FFD, 0x8800B }) {
            SCOPED_TRACE(nCode);
            EXPECT_EQ(pStem->InsertTabNoteAtCode(&f.transaction, nCode), nullptr);
        }
        // Strings are numbered from 0, so 6 is the first number past the top string of a six-line
        // staff.
        EXPECT_EQ(pStem->InsertTabNote(&f.transaction, 6), nullptr);
    });
    EXPECT_EQ(pStem->CountNotes(), 1);

    // Undoing the insertions leaves the event as it was.
    while (f.stack.GetUndoCount() > 0)
        ASSERT_TRUE(f.stack.Undo());
    // The event was added outside the undo stack, so it is still there to be asked after the last
    // undo, while the chord inserted through GetOrInsert is gone.
    EXPECT_EQ(pEvent->GetVoice(0), nullptr);
}

TEST(TabulatureChordTest, DeletingABeamedChordIsUndoneIntoItsBeam)
{
    CTabChordFixture f;
    std::vector<CTabulatureStemChunk*> stems;
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, f.Bar()->GetStaff());
    ASSERT_NE(pBeam, nullptr);
    // Three stems, so that the beam still has two after the middle one is deleted. Each chord gets
    // its note on its own string i, which identifies it later.
    for (int i = 0; i < 3; ++i) {
        stems.push_back(f.AddStem(f.AddEvent(1000 * (i + 1)), 0, 5));
        f.AddNote(stems.back(), i, 3);
        pBeam->AddStem(stems.back());
    }
    // The id and the event are fetched before the deletion. Afterwards the stem is looked up anew
    // through the event and compared by id, without relying on the old pointer.
    const DWORD deletedId = stems[1]->GetObjectId();
    CVerticalEventChunk* pEvent = stems[1]->GetVerticalEvent();
    f.transaction.BeginGroup(44048);
    EXPECT_TRUE(stems[1]->Delete(&f.transaction));
    f.transaction.EndGroup();
    EXPECT_EQ(pEvent->GetVoice(0), nullptr);
    EXPECT_EQ(pBeam->GetStems().size(), 2u);

    ASSERT_TRUE(f.stack.Undo());
    auto* pBack = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(0));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetObjectId(), deletedId);
    // The restored chord must be in the same beam object as before, not in a new one, and the beam
    // must count three stems again.
    EXPECT_EQ(pBack->GetBeamData(), pBeam);
    EXPECT_EQ(pBeam->GetStems().size(), 3u);
    ASSERT_EQ(pBack->CountNotes(), 1);
    EXPECT_EQ(CTabChordFixture::Place(pBack->GetNotes()[0]), std::make_pair(1, 3));
}

TEST(TabulatureChordTest, ErasingTheLastNoteOfAChordOrEventTakesTheChordOrTheEventAlong)
{
    // Names the largest thing that goes: the note alone, the chord with its note, or the event
    // with both.
    enum Left { NOTE_ONLY, CHORD, EVENT };
    struct Case
    {
        const char* what;
        bool bTwoNotes;
        bool bOtherVoice;
        bool bHitStem;
        Left gone;
    };
    // An emptied container goes along with its last content. A one-note chord takes the event with
    // it only if no other voice is present, and hitting the stem of a two-note chord still spares
    // the event when voice 1 has a chord.
    const Case cases[] = {
        { "a note of two", true, false, false, NOTE_ONLY },
        { "the only note beside another voice", false, true, false, CHORD },
        { "the only note of the event", false, false, false, EVENT },
        { "a chord of two notes", true, false, true, CHORD },
        { "a chord holding the event's only note", false, false, true, EVENT },
        { "a one-note chord beside another voice", false, true, true, CHORD },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTabChordFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent(4000);
        CTabulatureStemChunk* pStem = f.AddStem(pEvent, 0, 5);
        CTabulatureNoteChunk* pNote = f.AddNote(pStem, 1, 3);
        if (c.bTwoNotes)
            f.AddNote(pStem, 3, 5);
        if (c.bOtherVoice)
            f.AddNote(f.AddStem(pEvent, 1, 5), 0, 2);
        // The ids are kept because the objects may no longer exist after the deletion; what is
        // left is then searched for by id from the bar downwards.
        const DWORD eventId = pEvent->GetObjectId();
        const DWORD stemId = pStem->GetObjectId();
        const DWORD noteId = pNote->GetObjectId();
        // The saved bytes of the whole score serve as the reference for the undo, so a difference
        // in anything that gets saved would show, not only one in the fields checked here.
        const std::vector<BYTE> before = f.Save();
        // No group is opened around the call. DeleteHit must by itself produce the one step
        // checked next, however many objects go. That count also relies on the fixture's helpers
        // recording nothing.
        ASSERT_TRUE(c.bHitStem ? pStem->DeleteHit(&f.transaction) : pNote->DeleteHit(&f.transaction));
        ASSERT_EQ(f.stack.GetCount(), 1) << "one undo step";
        // If the event is gone, the search yields null and the cast passes it on, so one pointer
        // covers both outcomes.
        const CVerticalEventChunk* pLeft = dynamic_cast<CVerticalEventChunk*>(f.Bar()->FindChunk(eventId));
        EXPECT_EQ(pLeft == nullptr, c.gone == EVENT);
        if (pLeft) {
            auto* pChord = dynamic_cast<CTabulatureStemChunk*>(pLeft->GetVoice(0));
            EXPECT_EQ(pChord == nullptr, c.gone == CHORD);
            if (pChord) {
                EXPECT_EQ(pChord->GetObjectId(), stemId);
                EXPECT_EQ(pChord->FindChild(noteId), nullptr);
                // Only the case with two notes and a hit on one of them gets here, so exactly one
                // note must remain.
                EXPECT_EQ(pChord->CountNotes(), 1);
            }
        }
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_TRUE(f.Save() == before);
    }
}

class TabulatureRecordTest : public ::testing::TestWithParam<int>
{
protected:
    // Qt's logging filter rules apply to the whole process, so TearDown replaces them again before
    // other tests run.
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// A 'tstm' with one 'tnot' (string 2, fret 7) as a file of the version writes them.
std::vector<BYTE> TabRecords(int nVersion)
{
    // The payloads are built first because each frame needs the length, which counts 10 bytes of
    // its own. The stem's payload is 21 bytes before version 579 and 23 from then on, giving
    // lengths of 31 and 33. For the note the lengths are 16 and 18.
    CByteBuilder stem;
    stem.U32(0).U8(0xFF).U8(0xFF).U16(4).U8(1).U8(0).U8(0).U8(0).U8(0).U16(0xFFFF);
    // One note, named by its id 31. The note's record in turn begins with the stem's id 30, so the
    // two records refer to each other, and the ids must match those in the frames below.
    stem.U16(1).U32(31);
    if (nVersion >= 579)
        stem.U16(0);
    CByteBuilder note;
    note.U32(30).U8(2).U8(7);
    // Velocity 90 and pitch 69. The pitch agrees with the place: string 2 is open at 62, plus fret
    // 7.
    if (nVersion >= 579)
        note.U8(90).U8(69);
    CByteBuilder all;
    all.Frame("tstm", int(10 + stem.bytes.size()), 30);
    all.bytes.insert(all.bytes.end(), stem.bytes.begin(), stem.bytes.end());
    all.Frame("tnot", int(10 + note.bytes.size()), 31);
    all.bytes.insert(all.bytes.end(), note.bytes.begin(), note.bytes.end());
    return all.bytes;
}

TEST_P(TabulatureRecordTest, OlderVersionsLackVelocityPitchAndBeam)
{
    const int nVersion = GetParam();
    const std::vector<BYTE> bytes = TabRecords(nVersion);
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    // These bytes are bare records, so the version has to be given to the reader before it reads
    // them. It decides whether the extra fields are expected.
    reader.SetVersion(WORD(nVersion));
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, reader));
    ASSERT_EQ(objects.size(), 2u);
    // Nothing left over means that the number of bytes read per record fits the version. A field
    // read too many or too few would shift whatever follows.
    EXPECT_EQ(reader.GetRemaining(), 0);
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    // Reading only creates the objects. The ids they hold become pointers in this second pass,
    // once both objects are in the map, and that is why notes are checked only afterwards.
    LinkScoreObjects(objects, idMap);
    // Linking gives the note to its chord, as IsOwned confirms below, so only the chord is put
    // into a smart pointer here.
    std::unique_ptr<CTabulatureStemChunk> pStem(dynamic_cast<CTabulatureStemChunk*>(objects[0]));
    ASSERT_NE(pStem, nullptr);
    EXPECT_EQ(pStem->GetDots(), 1);
    ASSERT_EQ(pStem->CountNotes(), 1);
    const CTabulatureNoteChunk* pNote = pStem->GetNotes()[0];
    EXPECT_TRUE(pNote->IsOwned());
    EXPECT_EQ(CTabChordFixture::Place(pNote), std::make_pair(2, 7));
    // A file of version 578 has no pitch field, so the cached value stays 0 even though string and
    // fret were read.
    EXPECT_EQ(pNote->GetCachedMidiPitch(), nVersion >= 579 ? 69 : 0);
    if (nVersion >= 579) {
        EXPECT_EQ(pNote->GetVelocity(), 90);
    }
}

// The two versions on either side of the change: 578 is read without the extra fields, 579 with
// them.
INSTANTIATE_TEST_SUITE_P(Versions, TabulatureRecordTest, ::testing::Values(578, 579));

TEST(TabulatureChordTest, ABeamedChordKeepsItsBeamThroughSaveAndLoad)
{
    CTabChordFixture f;
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, f.Bar()->GetStaff());
    ASSERT_NE(pBeam, nullptr);
    for (int i = 0; i < 2; ++i) {
        CTabulatureStemChunk* pStem = f.AddStem(f.AddEvent(1000 * (i + 1)), 0, 5);
        // String i with fret 4 + i gives each chord a place of its own, so a swap or a lost note
        // would show after loading.
        f.AddNote(pStem, i, 4 + i);
        pBeam->AddStem(pStem);
    }
    pBeam->LayoutSegments();
    // Declared before the score that is loaded into it, so it is destroyed after that score.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pReloaded = LoadScoreBytes(f.Save(), document);
    ASSERT_NE(pReloaded, nullptr);
    const CMeasure* pBar = pReloaded->GetPart(1)->GetSystemManager()->GetStaff(0)->GetMeasure(2);
    std::vector<CTabulatureStemChunk*> stems;
    for (CChunk* pChunk : pBar->GetChunks()) {
        // A bar may hold chunks of other kinds, which are skipped. An event without a tablature
        // chord in voice 0 still adds a null entry, which the loop below reports.
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            stems.push_back(dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(0)));
    }
    ASSERT_EQ(stems.size(), 2u);
    for (std::size_t i = 0; i < stems.size(); ++i) {
        ASSERT_NE(stems[i], nullptr);
        ASSERT_NE(stems[i]->GetBeamData(), nullptr);
        EXPECT_EQ(stems[i]->GetBeamData()->GetStems().size(), 2u);
        ASSERT_EQ(stems[i]->CountNotes(), 1);
        EXPECT_EQ(CTabChordFixture::Place(stems[i]->GetNotes()[0]), std::make_pair(int(i), 4 + int(i)));
    }
}

TEST(TabulatureChordTest, PastingKeepsTheSoundingPitchesAcrossStaffKinds)
{
    CTabChordFixture f;
    CClefChunk* pClef = f.Measure(1, 0, 0)->GetStartClef();
    ASSERT_NE(pClef, nullptr);
    // The clef at the start of the staff's first bar also governs the later bars, as the assertion
    // on an event in the third bar confirms.
    pClef->SetKind(CClefChunk::KIND_TABLATURE);
    f.Measure(1, 0, 3)->SetLineCount(6);
    ASSERT_TRUE(f.AddEvent()->IsOnTablature());
    // Sorted, because pasting may arrange the notes differently and only the set of pitches
    // counts. The generic parameter lets it take tablature notes and ordinary notes alike.
    const auto pitches = [](const auto& notes) {
        std::vector<int> result;
        for (const auto* pNote : notes)
            result.push_back(pNote->GetMidiPitch());
        std::sort(result.begin(), result.end());
        return result;
    };
    const auto event = [&f](int nPart, int nStaff, int nBar) {
        auto* pEvent = new CVerticalEventChunk(f.transaction.NewObjectId());
        pEvent->SetPositionDirect(2000);
        f.Measure(nPart, nStaff, nBar)->AddChunk(pEvent);
        return pEvent;
    };

    // A chord of the piano's upper staff in voices 0 and 2.
    CVerticalEventChunk* pSource = event(0, 0, 0);
    std::vector<CStemChunk*> chords;
    // Both chords have the same notes and differ only in voice, so the different outcomes of the
    // two pastes come from the voice.
    for (int nVoice : { 0, 2 }) {
        auto* pChord = new CStemChunk(f.transaction.NewObjectId(), 4, 0);
        pChord->SetVoiceDirect(nVoice);
        ASSERT_TRUE(pChord->AttachToVerticalEvent(pSource));
        for (int nCode : { 0x88000, 0x88004 })
            pChord->CreateNote(f.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
        chords.push_back(pChord);
    }
    const std::vector<int> sounding
        = { chords[0]->GetNotes()[0]->GetMidiPitch(), chords[0]->GetNotes()[1]->GetMidiPitch() };
    // The list is compared with sorted ones later, so it has to be ascending already.
    ASSERT_GT(sounding[1], sounding[0]);

    CPasteAssociationsMap map;
    CVerticalEventChunk* pTabEvent = event(1, 0, 2);
    f.Edit([&] {
        EXPECT_TRUE(chords[0]->PasteCopy(&f.transaction, pTabEvent, 0, map, nullptr));
        // The refused paste must also leave no trace: voice 2 of the target stays empty, and the
        // chord pasted just before is not added to.
        EXPECT_FALSE(chords[1]->PasteCopy(&f.transaction, pTabEvent, 2, map, nullptr));
    });
    auto* pTabChord = dynamic_cast<CTabulatureStemChunk*>(pTabEvent->GetVoice(0));
    ASSERT_NE(pTabChord, nullptr);
    EXPECT_EQ(pTabEvent->GetVoice(2), nullptr);
    EXPECT_EQ(pitches(pTabChord->GetNotes()), sounding);
    // The map leads from the id of the source chord to the object created for it.
    EXPECT_EQ(map.FindPastedObject(chords[0]->GetObjectId()), pTabChord);

    // Onto another tablature bar: the same strings and frets.
    CVerticalEventChunk* pOtherTab = event(1, 0, 3);
    // Pasting into voice 1 shows that the voice comes from the argument and not from the source
    // chord, which is in voice 0.
    f.Edit([&] { EXPECT_TRUE(pTabChord->PasteCopy(&f.transaction, pOtherTab, 1, map)); });
    auto* pTabCopy = dynamic_cast<CTabulatureStemChunk*>(pOtherTab->GetVoice(1));
    ASSERT_NE(pTabCopy, nullptr);
    ASSERT_EQ(pTabCopy->CountNotes(), pTabChord->CountNotes());
    for (std::size_t i = 0; i < pTabCopy->GetNotes().size(); ++i)
        EXPECT_EQ(CTabChordFixture::Place(pTabCopy->GetNotes()[i]),
            CTabChordFixture::Place(pTabChord->GetNotes()[i]));

    // Back onto an ordinary staff: notes of the same sounding pitches.
    CVerticalEventChunk* pPlain = event(0, 0, 1);
    f.Edit([&] { EXPECT_TRUE(pTabChord->PasteCopy(&f.transaction, pPlain, 0, map)); });
    auto* pPlainChord = dynamic_cast<CStemChunk*>(pPlain->GetVoice(0));
    ASSERT_NE(pPlainChord, nullptr);
    // Only pitches are compared. Tablature stores string and fret, so the staff codes of the
    // original notes need not come back.
    EXPECT_EQ(pitches(pPlainChord->GetNotes()), sounding);
}

// Records the tablature primitives.
class CTabChordPainter : public CScorePainter
{
public:
    void DrawTabStem(int x, int nDurationCode, int nDots, bool bAbove) override
    {
        // Rows hold plain integers in argument order, with the flag stored as 0 or 1, so a whole
        // drawing can be compared with one literal.
        stems.push_back({ x, nDurationCode, nDots, bAbove ? 1 : 0 });
    }
    void DrawTabFret(int x, int nStringCode, int nFret) override
    {
        frets.push_back({ x, nStringCode, nFret });
    }
    void DrawTabNoteBox(int x0, int nFineY0, int x1, int nFineY1) override
    {
        boxes.push_back({ x0, nFineY0, x1, nFineY1 });
    }
    std::vector<std::vector<int>> stems;
    std::vector<std::vector<int>> frets;
    std::vector<std::vector<int>> boxes;
};

TEST(TabulatureChordTest, AChordDrawsItsFretsAndItsStemAboveOrBelowTheStaff)
{
    // Declared before the fixture and therefore destroyed after it, so the drawn objects that the
    // chunks refer to outlive the chunks.
    CDrawnObjectPool pool;
    CTabChordFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(4000);
    CTabulatureStemChunk* pUpper = f.AddStem(pEvent, 0, 5);
    pUpper->SetParam(CDurationChunk::PARAM_DOTS, 1);
    f.AddNote(pUpper, 1, 3);
    CTabulatureNoteChunk* pTyped = f.AddNote(pUpper, 4, 12);
    pTyped->SetEntryState(CTabulatureNoteChunk::ENTRY_APPEND);
    CTabulatureStemChunk* pLower = f.AddStem(pEvent, 1, 3);
    f.AddNote(pLower, 0, 0);
    std::vector<int> indices;
    pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
    const CDrawnObject* pUpperObject = pUpper->GetDrawObject();
    const CDrawnObject* pLowerObject = pLower->GetDrawObject();
    ASSERT_TRUE(pUpperObject && pLowerObject);
    // Six lines: the top line is five spaces over the bottom one.
    EXPECT_EQ(pUpper->GetBottom(), 256 * 0x87FFF);
    EXPECT_EQ(pUpper->GetTop(), 256 * (0x87FFF + 10));
    // Fine positions grow upwards, and a drawn object's top holds the smaller value. The upper
    // stem thus takes the band from one to five codes above the top line (256 to 1280), and the
    // lower stem mirrors it under the bottom line.
    EXPECT_EQ(pUpperObject->GetBottom(), pUpper->GetTop() + 1280);
    EXPECT_EQ(pUpperObject->GetTop(), pUpper->GetTop() + 256);
    EXPECT_EQ(pLowerObject->GetBottom(), pLower->GetBottom() - 256);
    EXPECT_EQ(pLowerObject->GetTop(), pLower->GetBottom() - 1280);
    const int x = pUpperObject->GetRefX();
    EXPECT_EQ(x - pLowerObject->GetRefX(), f.Bar()->GetLineDistanceInForce() / 2)
        << "an upper stem stands right";

    CTabChordPainter painter;
    // Flag 8 asks for the stem. The lower chord is drawn without it and so adds a fret but no stem
    // row.
    pUpper->Draw(painter, const_cast<CDrawnObject*>(pUpperObject), 8, 1);
    pLower->Draw(painter, const_cast<CDrawnObject*>(pLowerObject), 0, 1);
    // The string codes follow from the bottom line: string 1 is 0x87FFF + 2 = 0x88001 and string 4
    // is 0x87FFF + 8 = 0x88007.
    EXPECT_EQ(painter.frets,
        std::vector<std::vector<int>>(
            { { x, 0x88001, 3 }, { x, 0x88007, 12 }, { pLowerObject->GetRefX(), 0x87FFF, 0 } }));
    const CDrawnObject* pTypedObject = pTyped->GetDrawObject();
    ASSERT_NE(pTypedObject, nullptr);
    // Only the note in an entry state gets a box, reaching 256 + 170 = 426 fine units above and
    // below its line.
    EXPECT_EQ(painter.boxes,
        std::vector<std::vector<int>>({ { pTypedObject->GetLeft(), 256 * 0x88007 - 256 - 170,
            pTypedObject->GetRight(), 256 * 0x88007 + 256 + 170 } }));
    EXPECT_EQ(painter.stems, std::vector<std::vector<int>>({ { x, 5, 1, 1 } })) << "only when the flags ask";

    // Beamed, the stem leaves its flags to the beam.
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, f.Bar()->GetStaff());
    ASSERT_NE(pBeam, nullptr);
    pBeam->AddStem(pUpper);
    pBeam->AddStem(f.AddStem(f.AddEvent(9000), 0, 5));
    CTabChordPainter beamed;
    // The last argument is 0 here and was 1 above, and without it no frets are drawn. The beamed
    // stem is passed on with duration code 4 instead of its own 5, while the dot stays.
    pUpper->Draw(beamed, const_cast<CDrawnObject*>(pUpperObject), 8, 0);
    EXPECT_EQ(beamed.stems, std::vector<std::vector<int>>({ { x, 4, 1, 1 } }));
    EXPECT_TRUE(beamed.frets.empty());
}

// A note laid out before its string changes (a re-pitch, a drag, their undo) is hit and drawn on its
// new string's line without a new layout.
TEST(TabulatureChordTest, AStringChangeMovesTheLaidOutNoteToItsLine)
{
    CDrawnObjectPool pool;
    CTabChordFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(4000);
    CTabulatureStemChunk* pStem = f.AddStem(pEvent, 0);
    CTabulatureNoteChunk* pNote = f.AddNote(pStem, 0, 5);
    CTabulatureNoteChunk* pOther = f.AddNote(pStem, 1, 0);
    std::vector<int> indices;
    pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
    // The middle of the laid-out note is the height of its string's line. -1 stands for a note
    // that has no drawn object.
    const auto centre = [](const CTabulatureNoteChunk* pHead) {
        const CDrawnObject* pObject = pHead->GetDrawObject();
        return pObject ? (pObject->GetTop() + pObject->GetBottom()) / 2 : -1;
    };
    ASSERT_EQ(centre(pNote), 256 * 0x87FFF);
    const int nLeft = pNote->GetDrawObject()->GetLeft();

    // 90 is fret 23 on string 3.
    ASSERT_TRUE(f.Edit([&] { return pNote->SetMidiPitchWithTies(90, &f.transaction); }));
    // String 3 is 2 * 3 = 6 codes above the bottom line. The move is vertical only, so the left
    // edge must be the one noted before.
    EXPECT_EQ(centre(pNote), 256 * (0x87FFF + 6));
    EXPECT_EQ(pNote->GetDrawObject()->GetLeft(), nLeft);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(centre(pNote), 256 * 0x87FFF);

    // Dragged two steps up onto string 1, the two notes exchange lines.
    f.Edit([&] {
        pNote->OnDrag(TDragInfo { CTabulatureNoteChunk::HANDLE_STRING }, 0, 256 * 0x88001, &f.transaction);
    });
    // Both notes sound 57, one as string 0 fret 5 and the other as string 1 open, so after the
    // exchange each has the place the other had.
    ASSERT_EQ(CTabChordFixture::Place(pNote), std::make_pair(1, 0));
    EXPECT_EQ(centre(pNote), 256 * 0x88001);
    EXPECT_EQ(centre(pOther), 256 * 0x87FFF);
}

// A tablature rest spans the six-line staff from its bottom line and stands out above (voice 0) or
// below it.
TEST(TabulatureChordTest, ARestOnSixLinesSpansTheStaffsOwnLines)
{
    CDrawnObjectPool pool;
    CTabChordFixture f;
    f.Measure(1, 0, 0)->GetStartClef()->SetKind(CClefChunk::KIND_TABLATURE);
    CVerticalEventChunk* pEvent = f.AddEvent(4000);
    ASSERT_TRUE(pEvent->IsOnTablature());
    CRestChunk* pRests[2] = {};
    for (int nVoice : { 0, 1 }) {
        pRests[nVoice] = new CRestChunk(f.transaction.NewObjectId(), 4, 0);
        pRests[nVoice]->SetVoiceDirect(nVoice);
        ASSERT_TRUE(pRests[nVoice]->AttachToVerticalEvent(pEvent));
    }
    std::vector<int> indices;
    pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
    // The six lines span 10 codes, or 2560 fine units. Each rest adds 1280 on its own side, so
    // both are 3840 high and overlap across the staff.
    const int nBottom = 256 * 0x87FFF, nTop = 256 * (0x87FFF + 10);
    const CDrawnObject* pAbove = pRests[0]->GetDrawObject();
    const CDrawnObject* pBelow = pRests[1]->GetDrawObject();
    ASSERT_TRUE(pAbove && pBelow);
    EXPECT_EQ(std::make_pair(pAbove->GetTop(), pAbove->GetBottom()), std::make_pair(nBottom, nTop + 1280));
    EXPECT_EQ(std::make_pair(pBelow->GetTop(), pBelow->GetBottom()), std::make_pair(nBottom - 1280, nTop));
}

TEST(TabulatureChordTest, ToolsAChordAndItsNotesAccept)
{
    CTabChordFixture f;
    CTabulatureStemChunk* pStem = f.AddStem(f.AddEvent(), 0, 5);
    CTabulatureNoteChunk* pNote = f.AddNote(pStem, 0, 3);
    EXPECT_EQ(pStem->GetToolId(0), 16404);
    EXPECT_EQ(pStem->GraceToolId(), 0);
    pStem->SetParam(CDurationChunk::PARAM_DOTS, 2);
    // The value depends on the dots: the same chord gave 0 without any and gives 16433 with two.
    EXPECT_EQ(pStem->GraceToolId(), 16433);
    // Chord and note answer separately for the same mode and tool. With mode 0x10, tool 16409
    // suits the chord at five dots but not at six, while the note ignores the dots. With mode
    // 0x40, tool 16432 needs a chord that has a dot. In the last row 0x10000 joins 0x10, and only
    // the note accepts.
    const struct
    {
        DWORD mode;
        int nTool;
        int nDots;
        bool bStem;
        bool bNote;
    } cases[] = {
        { 0x10, 16400, 6, true, true },
        { 0x10, 16409, 5, true, true },
        { 0x10, 16409, 6, false, true },
        { 0x10, 16432, 0, true, false },
        { 0x10, 16550, 0, false, false },
        { 0x40, 0, 0, true, true },
        { 0x40, 16432, 0, false, false },
        { 0x40, 16432, 1, true, false },
        { 0x100, 16550, 0, true, false },
        { 0x400, 16550, 0, false, true },
        { 0x10010, 0, 0, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " tool " << c.nTool);
        // The chord is shared by the cases, so the dots are set anew for each and no case depends
        // on the one before.
        pStem->SetParam(CDurationChunk::PARAM_DOTS, c.nDots);
        EXPECT_EQ(pStem->AcceptsTool(c.mode, c.nTool, 0), c.bStem);
        EXPECT_EQ(pNote->AcceptsTool(c.mode, c.nTool, 0), c.bNote);
    }
    // A third argument of 1 makes the chord accept 16550 even with mode 0; with 0 there, the same
    // tool needed mode 0x100.
    EXPECT_TRUE(pStem->AcceptsTool(0, 16550, 1));
}

TEST(TabulatureChordTest, MergingTakesTheOtherChordsFreeStringsValueAndBeam)
{
    CTabChordFixture f;
    CTabulatureStemChunk* pStem = f.AddStem(f.AddEvent(4000), 0, 4);
    f.AddNote(pStem, 0, 3);
    CTabulatureStemChunk* pOther = f.AddStem(f.AddEvent(9000), 0, 5);
    CTabulatureNoteChunk* pTaken = f.AddNote(pOther, 2, 5);
    // Shares string 0 with the note in the receiving chord. A string holds one note per chord, so
    // this one has to stay behind.
    CTabulatureNoteChunk* pKept = f.AddNote(pOther, 0, 7);
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, f.Bar()->GetStaff());
    ASSERT_NE(pBeam, nullptr);
    pBeam->AddStem(pOther);
    pBeam->AddStem(f.AddStem(f.AddEvent(14000), 0, 5));
    // Taken after the beam is built, so the undo is also measured by whether the beam is back with
    // its original stem.
    const std::vector<BYTE> before = f.Save();
    EXPECT_TRUE(f.Edit([&] { return pStem->MergeTabStem(&f.transaction, pOther); }));
    EXPECT_EQ(pTaken->GetStem(), pStem);
    // The other chord still exists after the merge because it kept a note, so comparing with its
    // pointer is valid.
    EXPECT_EQ(pKept->GetStem(), pOther) << "string 0 is taken here";
    // The receiving chord had duration code 4 and takes over 5, the value of the chord merged into
    // it, along with that chord's place in the beam.
    EXPECT_EQ(pStem->GetDurationCode(), 5);
    EXPECT_EQ(pStem->GetBeamData(), pBeam);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Save() == before);
}

// Records time signatures; output that is not the screen suppresses tablature aids when asked.
class CTimeSignaturePainter : public CScorePainter
{
public:
    explicit CTimeSignaturePainter(bool bSuppressTablature)
        : m_bSuppressTablature(bSuppressTablature)
    {
    }
    bool IsSuppressingTablature() const override { return m_bSuppressTablature; }
    void DrawTimeSignature(int x, int nNumerator, int nDenominator, bool bAbove) override
    {
        drawn.push_back({ x, nNumerator, nDenominator, bAbove ? 1 : 0 });
    }
    std::vector<std::vector<int>> drawn;

private:
    bool m_bSuppressTablature;
};

TEST(TabulatureChordTest, ATimeSignatureOnTablatureShowsOnlyOnScreenWithTheEditingFlag)
{
    CTabChordFixture f;
    f.Measure(1, 0, 0)->GetStartClef()->SetKind(CClefChunk::KIND_TABLATURE);
    ASSERT_TRUE(f.Bar()->GetStaff()->IsTablature());
    CDrawnObjectPool pool;
    CZAVStaff staff(f.Bar()->GetStaff(), nullptr, &pool, nullptr);
    // The signature stands in no bar, so the staff is supplied through the drawn object below,
    // which is also the only thing besides flags that Draw is given about its surroundings.
    CTimeSignatureChunk signature(f.transaction.NewObjectId());
    signature.Set(3, 4, true);
    CDrawnObject object;
    object.SetOverlay(&signature, 100, 0, 300, 10, 0);
    object.SetStaff(&staff);
    // Both conditions must hold: flag 8 is set and the painter does not suppress tablature. Of the
    // four combinations only the first draws.
    const struct
    {
        int nFlags;
        bool bSuppress;
        bool bDrawn;
    } cases[] = { { 8, false, true }, { 0, false, false }, { 8, true, false }, { 0, true, false } };
    for (const auto& c : cases) {
        CTimeSignaturePainter painter(c.bSuppress);
        signature.Draw(painter, &object, c.nFlags, 0);
        EXPECT_EQ(painter.drawn.size(), c.bDrawn ? 1u : 0u)
            << "flags " << c.nFlags << " suppress " << c.bSuppress;
        if (c.bDrawn) {
            // The signature is centred in its overlay, (100 + 300) / 2 = 200, and the final 1 is
            // the true passed to Set.
            EXPECT_EQ(painter.drawn[0], std::vector<int>({ 200, 3, 4, 1 }));
        }
    }
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

TEST(TabulatureChordTest, AChordPastedOntoAnotherJoinsItsChordOfTheSameVoice)
{
    CTabChordFixture f;
    CClefChunk* pClef = f.Measure(1, 0, 0)->GetStartClef();
    ASSERT_NE(pClef, nullptr);
    pClef->SetKind(CClefChunk::KIND_TABLATURE);
    f.Measure(1, 0, 3)->SetLineCount(6);
    // The source event is put far away at 20000, so before the paste these are two separate events
    // in the same bar.
    CVerticalEventChunk* pThere = f.AddEvent(4000);
    ASSERT_TRUE(pThere->IsOnTablature());
    CTabulatureStemChunk* pStem = f.AddStem(pThere, 0, 4);
    f.AddNote(pStem, 0, 3);
    CVerticalEventChunk* pSource = f.AddEvent(20000);
    f.AddNote(f.AddStem(pSource, 0, 4), 2, 5);
    // Counted with both events in place, so the number must not change if the paste joins an
    // existing event.
    const std::size_t nChunks = f.Bar()->GetChunks().size();

    CPasteAssociationsMap pasteMap;
    EXPECT_TRUE(
        f.Edit([&] { return pSource->CopyTo(f.Bar(), &f.transaction, pasteMap, nullptr, 4010 - 20000); }));
    EXPECT_EQ(pThere->CountVoices(false), 1);
    // The pasted note is on string 2, which was free, so it joins the chord in voice 0. The count
    // of one voice above rules out a second chord beside it.
    ASSERT_EQ(pStem->GetNotes().size(), 2U);
    std::vector<std::pair<int, int>> places;
    for (const CTabulatureNoteChunk* pNote : pStem->GetNotes())
        places.push_back(CTabChordFixture::Place(pNote));
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::pair<int, int>> { { 0, 3 }, { 2, 5 } }));
    EXPECT_EQ(f.Bar()->GetChunks().size(), nChunks) << "the pasted event went into the one there";
    // No new event was created for the source, so the map has no entry for it.
    EXPECT_EQ(pasteMap.FindPastedObject(pSource->GetObjectId()), nullptr);
}

} // namespace
} // namespace qm::test
