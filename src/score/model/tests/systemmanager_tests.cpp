// The grid of a part: its invariants under random insertions and removals of staves and bar
// columns, where barlines go when columns come and go, bar numbers with multi-measure rests,
// appending another part, grand-staff grouping and cloning a part.
#include "score/model/tests/scorefixtures.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <climits>
#include <random>

namespace qm {
namespace {

// Builds small parts in a shared score, edits their grids through CSystemManager and checks what
// the edit left behind. Most tests follow one path: MakeGrid adds a part, the edit runs without a
// transaction, CheckGrid judges the grid as a whole, and pointer or number comparisons then pin
// the exact outcome. Comparing pointers matters because barlines and measures must keep their
// identity through an edit, and an equal copy would not do. Objects that RemoveSystem takes out
// come back in a list, which the test must delete.
class SystemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logging rules are process-wide, so TearDown has to replace them or later tests would run
        // with the qm categories silenced.
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        // Ties the score to the document, so that a property set on the document, such as the
        // first bar number, reaches the score's parts.
        score.SetOwner(&document);
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // A part of nStaves staves and nBars bars.
    CSystemManager& MakeGrid(int nStaves, int nBars)
    {
        // Each call adds another part to the same score, so a test can hold several grids at once.
        // The test gets a reference and never deletes it.
        return *test::AddFixturePart(score, nStaves, nBars)->GetSystemManager();
    }

    // Uses a non-fatal check, so the caller carries on after a broken grid unless it looks at
    // HasFailure itself.
    static void ExpectGrid(const CSystemManager& manager, const std::string& step)
    {
        std::string why;
        EXPECT_TRUE(manager.CheckGrid(&why)) << step << ": " << why;
    }

    static void DeleteAll(CScoreObjectList& objects)
    {
        for (CScoreObject* pObject : objects)
            delete pObject;
        // Emptying the list lets a test hand it to a second removal without deleting the first
        // batch again.
        objects.clear();
    }

    // Declared before the score, so it is destroyed after it and the score never outlives its
    // owner.
    CStandaloneScoreDocument document;
    CScore score;
};

TEST_F(SystemManagerTest, GridInvariantsHoldAfterEveryStepOfRandomEdits)
{
    // Fixed seeds with the raw generator output, not a library distribution, give the same edits
    // on every platform, so the seed and step in a failure message are enough to replay it.
    for (unsigned seed : { 1u, 7u, 42u, 1234u }) {
        CSystemManager& manager = MakeGrid(1, 1);
        std::mt19937 random(seed);
        for (int step = 0; step < 300; ++step) {
            const int nColumns = manager.GetSystemCount();
            const int nStaves = manager.GetStaffCount();
            std::string what;
            switch (random() % 4) {
            case 0: {
                // Draws from 0 to nColumns + 1. With 3 columns that is 0 to 4: 3 appends, and 4
                // lies one past the append position, so an index beyond the end is exercised too.
                const int nAt = int(random() % unsigned(nColumns + 2));
                const bool bBefore = random() % 2 != 0;
                manager.InsertSystemUndoable(nullptr, nAt, bBefore);
                what = "insert column at " + std::to_string(nAt) + (bBefore ? " before" : "");
                break;
            }
            case 1: {
                // Keeps at least one column in the grid. The continue belongs to the step loop, so
                // it also skips the grid check, as nothing was changed.
                if (nColumns <= 1)
                    continue;
                CSystem* pColumn = manager.GetSystem(int(random() % unsigned(nColumns)));
                const bool bDropStart = random() % 2 != 0;
                CScoreObjectList removed;
                manager.RemoveSystem(pColumn, bDropStart, removed);
                DeleteAll(removed);
                what = std::string("remove column") + (bDropStart ? " dropping its start barline" : "");
                break;
            }
            case 2: {
                if (nStaves >= 6)
                    continue;
                // The position gets its own statement because two draws inside one argument list
                // would have no fixed order, and a seed could then replay differently between
                // compilers.
                const int nAt = int(random() % unsigned(nStaves + 2));
                manager.InsertStaffUndoable(nullptr, int(random() % 3), nAt);
                what = "insert staff at " + std::to_string(nAt);
                break;
            }
            default: {
                if (nStaves <= 1)
                    continue;
                manager.RemoveStaff(manager.GetStaff(int(random() % unsigned(nStaves))));
                what = "remove staff";
                break;
            }
            }
            ExpectGrid(
                manager, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what);
            // Stops at the first broken step, since later edits would run on a damaged grid and
            // bury the cause.
            if (HasFailure())
                return;
        }
    }
}

TEST_F(SystemManagerTest, AMultiRestAdvancesTheBarNumbersByItsLength)
{
    CSystemManager& manager = MakeGrid(1, 6);
    // Column 3 now stands for four bars, while the other columns still count as one each.
    manager.GetSystem(3)->SetMultiRestCount(4);
    manager.RenumberBars();
    std::vector<int> numbers;
    for (const CSystem* pSystem : manager.GetSystems())
        numbers.push_back(pSystem->GetStartBarline()->GetBarNumber());
    numbers.push_back(manager.GetLastSystem()->GetEndBarline()->GetBarNumber());
    // Column 3 starts at 4 and covers four bars, so column 4 starts at 4 + 4 = 8 and column 5 at
    // 9. The closing barline carries the number after the last bar, 10.
    EXPECT_EQ(numbers, (std::vector<int> { 1, 2, 3, 4, 8, 9, 10 }));
    EXPECT_EQ(manager.GetFirstBarNumber(), 1);
    // The last bar number is that of the last column's start, 9, not the 10 on its closing
    // barline.
    EXPECT_EQ(manager.GetLastBarNumber(), 9);
    ExpectGrid(manager, "multi-rest");

    // The document's first bar number starts the count.
    document.SetPropertyInt(CSystemManager::PROP_FIRST_BAR_NUMBER, 0);
    manager.RenumberBars();
    // Counting from 0, column 3 starts at 3, and its four bars put column 4 at 7.
    EXPECT_EQ(manager.GetSystem(4)->GetStartBarline()->GetBarNumber(), 7);
}

// Where a barline with marks goes when a column is inserted next to it or removed.
TEST_F(SystemManagerTest, InsertionAndRemovalKeepMarkedBarlinesWhereTheyBelong)
{
    struct Case
    {
        const char* name;
        int nInsertAt; // -1: remove instead
        bool bAttachBefore;
        int nMarkedBoundary; // the end barline of this column carries the mark before the edit
        int nExpectedColumn; // afterwards: the column whose end barline carries it
    };
    // The flag decides on which side of the new column the existing barline ends up. Inserting at
    // 4 with it clear leaves the barline ending column 3, so it starts the new column; with it
    // set, the barline ends the new column 4 and still precedes the old one, now column 5.
    const Case cases[] = {
        { "between 3 and 4, attach before clear: stays at the end of column 3", 4, false, 3, 3 },
        { "between 3 and 4, attach before set: stays before column 4, now 5", 4, true, 3, 4 },
        { "at the end, attach before set: the final barline moves to the new end", 6, true, 5, 6 },
        { "at the end, attach before clear: the final barline stays with column 5", 6, false, 5, 5 },
    };
    for (const Case& c : cases) {
        CSystemManager& manager = MakeGrid(2, 6);
        CBarlineChunk* pMarked = manager.GetSystem(c.nMarkedBoundary)->GetEndBarline();
        pMarked->SetKind(CBarlineChunk::KIND_END_REPEAT);
        manager.InsertSystemUndoable(nullptr, c.nInsertAt, c.bAttachBefore);
        ExpectGrid(manager, c.name);
        // Compares the barline object itself, so a new barline given the same kind would fail.
        EXPECT_EQ(manager.GetSystem(c.nExpectedColumn)->GetEndBarline(), pMarked) << c.name;
        EXPECT_EQ(manager.GetSystemCount(), 7) << c.name;
    }

    // At index 0 the new column gets a new start barline; the old one becomes its end barline.
    CSystemManager& manager = MakeGrid(1, 3);
    CBarlineChunk* pFirst = manager.GetFirstSystem()->GetStartBarline();
    pFirst->SetKind(CBarlineChunk::KIND_START_REPEAT);
    // The flag is clear here as well, yet the old barline ends up after the new column: at index 0
    // there is no column before it that it could stay with.
    manager.InsertSystemUndoable(nullptr, 0, false);
    ExpectGrid(manager, "insert at 0");
    EXPECT_NE(manager.GetFirstSystem()->GetStartBarline(), pFirst);
    EXPECT_EQ(manager.GetFirstSystem()->GetEndBarline(), pFirst);
}

TEST_F(SystemManagerTest, RemovingTheLastColumnKeepsItsFinalBarlineWhenTheStartOneIsDropped)
{
    CSystemManager& manager = MakeGrid(2, 4);
    CBarlineChunk* pFinal = manager.GetLastSystem()->GetEndBarline();
    pFinal->SetKind(CBarlineChunk::KIND_FINAL);
    CBarlineChunk* pDropped = manager.GetLastSystem()->GetStartBarline();
    CScoreObjectList removed;
    // Dropping the start barline leaves column 2 without an end, and the final barline takes that
    // place.
    manager.RemoveSystem(manager.GetLastSystem(), true, removed);
    ExpectGrid(manager, "remove last");
    EXPECT_EQ(manager.GetLastSystem()->GetEndBarline(), pFinal);
    // The column (with its measures) and the dropped barline are the caller's to delete.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0]->GetTag(), CSystem::TAG);
    EXPECT_EQ(removed[1], pDropped);
    DeleteAll(removed);

    // Without dropping the start barline the final barline leaves with the column.
    CSystemManager& other = MakeGrid(1, 3);
    CBarlineChunk* pOtherFinal = other.GetLastSystem()->GetEndBarline();
    CBarlineChunk* pKept = other.GetLastSystem()->GetStartBarline();
    // The column before keeps the shared barline as its end, so the final barline has no column
    // left and joins the removed objects.
    other.RemoveSystem(other.GetLastSystem(), false, removed);
    ExpectGrid(other, "remove last keeping its start barline");
    EXPECT_EQ(other.GetLastSystem()->GetEndBarline(), pKept);
    // The barline comes after the column in the list, as in the first removal.
    EXPECT_EQ(removed.back(), pOtherFinal);
    DeleteAll(removed);
}

TEST_F(SystemManagerTest, AnInsertedStaffHasEmptySlotsUntilItsMeasuresAreCreated)
{
    CSystemManager& manager = MakeGrid(1, 10);
    CStaff* pStaff = manager.InsertStaff(0, CStaff::KIND_MAIN, 1);
    ASSERT_EQ(pStaff->GetMeasureCount(), 10);
    for (int b = 0; b < 10; ++b) {
        // The same empty slot is read from both sides, through the staff here and through the
        // column below.
        EXPECT_EQ(pStaff->GetMeasure(b), nullptr);
        EXPECT_EQ(manager.GetSystem(b)->GetMeasure(1), nullptr);
    }
    // A grid with empty slots is not valid, so CreateMissingMeasures has to follow InsertStaff
    // before anything relies on the invariants.
    EXPECT_FALSE(manager.CheckGrid());
    // The ids come from the counter handed in, one per empty slot, and the manager's own stays.
    const DWORD nManagerNext = *manager.GetIdCounter();
    // The counter holds the last id given out, not the next free one: starting at 5000, the ten
    // measures get 5001 to 5010.
    DWORD nCounter = 5000;
    manager.CreateMissingMeasures(1, nullptr, &nCounter);
    ExpectGrid(manager, "measures created");
    EXPECT_EQ(nCounter, DWORD(5010));
    EXPECT_EQ(*manager.GetIdCounter(), nManagerNext);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(pStaff->GetMeasure(b)->GetObjectId(), DWORD(5001 + b));
    // New measures start hidden.
    EXPECT_FALSE(pStaff->GetMeasure(4)->IsVisible());
    EXPECT_EQ(manager.GetStaffIndex(pStaff), 1);
    CStaff stranger(999);
    // An unknown staff yields INT_MAX, not a negative number, so a caller testing for less than
    // zero would miss it.
    EXPECT_EQ(manager.GetStaffIndex(&stranger), INT_MAX);
    EXPECT_EQ(manager.GetStaff(2), nullptr);
    EXPECT_EQ(manager.GetSystem(-1), nullptr);
}

TEST_F(SystemManagerTest, MainStaffLookUpsPassOverOssiaStaves)
{
    CSystemManager& manager = MakeGrid(2, 1);
    // The staves are now main, ossia, main, so the second main staff has staff index 2 but main
    // index 1.
    CStaff* pOssia = manager.InsertStaff(0, CStaff::KIND_OSSIA_BELOW, 1);
    ASSERT_EQ(manager.GetStaffCount(), 3);
    EXPECT_EQ(manager.GetMainStaffCount(), 2);
    EXPECT_EQ(manager.GetMainStaff(0), manager.GetStaff(0));
    EXPECT_EQ(manager.GetMainStaff(1), manager.GetStaff(2));
    EXPECT_EQ(manager.GetMainStaff(2), nullptr);
    EXPECT_EQ(manager.GetMainStaffIndex(manager.GetStaff(2)), 1);
    EXPECT_EQ(manager.GetMainStaffIndex(pOssia), INT_MAX);
    EXPECT_EQ(manager.GetStaffIndex(pOssia), 1);
    EXPECT_TRUE(manager.HasFewerThanFourStaves());
    EXPECT_TRUE(manager.HasSeveralStaves());
    // These two grids sit on the limits: one staff is not several, and four are no longer fewer
    // than four.
    EXPECT_FALSE(MakeGrid(1, 1).HasSeveralStaves());
    EXPECT_FALSE(MakeGrid(4, 1).HasFewerThanFourStaves());
}

// The part record's id lists: a 16-bit count, then each persistent id as 32 bits, big-endian.
TEST_F(SystemManagerTest, StaffAndColumnIdsAreWrittenAsCountedLists)
{
    CSystemManager& manager = MakeGrid(2, 3);
    const auto bytesOf = [](const CZAVWriter& writer) {
        return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
    };
    // Builds the expected bytes without the writer. Two ids give 2 + 2 * 4 = 10 bytes, and an id
    // of 300 ends in 01 2C.
    const auto idBytes = [](std::vector<DWORD> ids) {
        std::vector<BYTE> bytes { BYTE(ids.size() >> 8), BYTE(ids.size()) };
        for (const DWORD id : ids)
            for (const int shift : { 24, 16, 8, 0 })
                bytes.push_back(BYTE(id >> shift));
        return bytes;
    };
    CZAVWriter staves;
    manager.WriteStaffIds(staves);
    EXPECT_EQ(
        bytesOf(staves), idBytes({ manager.GetStaff(0)->GetObjectId(), manager.GetStaff(1)->GetObjectId() }));
    CZAVWriter columns;
    manager.WriteSystemIds(columns);
    EXPECT_EQ(bytesOf(columns),
        idBytes({ manager.GetSystem(0)->GetObjectId(), manager.GetSystem(1)->GetObjectId(),
            manager.GetSystem(2)->GetObjectId() }));
}

TEST_F(SystemManagerTest, ScalingWidthsUsesIntegerPercent)
{
    CSystemManager& manager = MakeGrid(1, 2);
    manager.GetSystem(0)->SetWidth(12345);
    manager.GetSystem(1)->SetWidth(99);
    manager.ScaleWidths(33);
    // 12345 * 33 / 100 is 4073.85 and 99 * 33 / 100 is 32.67. Both are cut off, where rounding
    // would give 4074 and 33.
    EXPECT_EQ(manager.GetSystem(0)->GetWidth(), 4073);
    EXPECT_EQ(manager.GetSystem(1)->GetWidth(), 32);
}

TEST_F(SystemManagerTest, GrandStaffGroupingNeedsExactlyTwoMainStaves)
{
    CSystemManager& piano = MakeGrid(2, 1);
    piano.InsertStaff(0, CStaff::KIND_OSSIA_BELOW, 1);
    // Inserting at 0 moves the others down, so the order becomes ossia above, main, ossia below,
    // main.
    piano.InsertStaff(0, CStaff::KIND_OSSIA_ABOVE, 0);
    piano.SetGrandStaffGrouping(nullptr);
    std::vector<DWORD> flags;
    // Whole flag words are collected, so the expected values also hold the low bits 0x7: the first
    // main staff reads 0x300 | 0x7 = 0x307.
    for (const CStaff* pStaff : piano.GetStaves())
        flags.push_back(pStaff->GetGroupFlags());
    // Ossia above the first main staff: none; main staves 0x300 and 0x500; the ossia between: 0x100.
    EXPECT_EQ(flags, (std::vector<DWORD> { 0x7, 0x307, 0x107, 0x507 }));

    CSystemManager& trio = MakeGrid(3, 1);
    // A value set beforehand shows that the call leaves a part with three main staves untouched,
    // rather than writing flags that happen to match.
    trio.GetStaff(1)->SetGroupFlags(0x777);
    trio.SetGrandStaffGrouping(nullptr);
    EXPECT_EQ(trio.GetStaff(1)->GetGroupFlags(), 0x777u);
}

TEST_F(SystemManagerTest, AppendingAPartPairsStavesAndJoinsTheSeam)
{
    CPart* pMine = test::AddFixturePart(score, 2, 3);
    CPart* pTheirs = test::AddFixturePart(score, 2, 2);
    CSystemManager& mine = *pMine->GetSystemManager();
    CSystemManager& theirs = *pTheirs->GetSystemManager();
    mine.GetLastSystem()->GetEndBarline()->SetEndingNumbers(1);
    theirs.GetFirstSystem()->GetStartBarline()->SetEndingNumbers(2);
    theirs.GetFirstSystem()->GetStartBarline()->SetRepeatCount(5);
    // Taken before the append, which empties the other manager. Bar 1 there becomes bar 3 + 1 = 4
    // here, and the same pointer must turn up, as measures are moved and not copied.
    CMeasure* pMoved = theirs.GetStaff(1)->GetMeasure(1);
    mine.AppendPart(theirs, false);
    ExpectGrid(mine, "appended");
    EXPECT_EQ(mine.GetStaffCount(), 2);
    EXPECT_EQ(mine.GetSystemCount(), 5);
    EXPECT_EQ(mine.GetStaff(1)->GetMeasure(4), pMoved);
    const CBarlineChunk* pSeam = mine.GetSystem(2)->GetEndBarline();
    EXPECT_EQ(pSeam, mine.GetSystem(3)->GetStartBarline());
    // Two barlines become one at the seam, and it must keep what either side carried: ending
    // numbers 1 and 2 combine to 3, and the repeat count of 5 comes from the incoming start
    // barline.
    EXPECT_EQ(pSeam->GetEndingNumbers(), 3u);
    EXPECT_EQ(pSeam->GetRepeatCount(), 5);
    EXPECT_EQ(theirs.GetStaffCount(), 0);
    EXPECT_EQ(theirs.GetSystemCount(), 0);

    // A percussion staff pairs with nothing but a percussion staff: each side gets an empty one.
    CPart* pDrums = test::AddFixturePart(score, 1, 1);
    pDrums->GetSystemManager()->GetStaff(0)->GetMeasure(0)->AddChunk(
        new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_PERCUSSION));
    pDrums->GetSystemManager()->RelinkAllStaves();
    CPart* pSolo = test::AddFixturePart(score, 1, 2);
    pSolo->GetSystemManager()->AppendPart(*pDrums->GetSystemManager(), false);
    // The check also proves that the unpaired staves were filled, since an empty slot would fail
    // it: the solo staff needs a measure for the drum bar, and the drum staff needs one for each
    // of the two solo bars.
    ExpectGrid(*pSolo->GetSystemManager(), "percussion appended");
    EXPECT_EQ(pSolo->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_EQ(pSolo->GetSystemManager()->GetSystemCount(), 3);
}

TEST_F(SystemManagerTest, ACloneHasTheSameContentAndIdsOfItsNewScore)
{
    // A document apart from the fixture's, so the clone crosses from one id counter to another.
    CStandaloneScoreDocument source;
    auto pSource = test::MakeFixtureScore(source);
    CPart& piano = *pSource->GetPart(0);
    // Read before cloning, so a larger id on the clone shows that it was drawn from the target
    // document's counter.
    const DWORD before = document.GetObjectIdCounter();
    std::unique_ptr<CPart> pClone = piano.Clone(&score);
    ASSERT_TRUE(pClone);
    // Clone takes ids for the given score but does not add the part to it; that is left to
    // AddPart.
    EXPECT_EQ(pClone->GetScore(), nullptr);
    EXPECT_GT(pClone->GetObjectId(), before);
    EXPECT_EQ(pClone->GetName(), piano.GetName());
    // The score takes ownership and pClone is empty from here on, so the part is reached through
    // the score below.
    score.AddPart(std::move(pClone));
    const CSystemManager& copy = *score.GetPart(0)->GetSystemManager();
    ExpectGrid(copy, "clone");
    EXPECT_EQ(copy.GetStaffCount(), 2);
    EXPECT_EQ(copy.GetSystemCount(), 8);
    EXPECT_EQ(copy.GetStaff(0)->GetName(), CString("Right hand"));
    EXPECT_EQ(copy.GetSystem(3)->GetEndBarline()->GetRepeatCount(), 3);
    EXPECT_EQ(copy.GetLastSystem()->GetEndBarline()->GetJumps().size(), 1u);
    EXPECT_EQ(copy.GetStaff(1)->GetMeasure(6)->GetStartClef()->GetKind(), int(CClefChunk::KIND_TREBLE));
    // Written again, clone and original differ only in their ids.
    CZAVWriter original;
    piano.Save(original, false);
    CZAVWriter cloned;
    score.GetPart(0)->Save(cloned, false);
    // Lengths are compared because the bytes differ by the ids. An id takes 32 bits whatever its
    // value, so new ids leave the length unchanged.
    EXPECT_EQ(original.GetLength(), cloned.GetLength());
}

} // namespace
} // namespace qm
