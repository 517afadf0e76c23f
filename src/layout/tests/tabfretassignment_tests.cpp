// Tablature fret assignment: notes beyond the strings, the order of equal pitches, the hand
// position, notes below every string, and chords without tablature notes.
#include "layout/tabfretassignment.h"

#include "editing/tests/editingfixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::test {
namespace {

// The voice part's staff with six lines in bar 3 (open strings 52, 57, 62, 67, 71, 76).
struct CTabFretFixture : CEditContext
{
    CTabFretFixture() { Bar()->SetLineCount(6); }
    CMeasure* Bar() { return Measure(1, 0, 2); }
    CVerticalEventChunk* AddEvent(int nPosition)
    {
        auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        Bar()->AddChunk(pEvent);
        return pEvent;
    }
    // Notes of the given pitches on a tablature stem in the voice, each on string 0.
    std::vector<CTabulatureNoteChunk*> AddNotes(
        CVerticalEventChunk* pEvent, int nVoice, const std::vector<int>& pitches)
    {
        auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(nVoice));
        if (!pStem) {
            pStem = new CTabulatureStemChunk(transaction.NewObjectId(), 4, 0);
            pStem->SetVoiceDirect(nVoice);
            EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        }
        std::vector<CTabulatureNoteChunk*> notes;
        for (int nPitch : pitches) {
            CTabulatureNoteChunk* pNote = pStem->CreateNote(transaction.NewObjectId());
            pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, nPitch - 52);
            notes.push_back(pNote);
        }
        return notes;
    }
    static std::vector<std::pair<int, int>> Places(const std::vector<CTabulatureNoteChunk*>& notes)
    {
        std::vector<std::pair<int, int>> places;
        for (const CTabulatureNoteChunk* pNote : notes)
            places.emplace_back(pNote->GetString(), pNote->GetFret());
        return places;
    }
};

TEST(TabFretAssignmentTest, NotesGoOnRisingStringsAtTheCheapestFrets)
{
    using TPlaces = std::vector<std::pair<int, int>>;
    struct
    {
        const char* what;
        std::vector<int> pitches; // voice 0
        std::vector<int> pitchesVoice1;
        TPlaces expected; // (string, fret) of the voice-0 notes, then the voice-1 notes
    } const cases[] = {
        { "open strings", { 76, 52, 62 }, {}, { { 5, 0 }, { 0, 0 }, { 2, 0 } } },
        { "one note, low frets first", { 67 }, {}, { { 3, 0 } } },
        { "a chord within one hand", { 55, 59, 64 }, {}, { { 0, 3 }, { 1, 2 }, { 2, 2 } } },
        // Equal pitches: the higher voice comes first and takes the lower string.
        { "equal pitches", { 62 }, { 62 }, { { 2, 0 }, { 1, 5 } } },
        // Below every open string: a negative fret on the lowest string is still the cheapest.
        { "below the lowest string", { 50 }, {}, { { 0, -2 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTabFretFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent(8000);
        std::vector<CTabulatureNoteChunk*> notes = f.AddNotes(pEvent, 0, c.pitches);
        if (!c.pitchesVoice1.empty()) {
            const std::vector<CTabulatureNoteChunk*> more = f.AddNotes(pEvent, 1, c.pitchesVoice1);
            notes.insert(notes.end(), more.begin(), more.end());
        }
        std::vector<int> before;
        for (const CTabulatureNoteChunk* pNote : notes)
            before.push_back(pNote->GetMidiPitch());
        CTabFretAssignment assignment;
        assignment.Assign(nullptr, pEvent, -1);
        EXPECT_EQ(CTabFretFixture::Places(notes), c.expected);
        // The notes keep their pitches.
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i]->GetMidiPitch(), before[i]) << i;
    }
}

TEST(TabFretAssignmentTest, SevenNotesOnSixStringsLoseTheHighest)
{
    for (bool bRecording : { false, true }) {
        SCOPED_TRACE(bRecording ? "recorded" : "direct");
        CTabFretFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent(8000);
        const std::vector<CTabulatureNoteChunk*> notes
            = f.AddNotes(pEvent, 0, { 57, 81, 52, 62, 67, 71, 76 });
        const DWORD highest = notes[1]->GetObjectId();
        auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(0));
        CEditTransaction direct(&f.document, &f.document.GetObjectIdCounter());
        CEditTransaction& transaction = bRecording ? f.transaction : direct;
        transaction.BeginGroup(44040);
        CTabFretAssignment().Assign(&transaction, pEvent, -1);
        transaction.EndGroup();
        ASSERT_EQ(pStem->GetNotes().size(), 6u);
        EXPECT_EQ(pStem->FindChild(highest), nullptr);
        for (const CTabulatureNoteChunk* pNote : pStem->GetNotes())
            EXPECT_EQ(pNote->GetFret(), 0) << pNote->GetString();
    }
}

TEST(TabFretAssignmentTest, TheHandPositionComesFromThePreviousChord)
{
    struct
    {
        const char* what;
        std::vector<int> previousFrets; // empty: no previous event
        int nHand;
    } const cases[] = {
        { "no previous event", {}, 0 },
        { "smallest fret above 0", { 0, 12, 9 }, 9 },
        { "only open strings", { 0 }, 0 },
        { "above fret 24", { 0, 30 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTabFretFixture f;
        if (!c.previousFrets.empty()) {
            std::vector<int> pitches;
            for (int nFret : c.previousFrets)
                pitches.push_back(52 + nFret);
            f.AddNotes(f.AddEvent(2000), 0, pitches);
        }
        CVerticalEventChunk* pEvent = f.AddEvent(8000);
        f.AddNotes(pEvent, 0, { 67 });
        CTabFretAssignment assignment;
        assignment.Assign(nullptr, pEvent, -1);
        // One combination per string; on the open G string the cost is the distance from the hand.
        ASSERT_EQ(assignment.GetCombinations().size(), 6u);
        EXPECT_EQ(assignment.GetCombinations()[3].nScore, c.nHand);
        EXPECT_EQ(assignment.GetCombinations()[3].frets, (std::vector<int> { -1, -1, -1, 0, -1, -1 }));
    }
    // A chord without tablature notes is left alone.
    CTabFretFixture f;
    CTabFretAssignment assignment;
    assignment.Assign(nullptr, f.AddEvent(8000), -1);
    EXPECT_TRUE(assignment.GetCandidates().empty());
    EXPECT_TRUE(assignment.GetCombinations().empty());
}

// The cost of each place: the hand's distance and the fret, a thousand beyond the string's
// highest comfortable fret (12 on the two lowest strings, 14 on the third, 24 above), ten
// thousand below the open string, a hundred per fret of a stretch wider than three, and the
// lowest fret used.
TEST(TabFretAssignmentTest, EachPlaceCostsByItsFretsAndTheHandsStretch)
{
    const struct
    {
        const char* what;
        std::vector<int> pitches;
        std::vector<int> scores; // of the combinations in the order they are built
    } cases[] = {
        { "F above the lowest string's twelfth fret", { 65 },
            { 1000 + 13 + 13 + 13, 8 + 8 + 8, 3 + 3 + 3, 10000 + 2 - 2 - 2, 10000 + 6 - 6 + 600 - 6,
                10000 + 11 - 11 + 1100 - 11 } },
        { "past the third string's fourteenth fret", { 77 },
            { 1000 + 25 + 25 + 25, 1000 + 20 + 20 + 20, 1000 + 15 + 15 + 15, 10 + 10 + 10, 6 + 6 + 6,
                1 + 1 + 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTabFretFixture f;
        CVerticalEventChunk* pEvent = f.AddEvent(8000);
        f.AddNotes(pEvent, 0, c.pitches);
        CTabFretAssignment assignment;
        assignment.Assign(nullptr, pEvent, -1);
        std::vector<int> scores;
        for (const auto& combination : assignment.GetCombinations())
            scores.push_back(combination.nScore);
        EXPECT_EQ(scores, c.scores);
    }
    // Two notes a stretch of six frets apart on the two lowest strings.
    CTabFretFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(8000);
    f.AddNotes(pEvent, 0, { 53, 64 });
    CTabFretAssignment assignment;
    assignment.Assign(nullptr, pEvent, -1);
    ASSERT_FALSE(assignment.GetCombinations().empty());
    const auto& first = assignment.GetCombinations()[0];
    EXPECT_EQ(first.frets, (std::vector<int> { 1, 7, -1, -1, -1, -1 }));
    EXPECT_EQ(first.nScore, 1 + 1 + 7 + 7 + 600 + 1);
}

} // namespace
} // namespace qm::test
