// Note groups: membership survives neither the note nor the group, and an arpeggio rebuild replaces
// its own note.
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(MidiNoteGroupTest, NotesAndGroupsForgetEachOtherWhenEitherGoes)
{
    CMidiMeasure measure;
    auto* pFirst = new CMidiNote();
    auto* pSecond = new CMidiNote();
    pFirst->AttachToMeasure(&measure);
    pSecond->AttachToMeasure(&measure);
    CMidiAccent accent(7);
    {
        CMidiTurn turn;
        for (CMidiNoteGroup* pGroup :
            { static_cast<CMidiNoteGroup*>(&accent), static_cast<CMidiNoteGroup*>(&turn) }) {
            pGroup->AddNote(pFirst);
            pGroup->AddNote(pSecond);
            pGroup->AddNote(pFirst);
        }
        EXPECT_EQ(accent.GetNotes(), std::vector<CMidiNote*>({ pFirst, pSecond }));
        EXPECT_EQ(pFirst->GetGroups().size(), 2u);
        const int nBefore = measure.GetInvalidateCount();
        accent.InvalidateMeasures();
        EXPECT_EQ(measure.GetInvalidateCount(), nBefore + 1) << "one request per measure";
    }
    EXPECT_EQ(pFirst->GetGroups(), std::vector<CMidiNoteGroup*>({ &accent }));
    measure.RemoveEvent(pFirst, true);
    EXPECT_EQ(accent.GetNotes(), std::vector<CMidiNote*>({ pSecond }));
    accent.RemoveNote(pSecond);
    EXPECT_TRUE(pSecond->GetGroups().empty());
}

TEST(MidiNoteGroupTest, ArticulationGroupsOrderByFamilyThenKind)
{
    CMidiAccent accent(7);
    CMidiAccent sforzato(4);
    CMidiStaccatoTenuto tenuto(false);
    CMidiTurn turn;
    EXPECT_TRUE(CMidiArticulationGroup::Less(&sforzato, &accent));
    EXPECT_FALSE(CMidiArticulationGroup::Less(&accent, &sforzato));
    EXPECT_TRUE(CMidiArticulationGroup::Less(&accent, &tenuto));
    EXPECT_TRUE(CMidiArticulationGroup::Less(&tenuto, &turn));
    EXPECT_FALSE(tenuto.IsStaccato());
}

TEST(MidiNoteGroupTest, AnArpeggioRebuildReplacesItsOwnNote)
{
    CMidiArpeggio arpeggio;
    EXPECT_EQ(arpeggio.GetId(), -1);
    CMidiNote other;
    arpeggio.AddNote(&other);
    arpeggio.Rebuild();
    ASSERT_EQ(arpeggio.GetNotes().size(), 1u);
    EXPECT_NE(arpeggio.GetNotes()[0], &other);
    EXPECT_TRUE(other.GetGroups().empty());
    arpeggio.Rebuild();
    ASSERT_EQ(arpeggio.GetNotes().size(), 1u);
    EXPECT_EQ(arpeggio.GetRebuildCount(), 2);
}

} // namespace
} // namespace qm
