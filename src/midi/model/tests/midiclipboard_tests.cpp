// The MIDI clipboard between documents: pasted music keeps its speed at another division, and
// making room moves everything after the paste tick, splitting a note that sounds across it.
#include "midi/model/midiclipboard.h"
#include "midi/model/tests/midifixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace qm {
namespace {

using test::TMidiBench;

// The notes of the bench's track as (absolute tick, tied duration, key), in order.
std::vector<std::tuple<int, long long, int>> ClipboardNotes(const TMidiBench& bench)
{
    std::vector<std::tuple<int, long long, int>> notes;
    for (CMidiMeasure* pMeasure = bench.pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && !pNote->GetTiePrevious())
                notes.emplace_back(pNote->GetAbsTime2(), pNote->GetTiedDuration(1), pNote->GetKey());
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

TEST(MidiClipboardTest, APasteIntoAnotherDivisionKeepsTheMusicsSpeed)
{
    struct TCase
    {
        const char* pszName;
        int nDivision;
        std::vector<std::tuple<int, long long, int>> pasted;
    };
    const TCase cases[] = {
        { "same division", 120, { { 480, 120, 60 }, { 600, 60, 62 } } },
        { "double", 240, { { 480, 240, 60 }, { 720, 120, 62 } } },
        { "a third", 40, { { 480, 40, 60 }, { 520, 20, 62 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMidiBench source;
        source.AddNote(240, 60, 120)->SetSaved(true);
        source.AddNote(360, 62, 60)->SetSaved(true);
        CMidiClipboard clipboard;
        ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

        TMidiBench destination;
        destination.midi->SetDivisionValue(c.nDivision);
        ASSERT_TRUE(clipboard.Paste(destination.pPart, 1, 480, 1, CMidiClipboard::kPasteAdd, false, false));
        EXPECT_EQ(ClipboardNotes(destination), c.pasted);
        // Two repetitions follow each other at the scaled length.
        TMidiBench twice;
        twice.midi->SetDivisionValue(c.nDivision);
        ASSERT_TRUE(clipboard.Paste(twice.pPart, 2, 0, 1, CMidiClipboard::kPasteAdd, false, false));
        const auto notes = ClipboardNotes(twice);
        ASSERT_EQ(notes.size(), 4u);
        EXPECT_EQ(std::get<0>(notes[2]), std::get<0>(c.pasted[1]) - 480 + std::get<1>(c.pasted[1]));
    }
}

TEST(MidiClipboardTest, MakingRoomMovesEveryLaterEventAndSplitsANoteAcrossTheTick)
{
    TMidiBench source;
    source.AddNote(0, 72, 120)->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    TMidiBench bench(4);
    bench.AddNote(0, 60, 240); // sounds across the paste tick 120
    bench.AddNote(240, 62, 120); // in the first bar
    bench.AddNote(1200, 64, 120); // two bars on
    ASSERT_TRUE(clipboard.Paste(bench.pPart, 1, 120, 1, CMidiClipboard::kPasteMakeRoom, false, false));
    const std::vector<std::tuple<int, long long, int>> expected
        = { { 0, 120, 60 }, { 120, 120, 72 }, { 240, 120, 60 }, { 360, 120, 62 }, { 1320, 120, 64 } };
    EXPECT_EQ(ClipboardNotes(bench), expected);
}

} // namespace
} // namespace qm
