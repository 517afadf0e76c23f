// Note groups: membership survives neither the note nor the group, and an arpeggio rebuild replaces
// its own note.
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The accent is declared outside the inner block and the turn inside it, so the closing brace ends
// one group while the other lives on. That shows a note dropping a dying group; the later
// RemoveEvent shows the reverse, a group dropping a dying note.
TEST(MidiNoteGroupTest, NotesAndGroupsForgetEachOtherWhenEitherGoes)
{
    CMidiMeasure measure;
    auto* pFirst = new CMidiNote();
    auto* pSecond = new CMidiNote();
    pFirst->AttachToMeasure(&measure);
    pSecond->AttachToMeasure(&measure);
    CMidiAccent accent(CMidiNoteGroup::KIND_ACCENT);
    {
        CMidiTurn turn;
        // The third call repeats pFirst and must change nothing: the accent still lists two notes
        // and pFirst still lists two groups.
        for (CMidiNoteGroup* pGroup :
            { static_cast<CMidiNoteGroup*>(&accent), static_cast<CMidiNoteGroup*>(&turn) }) {
            pGroup->AddNote(pFirst);
            pGroup->AddNote(pSecond);
            pGroup->AddNote(pFirst);
        }
        EXPECT_EQ(accent.GetNotes(), std::vector<CMidiNote*>({ pFirst, pSecond }));
        EXPECT_EQ(pFirst->GetGroups().size(), 2u);
        // Read as a difference, since the setup may already have raised the counter. The accent
        // has two notes in this one measure, yet asks it once, not once per note.
        const int nBefore = measure.GetInvalidateCount();
        accent.InvalidateMeasures();
        EXPECT_EQ(measure.GetInvalidateCount(), nBefore + 1) << "one request per measure";
    }
    EXPECT_EQ(pFirst->GetGroups(), std::vector<CMidiNoteGroup*>({ &accent }));
    // With true the event is deleted too, so pFirst must not be touched after this line.
    measure.RemoveEvent(pFirst, true);
    EXPECT_EQ(accent.GetNotes(), std::vector<CMidiNote*>({ pSecond }));
    accent.RemoveNote(pSecond);
    EXPECT_TRUE(pSecond->GetGroups().empty());
}

// Checked on neighbours only, the order is sforzato, accent, tenuto, turn. Less is strict: with
// the first pair swapped it gives false.
TEST(MidiNoteGroupTest, ArticulationGroupsOrderByKind)
{
    CMidiAccent accent(CMidiNoteGroup::KIND_ACCENT);
    CMidiAccent sforzato(CMidiNoteGroup::KIND_SFORZATO);
    CMidiStaccatoTenuto tenuto(false);
    CMidiTurn turn;
    EXPECT_TRUE(CMidiArticulationGroup::Less(&sforzato, &accent));
    EXPECT_FALSE(CMidiArticulationGroup::Less(&accent, &sforzato));
    EXPECT_TRUE(CMidiArticulationGroup::Less(&accent, &tenuto));
    EXPECT_TRUE(CMidiArticulationGroup::Less(&tenuto, &turn));
    EXPECT_FALSE(tenuto.IsStaccato());
    EXPECT_EQ(tenuto.GetKind(), 9);
    EXPECT_EQ(CMidiArpeggio().GetId(), -1);
}

TEST(MidiNoteGroupTest, MembershipIsTwoWayAndNeedsAMeasure)
{
    CMidiMeasure measure;
    auto* pNote = new CMidiNote();
    pNote->AttachToMeasure(&measure);
    // On the stack because no measure will own it; the slur, declared later, is destroyed first.
    CMidiNote loose;
    CMidiSlur slur;
    slur.AddNote(pNote);
    slur.AddNote(pNote);
    EXPECT_EQ(slur.GetNotes(), std::vector<CMidiNote*>({ pNote }));
    EXPECT_EQ(pNote->GetGroups(), std::vector<CMidiNoteGroup*>({ &slur }));
    EXPECT_EQ(slur.GetMeasures(), std::vector<CMidiMeasure*>({ &measure }));
    EXPECT_EQ(measure.GetNoteGroups(), std::vector<CMidiNoteGroup*>({ &slur }));
    // A note in no measure lists the group; the group does not list it.
    slur.AddNote(&loose);
    EXPECT_EQ(loose.GetGroups(), std::vector<CMidiNoteGroup*>({ &slur }));
    EXPECT_EQ(slur.GetNotes().size(), 1u);
    slur.RemoveNote(&loose);
    // Leaving from the note's side must undo all four links: note and group, group and measure,
    // each in both directions.
    pNote->RemoveGroup(&slur);
    EXPECT_TRUE(slur.GetNotes().empty());
    EXPECT_TRUE(pNote->GetGroups().empty());
    EXPECT_TRUE(slur.GetMeasures().empty()) << "the measure goes with its last note";
    EXPECT_TRUE(measure.GetNoteGroups().empty());
}

TEST(MidiNoteGroupTest, OnlyTheFirstOrnamentOnANotePlaysButAGlissandoJoinsIt)
{
    struct TProbe : CMidiNoteGroup
    {
        explicit TProbe(int nKind)
            : CMidiNoteGroup(nKind)
        {
        }
        bool Active(const CMidiNote* pNote) const { return IsActiveOn(pNote); }
    };
    CMidiMeasure measure;
    auto* pNote = new CMidiNote();
    pNote->AttachToMeasure(&measure);
    TProbe trill(CMidiNoteGroup::KIND_TRILL);
    TProbe mordent(CMidiNoteGroup::KIND_MORDENT);
    TProbe glissando(CMidiNoteGroup::KIND_GLISSANDO);
    TProbe accent(CMidiNoteGroup::KIND_ACCENT);
    TProbe swing(CMidiNoteGroup::KIND_SWING);
    // The order counts: the trill comes before the mordent and so is the one that plays, while the
    // accent is no ornament and is not held back.
    for (CMidiNoteGroup* pGroup : std::vector<CMidiNoteGroup*> { &trill, &mordent, &glissando, &accent })
        pGroup->AddNote(pNote);
    EXPECT_TRUE(trill.Active(pNote));
    EXPECT_FALSE(mordent.Active(pNote));
    EXPECT_TRUE(glissando.Active(pNote));
    EXPECT_TRUE(accent.Active(pNote));
    // Nothing of the ornament class plays once a style comes first.
    CMidiMeasure other;
    auto* pStyled = new CMidiNote();
    pStyled->AttachToMeasure(&other);
    swing.AddNote(pStyled);
    // The trill was active on pNote a moment ago; the answer belongs to the pair of group and
    // note, so here it differs.
    trill.AddNote(pStyled);
    EXPECT_FALSE(trill.Active(pStyled));
    // The measure renders its groups by kind.
    EXPECT_EQ(
        measure.GetNoteGroups(), std::vector<CMidiNoteGroup*>({ &accent, &glissando, &trill, &mordent }));
}

} // namespace
} // namespace qm
