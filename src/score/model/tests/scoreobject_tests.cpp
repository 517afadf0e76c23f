// Score objects: the MIDI partner link, pending link ids, id allocation, the tag registry and the
// chunk tag order.
#include "midi/model/midimeasure.h"
#include "score/model/chunktagorder.h"
#include "score/model/measure.h"
#include "score/model/scoreobject.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/clefchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// One link is taken over, replaced, cleared and outlived in turn. After a change the test looks
// mainly at the side the call did not name, because a stale pointer would stay there.
TEST(ScoreSyncObjectTest, PartnersAlwaysPointAtEachOther)
{
    CMidiMeasure first;
    CMidiMeasure second;
    CScoreObject a(MakeZAVTag("meas"), 1);
    CScoreObject b(MakeZAVTag("meas"), 2);
    // Detach on an object that was never linked gives null, so a caller needs no check beforehand.
    EXPECT_EQ(a.Detach(), nullptr);

    a.SetMidiObject(&first);
    EXPECT_EQ(first.GetScoreObject(), &a);
    // Another score object takes the partner: the first one lets go.
    b.SetMidiObject(&first);
    EXPECT_EQ(a.GetMidiObject(), nullptr);
    EXPECT_EQ(first.GetScoreObject(), &b);
    // A new partner: the old one forgets this object.
    b.SetMidiObject(&second);
    EXPECT_EQ(first.GetScoreObject(), nullptr);
    EXPECT_EQ(second.GetScoreObject(), &b);
    // Unlinking clears both sides, so the partner keeps no pointer to a dead object.
    b.SetMidiObject(nullptr);
    EXPECT_EQ(second.GetScoreObject(), nullptr);
    // The link can be made from the MIDI side too. Detach hands back the former partner and has
    // already cleared that partner's pointer when it returns.
    second.SetScoreObject(&a);
    EXPECT_EQ(a.GetMidiObject(), &second);
    EXPECT_EQ(a.Detach(), &second);
    EXPECT_EQ(second.GetScoreObject(), nullptr);

    {
        // The block ends the score object's life while it is still linked. Its destructor has to
        // clear the partner's pointer, or first would go on pointing at a dead object.
        CScoreObject temporary(MakeZAVTag("meas"), 3);
        temporary.SetMidiObject(&first);
    }
    EXPECT_EQ(first.GetScoreObject(), nullptr);
    {
        // The same the other way round: the MIDI measure dies first, and the score object that
        // outlives it must read null.
        CMidiMeasure temporary;
        a.SetMidiObject(&temporary);
    }
    EXPECT_EQ(a.GetMidiObject(), nullptr);
}

// Starts from the pairs a-first and b-second and joins a with second. Both of them already have a
// partner, so one call has to break two links before it makes the new one, and first and b must
// both end up alone.
TEST(ScoreSyncObjectTest, RelinkingTwoLinkedPairsLeavesBothFormerPartnersUnlinked)
{
    // The same join is made once from each side, since either setter must do the whole work and
    // not only release its own old partner.
    for (const bool bFromMidiSide : { false, true }) {
        CMidiMeasure first;
        CMidiMeasure second;
        CScoreObject a(MakeZAVTag("meas"), 1);
        CScoreObject b(MakeZAVTag("meas"), 2);
        a.SetMidiObject(&first);
        second.SetScoreObject(&b);
        if (bFromMidiSide)
            second.SetScoreObject(&a);
        else
            a.SetMidiObject(&second);
        EXPECT_EQ(a.GetMidiObject(), &second) << bFromMidiSide;
        EXPECT_EQ(second.GetScoreObject(), &a) << bFromMidiSide;
        EXPECT_EQ(first.GetScoreObject(), nullptr) << bFromMidiSide;
        EXPECT_EQ(b.GetMidiObject(), nullptr) << bFromMidiSide;
        // Linking the partner it already has changes nothing.
        a.SetMidiObject(&second);
        // Repeating the link from the other side must not release the partner as if it were a
        // former one, which would leave the pair half linked or unlinked.
        second.SetScoreObject(&a);
        EXPECT_EQ(a.GetMidiObject(), &second);
        EXPECT_EQ(second.GetScoreObject(), &a);
        second.SetScoreObject(nullptr);
        EXPECT_EQ(a.GetMidiObject(), nullptr) << "null from the MIDI side clears both";
        EXPECT_EQ(second.Detach(), nullptr);
    }
}

// Records the ids handed to AttachChild instead of attaching anything, so that the order and the
// choice LinkIds makes can be compared as a plain list.
class CLinkRecorder : public CScoreObject
{
public:
    using CScoreObject::CScoreObject;
    void AttachChild(CScoreObject* pObject) override { attached.push_back(pObject->GetObjectId()); }
    std::vector<DWORD> attached;
};

TEST(ScoreObjectTest, LinkIdsVisitsRowsInOrderAndSkipsWhatIsNotThere)
{
    // The filter rules hold for the whole process, so the logging of the qm categories is off only
    // around the linking, which meets an id the map lacks. The empty rules set afterwards take the
    // filter away again.
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    CLinkRecorder owner(MakeZAVTag("meas"), 5);
    owner.ShapeLinkRows(3);
    owner.AddLinkId(2, 9);
    owner.AddLinkId(2, 0);
    owner.AddLinkId(2, 7);
    // Row 0 is filled after row 2, so the 8 that is expected first shows that the row number
    // decides the order and not the order of the calls.
    owner.SetLinkId(0, 0, 8);
    owner.AddLinkId(1, 5);
    owner.AddLinkId(1, 404);
    CScoreObject seven(MakeZAVTag("clef"), 7);
    CScoreObject eight(MakeZAVTag("syst"), 8);
    CScoreObject nine(MakeZAVTag("clef"), 9);
    // An object with id 0 is put into the map on purpose, as is the owner under its own id 5. Both
    // lookups would succeed, so LinkIds itself has to skip them.
    CScoreObject zero(MakeZAVTag("clef"), 0);
    const CScoreIdMap idMap { { 7, &seven }, { 8, &eight }, { 9, &nine }, { 0, &zero }, { 5, &owner } };
    owner.LinkIds(idMap);
    QLoggingCategory::setFilterRules(QString());
    // Row 0, then row 2 in order; id 0 names nothing, the owner does not link itself, 404 is missing.
    EXPECT_EQ(owner.attached, (std::vector<DWORD> { 8, 9, 7 }));
    EXPECT_TRUE(owner.HasLinkId(2, 7));
    EXPECT_FALSE(owner.HasLinkId(2, 8));
    EXPECT_FALSE(owner.HasLinkId(9, 7));
    // Row 2 holds 9, 0, 7: the zero keeps its place, which puts 7 at index 2. Index 3 is one past
    // the end and reads as 0, as does a negative row.
    EXPECT_EQ(owner.GetLinkId(2, 2), 7u);
    EXPECT_EQ(owner.GetLinkId(2, 3), 0u);
    EXPECT_EQ(owner.GetLinkId(-1, 0), 0u);
}

// AttachChild may reshape the rows it is linking from: linking goes on after the same row and
// index in the rows as they are then, and the id being attached is the one HasLinkId sees.
TEST(ScoreObjectTest, LinkIdsFollowsRowsReshapedWhileAttaching)
{
    // Changes its own link rows from inside AttachChild, that is, while LinkIds is still walking
    // them, as soon as the trigger id arrives.
    class CReshaper : public CScoreObject
    {
    public:
        using CScoreObject::CScoreObject;
        void AttachChild(CScoreObject* pObject) override
        {
            const DWORD id = pObject->GetObjectId();
            attached.push_back(id);
            // The row is derived from the id, for example 12 / 10 = 1. This is asked before the
            // reshaping, which may drop the id, and one miss keeps bSeen false for the rest of the
            // run.
            bSeen = bSeen && HasLinkId(id / 10, id);
            // The untouched case has trigger 0 and an empty function. No attached object has id 0,
            // so the empty function is not called, which would throw.
            if (id == trigger)
                reshape(*this);
        }
        std::vector<DWORD> attached;
        bool bSeen = true;
        DWORD trigger = 0;
        std::function<void(CScoreObject&)> reshape;
    };
    // Ids tell their row: id / 10. Rows: [], [0, 11, 12], [], [31].
    struct Case
    {
        const char* name;
        DWORD trigger;
        std::function<void(CScoreObject&)> reshape;
        std::vector<DWORD> attached;
    };
    // Linking must remember a row and an index, not a place in the shared block. If row 0 grows by
    // two while 11 is attached, the block 0, 11, 12, 31 becomes 0, 0, 0, 11, 12, 31, and a
    // remembered block position would reach 11 a second time. If row 1 shrinks to 0, 11, the next
    // index 2 is past its end and linking goes on to 31 in row 3.
    const Case cases[] = {
        { "untouched", 0, nullptr, { 11, 12, 31 } },
        { "an earlier row grows", 11, [](CScoreObject& o) { o.SizeLinkRow(0, 2); }, { 11, 12, 31 } },
        { "the row shrinks to the id", 11, [](CScoreObject& o) { o.SizeLinkRow(1, 2); }, { 11, 31 } },
        { "the row empties", 11, [](CScoreObject& o) { o.SizeLinkRow(1, 0); }, { 11, 31 } },
        { "the row grows", 12, [](CScoreObject& o) { o.AddLinkId(1, 13); }, { 11, 12, 13, 31 } },
        { "a later row fills", 12, [](CScoreObject& o) { o.AddLinkId(2, 21); }, { 11, 12, 21, 31 } },
        { "the rows end before it", 11, [](CScoreObject& o) { o.ShapeLinkRows(1); }, { 11 } },
        { "the last row goes", 12, [](CScoreObject& o) { o.ShapeLinkRows(3); }, { 11, 12 } },
    };
    std::vector<std::unique_ptr<CScoreObject>> targets;
    CScoreIdMap idMap;
    // 13 and 21 stand in no row at first. They need targets all the same, because two of the cases
    // add them while linking runs, and an id missing from the map would not show up in the list.
    for (DWORD id : { 11u, 12u, 13u, 21u, 31u }) {
        targets.push_back(std::make_unique<CScoreObject>(MakeZAVTag("clef"), id));
        idMap[id] = targets.back().get();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReshaper owner(MakeZAVTag("meas"), 1);
        owner.ShapeLinkRows(4);
        for (DWORD id : { 0u, 11u, 12u })
            owner.AddLinkId(1, id);
        owner.AddLinkId(3, 31);
        owner.trigger = c.trigger;
        owner.reshape = c.reshape;
        owner.LinkIds(idMap);
        EXPECT_EQ(owner.attached, c.attached);
        EXPECT_TRUE(owner.bSeen);
    }
}

// The rows share one block: every edit of one row must leave the others as they were. Each step
// is checked against plain rows.
TEST(ScoreObjectTest, EditingOneLinkRowKeepsTheOthers)
{
    // The step fields change meaning with the operation: SHAPE takes the number of rows from nRow,
    // SIZE takes the new length from nValue, SET takes the index from nValue, ADD uses only row
    // and id, and CLEAR only the row.
    enum Op { SHAPE, SIZE, SET, ADD, CLEAR };
    struct Step
    {
        Op op;
        int nRow;
        int nValue;
        DWORD id;
    };
    // The steps build on one another, so their order matters. After the first six the rows are 5 |
    // 11 | 21, 22. Adding 6 to row 0 has to move the two rows behind it, and setting index 3 of
    // row 1 to 14 turns that row into 11, 0, 0, 14.
    const Step steps[] = {
        { ADD, 1, 0, 11 }, // rows made on demand
        { SHAPE, 3, 0, 0 },
        { SIZE, 0, 1, 0 },
        { SET, 0, 0, 5 },
        { ADD, 2, 0, 21 },
        { ADD, 2, 0, 22 },
        { ADD, 0, 0, 6 }, // a middle of the block grows
        { SET, 1, 3, 14 }, // past the end: the row grows with zeros
        { SIZE, 1, 6, 0 }, // a middle row grows: the rows after it keep their ids
        { SET, 1, 5, 15 }, // inside the row
        { SET, 2, 1, 23 },
        { SIZE, 1, 40, 0 }, // the block outgrows the room kept in the object
        { SET, 1, 39, 19 },
        { ADD, 2, 0, 24 },
        { SIZE, 1, 1, 0 }, // shrinks
        { CLEAR, 0, 0, 0 },
        { SET, 4, 0, 41 }, // beyond the last row
        { SHAPE, 2, 0, 0 }, // drops rows and their ids
        { SHAPE, 4, 0, 0 },
        { ADD, 3, 0, 31 },
        { SHAPE, 0, 0, 0 },
        { ADD, 0, 0, 1 },
    };
    CScoreObject object(MakeZAVTag("meas"), 1);
    std::vector<std::vector<DWORD>> rows;
    // The plain rows grow on demand as the object's do: the first step adds to row 1 of an object
    // without rows, which makes two rows with row 0 empty.
    const auto ensure = [&rows](int nRow) {
        if (int(rows.size()) <= nRow)
            rows.resize(std::size_t(nRow) + 1);
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        switch (step.op) {
        case SHAPE:
            object.ShapeLinkRows(step.nRow);
            rows.resize(std::size_t(step.nRow));
            break;
        case SIZE:
            object.SizeLinkRow(step.nRow, step.nValue);
            ensure(step.nRow);
            rows[std::size_t(step.nRow)].resize(std::size_t(step.nValue), 0);
            break;
        case SET:
            object.SetLinkId(step.nRow, step.nValue, step.id);
            ensure(step.nRow);
            if (rows[std::size_t(step.nRow)].size() <= std::size_t(step.nValue))
                rows[std::size_t(step.nRow)].resize(std::size_t(step.nValue) + 1, 0);
            rows[std::size_t(step.nRow)][std::size_t(step.nValue)] = step.id;
            break;
        case ADD:
            object.AddLinkId(step.nRow, step.id);
            ensure(step.nRow);
            rows[std::size_t(step.nRow)].push_back(step.id);
            break;
        case CLEAR:
            object.ClearLinkRow(step.nRow);
            // Clearing empties the row but keeps it, so the row count stays the same. The plain
            // rows are not grown here, so a CLEAR step must name a row that exists by then.
            rows[std::size_t(step.nRow)].clear();
            break;
        }
        // A wrong count stops the test, since comparing row by row says nothing once the counts
        // differ.
        ASSERT_EQ(object.GetLinkRowCount(), int(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(object.GetLinkRow(int(r)), rows[r]) << "row " << r;
        // The row just past the last one must read as empty rather than show what lies behind the
        // rows in the block.
        EXPECT_TRUE(object.GetLinkRow(int(rows.size())).empty());
    }
}

// Shaping the rows in one step must leave what shaping them one by one leaves: from no rows (the
// single block a record gets), from rows holding ids, and with a sized row past the row count.
TEST(ScoreObjectTest, ShapingRowsInOneStepEqualsShapingThemOneByOne)
{
    const std::vector<std::vector<DWORD>> starts[] = {
        {},
        { { 7 }, { 8, 9 }, {}, { 10 } },
        { { 1, 2, 3 } },
    };
    struct TShape
    {
        int nRows;
        std::vector<std::pair<int, int>> sizes;
    };
    const TShape shapes[] = {
        { 3, { { 0, 1 }, { 2, 5 } } },
        { 3, { { 0, 1 }, { 1, 4 } } },
        { 3, {} },
        { 0, {} },
        { 2, { { 3, 2 } } },
        { 4, { { 0, 0 }, { 1, 1 }, { 3, 2 } } },
    };
    for (std::size_t nStart = 0; nStart < std::size(starts); ++nStart) {
        for (std::size_t nShape = 0; nShape < std::size(shapes); ++nShape) {
            SCOPED_TRACE(testing::Message() << "start " << nStart << " shape " << nShape);
            CScoreObject once(MakeZAVTag("meas"), 1);
            CScoreObject stepwise(MakeZAVTag("meas"), 2);
            for (CScoreObject* pObject : { &once, &stepwise }) {
                for (std::size_t r = 0; r < starts[nStart].size(); ++r) {
                    // Sizing the row to 0 comes before the ids so that a row without ids is named
                    // as well, such as row 2 of the second start.
                    pObject->SizeLinkRow(int(r), 0);
                    for (DWORD id : starts[nStart][r])
                        pObject->AddLinkId(int(r), id);
                }
            }
            TLinkRowShape shape;
            shape.nRows = shapes[nShape].nRows;
            // The stepwise object is the reference: first the row count, then one size after
            // another in the listed order. The shape only gathers the same numbers and is applied
            // in one call below. For two rows with row 3 sized to 2, the test states no row count
            // of its own and asks only that both ways agree.
            stepwise.ShapeLinkRows(shape.nRows);
            for (const auto& [nRow, nEntries] : shapes[nShape].sizes) {
                shape.SizeRow(nRow, nEntries);
                stepwise.SizeLinkRow(nRow, nEntries);
            }
            once.ShapeLinkRows(shape);
            ASSERT_EQ(once.GetLinkRowCount(), stepwise.GetLinkRowCount());
            for (int r = 0; r < stepwise.GetLinkRowCount(); ++r)
                EXPECT_EQ(once.GetLinkRow(r), stepwise.GetLinkRow(r).ToVector()) << "row " << r;
        }
    }
    TLinkRowShape shape;
    // The limit itself is already refused as a row index, with an exception.
    EXPECT_THROW(shape.SizeRow(int(TLinkRowShape::MAX_SIZED_ROWS), 1), std::out_of_range);
}

// Ids of a load are dense runs and stray values; every one must be found through growth and
// collisions, and a missing one never, whatever room was reserved: none, a range indexed directly
// that the stray ids leave, or a range too wide to index.
TEST(ScoreObjectTest, TheIdMapFindsEveryIdItHoldsAndNoOther)
{
    struct TReservation
    {
        const char* pName;
        DWORD first;
        DWORD last;
    };
    // A first id above the last one marks the case without a reservation. The dense range ends at
    // 2000 while the run goes on to 2002, so even the run's last two ids fall outside what was
    // reserved.
    const TReservation reservations[] = {
        { "none", 1, 0 },
        { "the dense run", 3, 2000 },
        { "a range too wide", 1, 0xFFFFFFFFu },
    };
    for (const TReservation& reservation : reservations) {
        SCOPED_TRACE(reservation.pName);
        std::vector<std::unique_ptr<CScoreObject>> objects;
        CScoreIdMap map;
        if (reservation.first <= reservation.last)
            map.ReserveRange(reservation.first, reservation.last, 2000);
        std::vector<DWORD> ids;
        for (DWORD id = 3; id <= 2002; ++id)
            ids.push_back(id);
        // These ids lie 4096 apart, so they all share their low twelve bits and would crowd
        // together in a table that looked only at those. The lowest is still far above 2002, so
        // none repeats an id of the run.
        for (DWORD id = 0; id < 1000; ++id)
            ids.push_back(0xFFFFFFFFu - id * 4096);
        // 0 and 1 lie below the dense range, and 0 is a key like the others here: the map cannot
        // use it alone to mark an unused slot.
        ids.push_back(0);
        ids.push_back(1);
        for (DWORD id : ids) {
            objects.push_back(std::make_unique<CScoreObject>(MakeZAVTag("test"), id));
            map[id] = objects.back().get();
        }
        // The 2000 ids of the run, the 1000 stray ones and these two are all different, so the
        // size must be 3002.
        ASSERT_EQ(map.size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto it = map.find(ids[i]);
            ASSERT_NE(it, map.end()) << ids[i];
            EXPECT_EQ(it->second, objects[i].get());
        }
        // The missing ids are near misses: 2 lies between the stored 1 and 3, 2003 follows the run
        // directly, and 0xFFFFFFFE is one below the highest stray id.
        for (DWORD missing : { 2u, 2003u, 0xFFFFFFFEu, 4096u * 7 + 1 })
            EXPECT_EQ(map.find(missing), map.end()) << missing;
        EXPECT_THROW(map.at(2003), std::out_of_range);

        // An id stored with a null object still counts as held: at() returns the null instead of
        // throwing, and the size does not change because 5 was there before.
        map[5] = nullptr;
        EXPECT_EQ(map.at(5), nullptr);
        EXPECT_EQ(map.size(), ids.size());
        map.clear();
        EXPECT_EQ(map.size(), 0u);
        // 3 lies inside the reserved range of the second case, so clearing has to empty the direct
        // index as well.
        EXPECT_EQ(map.find(3), map.end());
    }
    std::vector<std::unique_ptr<CScoreObject>> objects;
    objects.push_back(std::make_unique<CScoreObject>(MakeZAVTag("test"), 7));
    objects.push_back(std::make_unique<CScoreObject>(MakeZAVTag("test"), 7));
    // Building from a list differs from assigning through the index operator, which replaced the
    // object of id 5 above: here the second 7 is dropped.
    const CScoreIdMap listed { { 7, objects[0].get() }, { 7, objects[1].get() } };
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.at(7), objects[0].get()) << "a repeated id keeps its first object";
}

// While the map indexes a range directly, an id below or above it is missing, not found at a
// wrapped index.
TEST(ScoreObjectTest, TheDirectlyIndexedIdMapMissesIdsAroundItsRange)
{
    CScoreObject inside(MakeZAVTag("test"), 100);
    CScoreIdMap map;
    map.ReserveRange(100, 103, 4);
    map[100] = &inside;
    map[103] = &inside;
    // Taking 100 from 99 or from 0 wraps to a huge unsigned offset, and the last id gives the
    // offset 0x80000000, which is negative as a signed number. 101 is inside the range but was not
    // stored, and 104 is the first id past it.
    for (DWORD missing : { 99u, 101u, 104u, 0u, 100u + 0x80000000u })
        EXPECT_EQ(map.find(missing), map.end()) << missing;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(103), &inside);
}

// The counter holds the last id given. From 0xFFFFFFFF the next step would wrap to 0, which
// LinkIds takes as naming nothing, so 1 is given and the counter goes on from there.
TEST(ScoreObjectTest, ObjectIdsContinueTheCounterAndNeverGiveZero)
{
    DWORD counter = 0;
    EXPECT_EQ(NextObjectId(counter), 1u);
    EXPECT_EQ(counter, 1u);
    counter = 0xFFFFFFFE;
    EXPECT_EQ(NextObjectId(counter), 0xFFFFFFFFu);
    EXPECT_EQ(NextObjectId(counter), 1u);
    EXPECT_EQ(counter, 1u);
}

// The flagged objects are visited exactly while a flag is set, through selections and deselections in
// an order that leaves holes among neighbouring entries, and through objects destroyed flagged.
TEST(ScoreObjectTest, TheFlaggedObjectsAreThoseWithAFlagSet)
{
    constexpr int kObjects = 3000;
    std::vector<std::unique_ptr<CScoreObject>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(std::make_unique<CScoreObject>(MakeZAVTag("meas"), DWORD(i + 1)));
    // The visit is static and covers flagged objects of the whole process, so a visited pointer is
    // looked up among the test's own objects and others are passed over. A slot whose object was
    // destroyed is null and stays unflagged.
    const auto visited = [&objects] {
        std::vector<bool> flagged(objects.size(), false);
        CScoreObject::VisitFlaggedObjects([&](CScoreObject* pObject) {
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (objects[i].get() == pObject) {
                    EXPECT_FALSE(flagged[i]) << "visited twice: " << i;
                    flagged[i] = true;
                }
            }
        });
        return flagged;
    };
    std::vector<bool> expected(kObjects, false);
    for (int i = 0; i < kObjects; ++i) {
        objects[std::size_t(i)]->Select();
        expected[std::size_t(i)] = true;
    }
    // Index 5 is among those the next loop deselects (2999, 2996, down to 5 and 2), so this object
    // loses one flag and keeps the other.
    objects[5]->SetMarked(true);
    for (int i = kObjects - 1; i >= 0; i -= 3) {
        objects[std::size_t(i)]->Deselect();
        expected[std::size_t(i)] = false;
    }
    // Still marked: deselecting leaves it flagged.
    expected[5] = true;
    // Some of these were deselected before, for example 8, which both loops reach. Deselecting
    // again must change nothing, neither for the object nor for the others still flagged.
    for (int i = 1; i < kObjects; i += 7) {
        objects[std::size_t(i)]->Deselect();
        expected[std::size_t(i)] = false;
    }
    EXPECT_EQ(visited(), expected);
    // Some of the destroyed objects are still selected, such as index 0, which neither loop
    // touched. Their destructors must take them out, or the next visit would hand out dead
    // pointers.
    for (int i = 0; i < kObjects; i += 2) {
        objects[std::size_t(i)].reset();
        expected[std::size_t(i)] = false;
    }
    // Both loops deselected 29, so it has to be entered anew after many others have left.
    objects[29]->Select();
    expected[29] = true;
    EXPECT_EQ(visited(), expected);
}

TEST(ScoreObjectTest, CollectingAMeasureGivesItsContentsAndTheKeySignatureItWrites)
{
    CMeasure measure(1);
    auto* pClef = new CClefChunk(2);
    measure.AddChunk(pClef);
    auto* pEvent = new CVerticalEventChunk(3);
    pEvent->SetPositionDirect(10);
    measure.AddChunk(pEvent);
    auto* pStem = new test::CTestDuration(MakeZAVTag("stem"), 4, 4);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    CScoreObjectList objects;
    measure.CollectObjects(objects);
    // The stem comes before the event it is attached to, and the measure itself is absent.
    // CollectAll below differs on both points: it leaves the stem out and puts the measure last.
    EXPECT_EQ(objects, (CScoreObjectList { pClef, pStem, pEvent }));
    objects.clear();
    measure.CollectAll(objects);
    EXPECT_EQ(objects, (CScoreObjectList { pClef, pEvent, &measure }));
}

// Ignores the requested tag, so the registry can notice the mismatch only by looking at the
// finished object.
std::unique_ptr<CScoreObject> MakeWronglyTagged(const CScoreObjectCreateArgs& args)
{
    return std::make_unique<CScoreObject>(MakeZAVTag("xxxx"), args.id);
}

TEST(ScoreObjectRegistryTest, FactoriesServeOnlyTheirRolesAndTagsRegisterOnce)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    // The registry is one shared instance, so the test changes it only through overrides that end
    // with their block and leaves it as it was for other tests.
    CScoreObjectRegistry& registry = CScoreObjectRegistry::Instance();
    for (const char* pszTag : { "meas", "clef", "kysg", "tmsg" })
        EXPECT_TRUE(
            registry.HasRole(MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], pszTag[3]), SCORE_ROLE_RECORD))
            << pszTag;
    // Roles are separate: being known as a record does not make the clef tag available in another
    // role.
    EXPECT_FALSE(registry.HasRole(MakeZAVTag("clef"), SCORE_ROLE_MEASURE_CHUNK));

    const DWORD tag = MakeZAVTag("zzt1");
    {
        CScoreObjectRegistry::CScopedOverride fake(tag, &test::CPlainMeasureChunk::Make, SCORE_ROLE_RECORD);
        // A tag that already has a factory refuses a second one, and the refused call must not add
        // its role either: creating a simple symbol further down still gives null.
        EXPECT_FALSE(registry.Register(tag, &test::CPlainMeasureChunk::Make, SCORE_ROLE_SIMPLE_SYMBOL));
        CScoreObjectCreateArgs args;
        args.tag = tag;
        args.id = 12;
        const std::unique_ptr<CScoreObject> pObject = registry.Create(args, SCORE_ROLE_RECORD);
        ASSERT_NE(pObject, nullptr);
        EXPECT_EQ(pObject->GetTag(), tag);
        EXPECT_EQ(pObject->GetObjectId(), 12u);
        EXPECT_EQ(registry.Create(args, SCORE_ROLE_SIMPLE_SYMBOL), nullptr);
    }
    EXPECT_FALSE(registry.HasRole(tag, SCORE_ROLE_RECORD));
    {
        // A factory that makes an object of another tag is not trusted.
        CScoreObjectRegistry::CScopedOverride wrong(tag, &MakeWronglyTagged, SCORE_ROLE_RECORD);
        CScoreObjectCreateArgs args;
        args.tag = tag;
        EXPECT_EQ(registry.Create(args, SCORE_ROLE_RECORD), nullptr);
    }
    {
        // An override of a registered tag gives the registered factory back afterwards.
        CScoreObjectRegistry::CScopedOverride clef(
            CClefChunk::TAG, &test::CPlainMeasureChunk::Make, SCORE_ROLE_RECORD);
        CScoreObjectCreateArgs args;
        args.tag = CClefChunk::TAG;
        // The created object lives only until the end of this statement, so the result of the cast
        // may be compared with null but not kept.
        EXPECT_EQ(dynamic_cast<CClefChunk*>(registry.Create(args, SCORE_ROLE_RECORD).get()), nullptr);
    }
    CScoreObjectCreateArgs args;
    args.tag = CClefChunk::TAG;
    EXPECT_NE(dynamic_cast<CClefChunk*>(registry.Create(args, SCORE_ROLE_RECORD).get()), nullptr);
    // Overrides keep the tag's place in the order.
    EXPECT_EQ(registry.GetOrder(CClefChunk::TAG), 10);
    QLoggingCategory::setFilterRules(QString());
}

// Builds one object for each tag and id, sorts them and returns texts such as note1. The id in the
// text tells objects of the same tag apart, which makes the order among equals visible.
std::vector<std::string> SortedTags(const std::vector<std::pair<const char*, DWORD>>& input)
{
    // The sorted list holds bare pointers, so this vector has to keep the objects alive until the
    // texts are made.
    std::vector<std::unique_ptr<CScoreObject>> owned;
    CScoreObjectList objects;
    for (const auto& entry : input) {
        // Four characters are read without a length check, so each tag given must have at least
        // four.
        const char* p = entry.first;
        owned.push_back(std::make_unique<CScoreObject>(MakeZAVTag(p[0], p[1], p[2], p[3]), entry.second));
        objects.push_back(owned.back().get());
    }
    SortByTagOrder(objects);
    std::vector<std::string> result;
    for (const CScoreObject* pObject : objects)
        result.push_back(
            ScoreTagText(pObject->GetTag()).toStdString() + std::to_string(pObject->GetObjectId()));
    return result;
}

TEST(ChunkTagOrderTest, TableAndSortCases)
{
    int nCount = 0;
    GetChunkTagOrderTable(&nCount);
    // An order is not a position in the table: lpv~ has 78 although the table counts 77 entries,
    // and temk and vis~ share the order 77.
    EXPECT_EQ(nCount, 77);
    EXPECT_EQ(GetTagOrder(MakeZAVTag("scor")), 0);
    EXPECT_EQ(GetTagOrder(MakeZAVTag("tstm")), 7);
    EXPECT_EQ(GetTagOrder(MakeZAVTag("al8~")), 42);
    EXPECT_EQ(GetTagOrder(MakeZAVTag("lpv~")), 78);
    EXPECT_EQ(GetTagOrder(MakeZAVTag("temk")), 77);
    EXPECT_EQ(GetTagOrder(MakeZAVTag("vis~")), 77);

    struct TSortCase
    {
        std::vector<std::pair<const char*, DWORD>> input;
        std::vector<std::string> expected;
    };
    // The first two cases come in exactly the wrong order. The third and fourth show that equal
    // orders keep their input order: temk2, pdv~3 and temk5 stay in sequence while pchg4 moves
    // ahead of them and lpv~1 behind, and likewise note2, tnot4 and note5 are not regrouped by
    // tag.
    const TSortCase cases[] = {
        { { { "note", 1 }, { "stem", 2 }, { "vert", 3 }, { "meas", 4 }, { "part", 5 } },
            { "part5", "meas4", "vert3", "stem2", "note1" } },
        { { { "tre~", 1 }, { "tre-", 2 }, { "cre~", 3 }, { "dyn]", 4 } },
            { "dyn]4", "cre~3", "tre-2", "tre~1" } },
        { { { "lpv~", 1 }, { "temk", 2 }, { "pdv~", 3 }, { "pchg", 4 }, { "temk", 5 } },
            { "pchg4", "temk2", "pdv~3", "temk5", "lpv~1" } },
        { { { "tstm", 1 }, { "note", 2 }, { "stem", 3 }, { "tnot", 4 }, { "note", 5 } },
            { "tstm1", "stem3", "note2", "tnot4", "note5" } },
        { { { "kysg", 9 } }, { "kysg9" } },
        { {}, {} },
    };
    for (const TSortCase& c : cases)
        EXPECT_EQ(SortedTags(c.input), c.expected);
}

} // namespace
} // namespace qm
