/*
 * Checks the array, list and map classes through their public calls and, where storage matters,
 * through probe structs that make inherited fields readable. Integers cast to pointers serve as
 * elements, so the pointer containers can be filled and compared without objects behind them.
 * Helpers copy a container into a vector of integers, which lets one comparison cover both order
 * and count. The array tests look at capacity and cleared elements, the list and map tests at
 * links, node blocks and buckets, and the run-time class tests at class records and the global
 * class list.
 */
#include "framework/core/collections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace qm {
namespace {

// The result is a tag to store and compare. No object lies behind it, so it must not be
// dereferenced.
void* Ptr(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// Exposes the storage fields of an array.
template <class ARRAY> struct ArrayProbe : ARRAY
{
    using ARRAY::m_nGrowBy;
    using ARRAY::m_nMaxSize;
    using ARRAY::m_pData;
};

// Opens the node type and the block, free-list and end pointers of a list. The inherited
// constructors let a test choose the block size.
struct PtrListProbe : CPtrList
{
    using CPtrList::CPtrList;
    using Node = CPtrList::CNode;
    using CPtrList::m_nBlockSize;
    using CPtrList::m_pBlocks;
    using CPtrList::m_pNodeFree;
    using CPtrList::m_pNodeHead;
    using CPtrList::m_pNodeTail;
};

struct ObListProbe : CObList
{
    using CObList::m_nBlockSize;
};

// Opens the bucket function and the storage, so a test can tell a table that is allocated from one
// whose size is merely recorded.
struct MapProbe : CMapPtrToPtr
{
    using CMapPtrToPtr::BucketOf;
    using CMapPtrToPtr::CMapPtrToPtr;
    using CMapPtrToPtr::m_nBlockSize;
    using CMapPtrToPtr::m_pBlocks;
    using CMapPtrToPtr::m_pHashTable;

    // Counts the nodes of one bucket by following pNext. The table must already exist and nBucket
    // must be below its size, because the table is indexed directly.
    int ChainLength(UINT nBucket) const
    {
        int n = 0;
        for (const CAssoc* p = m_pHashTable[nBucket]; p; p = p->pNext)
            ++n;
        return n;
    }
};

// Returns the elements in index order as integers, so a single EXPECT_EQ checks size, order and
// values.
std::vector<std::uintptr_t> Contents(const CPtrArray& array)
{
    std::vector<std::uintptr_t> result;
    for (int i = 0; i < array.GetSize(); ++i)
        result.push_back(reinterpret_cast<std::uintptr_t>(array[i]));
    return result;
}

// GetNext returns the element at pos and moves pos on. After the tail pos is null, which ends the
// loop.
std::vector<std::uintptr_t> Forward(const CPtrList& list)
{
    std::vector<std::uintptr_t> result;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        result.push_back(reinterpret_cast<std::uintptr_t>(list.GetNext(pos)));
    return result;
}

// Walks from the tail but inserts each element at the front, so the result reads head to tail. It
// equals Forward only if the backward links mirror the forward ones.
std::vector<std::uintptr_t> Backward(const CPtrList& list)
{
    std::vector<std::uintptr_t> result;
    for (POSITION pos = list.GetTailPosition(); pos;)
        result.insert(result.begin(), reinterpret_cast<std::uintptr_t>(list.GetPrev(pos)));
    return result;
}

// ---- arrays

struct GrowthCase
{
    int nFrom;
    int nTo;
    // Expected m_nMaxSize once the array has grown from nFrom to nTo elements.
    int nCapacity;
};

// Without a given step the array grows by its size divided by 8, held between 4 and 1024. So 1 / 8
// = 0 is raised to 4 and gives 5, 80 / 8 = 10 gives 90, and 10000 / 8 = 1250 is cut to 1024 and
// gives 11024.
TEST(PtrArray, GrowsByTheSizeDependentStep)
{
    const GrowthCase cases[] = {
        { 0, 1, 1 }, // first allocation: exactly what is needed
        { 1, 2, 5 }, // step 4 at least
        { 80, 81, 90 }, // step size / 8
        { 10000, 10001, 11024 }, // step 1024 at most
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.nFrom);
        ArrayProbe<CPtrArray> array;
        array.SetSize(c.nFrom);
        EXPECT_EQ(array.m_nMaxSize, c.nFrom);
        array[0] = Ptr(7); // dropped when the array is still empty
        array.SetAtGrow(c.nTo - 1, Ptr(9));
        EXPECT_EQ(array.GetSize(), c.nTo);
        EXPECT_EQ(array.m_nMaxSize, c.nCapacity);
        // In the first case nTo - 1 is 0, so element 0 holds the 9 set by SetAtGrow. In the other
        // cases the 7 must have survived the growth.
        EXPECT_EQ(array[0], c.nFrom > 0 ? Ptr(7) : Ptr(9));
        EXPECT_EQ(array[c.nTo - 1], Ptr(9));
    }
}

TEST(PtrArray, GrowByStepAndFirstAllocationPerArrayKind)
{
    ArrayProbe<CPtrArray> ptrs;
    ptrs.SetSize(4, 3);
    // The first allocation ignores the step of 3 and takes exactly 4. Going to 5 then adds one
    // step: 4 + 3 = 7.
    EXPECT_EQ(ptrs.m_nMaxSize, 4);
    ptrs.SetSize(5);
    EXPECT_EQ(ptrs.m_nMaxSize, 7);
    EXPECT_EQ(ptrs.m_nGrowBy, 3); // -1 kept it

    ArrayProbe<CArray<int, int>> ints;
    // For CArray the step is also a minimum for the first allocation, so 2 elements with a step of
    // 16 reserve 16. The string array below reserves only the 2 it needs.
    ints.SetSize(2, 16);
    EXPECT_EQ(ints.m_nMaxSize, 16);

    ArrayProbe<CStringArray> strings;
    strings.SetSize(2, 16);
    EXPECT_EQ(strings.m_nMaxSize, 2);
}

TEST(PtrArray, SetSizeZeroFreesAndRestarts)
{
    ArrayProbe<CPtrArray> array;
    array.SetAtGrow(0, Ptr(1));
    array.SetAtGrow(1, Ptr(2));
    // The first element made the capacity 1 and the second added the least step of 4, so there is
    // spare room that SetSize(0) has to give back too.
    ASSERT_EQ(array.m_nMaxSize, 5);

    array.SetSize(0);
    EXPECT_EQ(array.m_pData, nullptr);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.m_nMaxSize, 0);

    // Storage starts afresh: the capacity is exactly 3, and the old 1 and 2 must not show through.
    array.SetSize(3);
    EXPECT_EQ(array.m_nMaxSize, 3);
    EXPECT_EQ(Contents(array), (std::vector<std::uintptr_t> { 0, 0, 0 }));
}

TEST(Array, RemoveAtAndElementsReusedWithinCapacityStartZeroed)
{
    ArrayProbe<CArray<int, int>> array;
    for (int i = 1; i <= 5; ++i)
        array.Add(i);
    // Takes out two elements from index 1 on: 1 2 3 4 5 becomes 1 4 5.
    array.RemoveAt(1, 2);
    ASSERT_EQ(array.GetSize(), 3);
    EXPECT_EQ(array[1], 4);
    EXPECT_EQ(array[2], 5);

    // Shrinking to 1 and growing to 4 stays within the capacity. The equal pointer shows that the
    // block was reused, so the zeros below come from clearing old slots that held 4 and 5, not
    // from fresh memory.
    const int* pData = array.m_pData;
    array.SetSize(1);
    array.SetSize(4);
    EXPECT_EQ(array.m_pData, pData);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[1], 0);
    EXPECT_EQ(array[3], 0);
}

TEST(PtrArray, InsertAt)
{
    struct Case
    {
        int nIndex;
        int nCount;
        std::vector<std::uintptr_t> expected;
    };
    // Each row starts from 1, 2, 3. Index 3 equals the size and appends. Index 5 lies past the
    // end, so elements 3 and 4 are added as null before the two nines, which makes 7 elements.
    const Case cases[] = {
        { 1, 2, { 1, 9, 9, 2, 3 } },
        { 0, 1, { 9, 1, 2, 3 } },
        { 3, 1, { 1, 2, 3, 9 } },
        { 5, 2, { 1, 2, 3, 0, 0, 9, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nIndex);
        CPtrArray array;
        for (std::uintptr_t v : { 1, 2, 3 })
            array.Add(Ptr(v));
        array.InsertAt(c.nIndex, Ptr(9), c.nCount);
        EXPECT_EQ(Contents(array), c.expected);
    }
}

TEST(PtrArray, OutOfRangeIndicesChangeNothingAndReadNull)
{
    CPtrArray array;
    array.Add(Ptr(1));
    array.Add(Ptr(2));

    EXPECT_EQ(array.GetAt(-1), nullptr);
    EXPECT_EQ(array.GetAt(2), nullptr);
    array.ElementAt(7) = Ptr(5); // lost
    // The value written just before must not come back from a later read outside the range.
    EXPECT_EQ(array[7], nullptr);
    // SetAt does not grow the array, so an index equal to the size is refused. SetAtGrow and
    // InsertAt may go past the end but refuse a negative index.
    array.SetAt(2, Ptr(5));
    array.SetAtGrow(-1, Ptr(5));
    array.InsertAt(-1, Ptr(5));
    array.InsertAt(0, Ptr(5), 0);
    // Index 1 is valid, but 1 + 2 = 3 passes the size of 2. The whole removal is refused instead
    // of being cut short at the end.
    array.RemoveAt(1, 2);
    array.RemoveAt(-1);
    array.SetSize(-3);
    EXPECT_EQ(Contents(array), (std::vector<std::uintptr_t> { 1, 2 }));
}

TEST(StringArray, ElementsStartEmptyAndSetAtGrowFillsTheGap)
{
    CStringArray array;
    array.SetSize(2);
    EXPECT_TRUE(array[0].IsEmpty());
    EXPECT_TRUE(array[1].IsEmpty());

    // Writing at index 4 of a two-element array makes the size 5, with elements 2 and 3 created as
    // empty strings on the way.
    array.SetAtGrow(4, "x");
    ASSERT_EQ(array.GetSize(), 5);
    EXPECT_TRUE(array[2].IsEmpty());
    EXPECT_TRUE(array[3].IsEmpty());
    EXPECT_EQ(array[4], "x");
    // A string array has no null to return, so a read past the end gives an empty string.
    EXPECT_TRUE(array.GetAt(5).IsEmpty());
}

TEST(StringArray, StringsSurviveGrowthShrinkAndInsertion)
{
    CStringArray array;
    for (int i = 0; i < 40; ++i)
        array.Add(std::to_string(i).c_str());
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(array[i], std::to_string(i).c_str());

    // An element of the array itself, passed while the array grows.
    array.SetAtGrow(1000, array[0]);
    EXPECT_EQ(array[1000], "0");
    // The two copies push the old "1" from index 1 to index 3. The source, element 2, is itself
    // shifted by the insertion, so its value must be secured before the elements move.
    array.InsertAt(1, array[2], 2);
    EXPECT_EQ(array[1], "2");
    EXPECT_EQ(array[2], "2");
    EXPECT_EQ(array[3], "1");

    // Index 2 held "2" until now. Dropping to 2 elements and growing back must give empty strings,
    // not the old ones.
    array.SetSize(2);
    array.SetSize(4);
    EXPECT_EQ(array[1], "2");
    EXPECT_TRUE(array[2].IsEmpty());
    EXPECT_TRUE(array[3].IsEmpty());
}

// ---- run-time class records

TEST(Collections, RunTimeClassRecords)
{
    struct Case
    {
        const CRuntimeClass* pClass;
        const char* name;
        UINT schema;
        bool bCreatable;
    };
    // In this table schema 0 goes with the serialisable classes and 0xFFFF with the rest.
    // CImageList has 0xFFFF and can still be created, so creation by class record does not depend
    // on serialisation.
    const Case cases[] = {
        { RUNTIME_CLASS(CPtrArray), "CPtrArray", 0xFFFF, false },
        { RUNTIME_CLASS(CStringArray), "CStringArray", 0, true },
        { RUNTIME_CLASS(CPtrList), "CPtrList", 0xFFFF, false },
        { RUNTIME_CLASS(CObList), "CObList", 0, true },
        { RUNTIME_CLASS(CMapPtrToPtr), "CMapPtrToPtr", 0xFFFF, false },
        { RUNTIME_CLASS(CMapStringToPtr), "CMapStringToPtr", 0xFFFF, false },
        { RUNTIME_CLASS(CImageList), "CImageList", 0xFFFF, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.pClass->m_lpszClassName, c.name);
        EXPECT_EQ(c.pClass->m_wSchema, c.schema);
        EXPECT_EQ(c.pClass->m_pBaseClass, RUNTIME_CLASS(CObject));
        // Gives null for a class that cannot be created this way. An object it does return belongs
        // to the caller, hence the delete below.
        CObject* pObject = c.pClass->CreateObject();
        EXPECT_EQ(pObject != nullptr, c.bCreatable);
        if (pObject) {
            EXPECT_EQ(pObject->GetRuntimeClass(), c.pClass);
            delete pObject;
        }
        // Lookup by name succeeds for exactly the rows with schema 0. CImageList can be created
        // from its record but is not found by name.
        EXPECT_EQ(CRuntimeClass::FromName(c.name) == c.pClass, c.schema == 0);
    }

    ObListProbe list;
    EXPECT_EQ(list.m_nBlockSize, 10);
}

TEST(Collections, SerialisableClassesRegisterStringArrayFirst)
{
    int nObList = -1;
    int nStringArray = -1;
    int i = 0;
    // The index counts from the head of the list. New records go in at the head, so CStringArray
    // standing right behind CObList means that it was registered just before it.
    for (const CRuntimeClass* p = AfxGetRuntimeClassList().m_pHead; p; p = p->m_pNextClass, ++i) {
        if (p == RUNTIME_CLASS(CObList))
            nObList = i;
        if (p == RUNTIME_CLASS(CStringArray))
            nStringArray = i;
    }
    // -1 means not found. Without this check a missing CObList with CStringArray at index 0 would
    // pass the comparison below, as 0 == -1 + 1.
    ASSERT_GE(nObList, 0);
    EXPECT_EQ(nStringArray, nObList + 1);
}

// ---- lists

TEST(PtrList, AddFindAndWalkBothWays)
{
    CPtrList list;
    const POSITION posA1 = list.AddTail(Ptr(1));
    list.AddTail(Ptr(2));
    const POSITION posA2 = list.AddTail(Ptr(1));
    list.AddTail(Ptr(3));
    list.AddHead(Ptr(0));

    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(Forward(list), (std::vector<std::uintptr_t> { 0, 1, 2, 1, 3 }));
    EXPECT_EQ(Backward(list), Forward(list));
    EXPECT_EQ(list.GetHead(), Ptr(0));
    EXPECT_EQ(list.GetTail(), Ptr(3));

    // The value 1 is stored twice. Without a start Find gives the first node; with one it begins
    // after that node, so posA1 leads to posA2 and posA2 leads to null.
    EXPECT_EQ(list.Find(Ptr(1)), posA1);
    EXPECT_EQ(list.Find(Ptr(1), posA1), posA2);
    EXPECT_EQ(list.Find(Ptr(1), posA2), nullptr);
    EXPECT_EQ(list.Find(Ptr(7)), nullptr);

    list.SetAt(posA2, Ptr(5));
    EXPECT_EQ(list.GetAt(posA2), Ptr(5));
}

TEST(PtrList, RemovalKeepsTheLinks)
{
    CPtrList list;
    // Positions are kept from insertion and used after other nodes are gone, so a removal must
    // leave the positions of the remaining nodes valid.
    std::vector<POSITION> pos;
    for (std::uintptr_t v : { 1, 2, 3, 4, 5 })
        pos.push_back(list.AddTail(Ptr(v)));

    // First a middle node, then the head and the tail: the first mends the links of two
    // neighbours, the others also move an end pointer of the list.
    list.RemoveAt(pos[2]);
    EXPECT_EQ(Forward(list), (std::vector<std::uintptr_t> { 1, 2, 4, 5 }));
    list.RemoveAt(pos[0]);
    list.RemoveAt(pos[4]);
    EXPECT_EQ(Forward(list), (std::vector<std::uintptr_t> { 2, 4 }));
    EXPECT_EQ(Backward(list), Forward(list));
    EXPECT_EQ(list.RemoveHead(), Ptr(2));
    EXPECT_EQ(list.RemoveTail(), Ptr(4));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(PtrList, EmptyListAndNullPositionsAreSafe)
{
    CPtrList list;
    // The null for an empty list looks the same as a stored null element, so a caller that stores
    // nulls has to check IsEmpty first.
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    EXPECT_EQ(list.GetHead(), nullptr);
    POSITION pos = nullptr;
    EXPECT_EQ(list.GetNext(pos), nullptr);
    list.RemoveAt(nullptr);
    EXPECT_EQ(list.GetCount(), 0);

    list.AddTail(Ptr(1));
    EXPECT_EQ(Forward(list), (std::vector<std::uintptr_t> { 1 }));
}

TEST(PtrList, NodesComeFromBlocksFreedWhenTheListEmpties)
{
    PtrListProbe list(2);
    const POSITION pos1 = list.AddTail(Ptr(1));
    const POSITION pos2 = list.AddTail(Ptr(2));
    // The first node of a block goes out first.
    EXPECT_EQ(reinterpret_cast<PtrListProbe::Node*>(pos1) + 1, reinterpret_cast<PtrListProbe::Node*>(pos2));
    // With a block size of 2 the first block is used up, so this node needs a second block.
    list.AddTail(Ptr(3));

    // A removed node goes back to the free list and is handed out next.
    list.RemoveAt(pos2);
    EXPECT_EQ(list.AddTail(Ptr(4)), pos2);

    // The list now holds 1, 3, 4. Taking both ends leaves 3, and the blocks must stay while one
    // node is still in use.
    list.RemoveHead();
    list.RemoveTail();
    ASSERT_NE(list.m_pBlocks, nullptr);
    // Removing the last node frees the blocks, so the free list and both end pointers must be
    // cleared with them or they would point into freed memory.
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(list.m_pBlocks, nullptr);
    EXPECT_EQ(list.m_pNodeFree, nullptr);
    EXPECT_EQ(list.m_pNodeHead, nullptr);
    EXPECT_EQ(list.m_pNodeTail, nullptr);

    list.AddTail(Ptr(5));
    EXPECT_NE(list.m_pBlocks, nullptr);
    EXPECT_EQ(Forward(list), (std::vector<std::uintptr_t> { 5 }));
}

// A block must hold at least one node, so a size that is not positive falls back to 10.
TEST(PtrList, BlockSizeOfZeroOrLessIsTen)
{
    for (int n : { 0, -4 })
        EXPECT_EQ(PtrListProbe(n).m_nBlockSize, 10);
    EXPECT_EQ(PtrListProbe(3).m_nBlockSize, 3);
}

TEST(ObList, HoldsObjectsWithoutOwningThem)
{
    // Both arrays outlive the list. One is taken out and the other is still inside when the list
    // is destroyed; a list that deleted its elements would be deleting stack objects here.
    CPtrArray a;
    CPtrArray b;
    {
        CObList list;
        list.AddTail(&a);
        list.AddTail(&b);
        EXPECT_EQ(list.Find(&b), list.GetTailPosition());
        EXPECT_EQ(list.RemoveHead(), &a);
    }
    a.Add(Ptr(1)); // still alive
    EXPECT_EQ(a.GetSize(), 1);
}

// ---- map

TEST(MapPtrToPtr, FirstUseCreatesTheTableAndAddsMissingKeys)
{
    MapProbe map;
    EXPECT_EQ(map.m_pHashTable, nullptr);

    // Reading a missing key through operator[] adds it with a null value, so the count is already
    // 1 although nothing was assigned.
    EXPECT_EQ(map[Ptr(0x1000)], nullptr);
    EXPECT_NE(map.m_pHashTable, nullptr);
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    EXPECT_EQ(map.GetCount(), 1);

    map[Ptr(0x1000)] = Ptr(5);
    map.SetAt(Ptr(0x2000), Ptr(6));
    EXPECT_EQ(map.GetCount(), 2);
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(Ptr(0x1000), value));
    EXPECT_EQ(value, Ptr(5));
    EXPECT_FALSE(map.Lookup(Ptr(0x3000), value));
}

TEST(MapPtrToPtr, BucketIsKeyShiftedByFourModuloTableSize)
{
    struct Case
    {
        std::uintptr_t key;
        UINT nTableSize;
        UINT nBucket;
    };
    // The key is shifted right by 4 and taken modulo the table size: 0x1230 gives 0x123 = 291,
    // which is 2 modulo 17 and 17 modulo 137. 0x123F differs only in the bits shifted out, so it
    // shares bucket 2. The last row sets the top bit, where a signed shift would bring in copies
    // of the sign.
    const Case cases[] = {
        { 0x10, 17, 1 }, { 0x110, 17, 0 }, { 0x1230, 17, 2 }, { 0x123F, 17, 2 }, { 0x1230, 137, 17 },
        { std::uintptr_t(1) << (sizeof(void*) * 8 - 1), 17, 8 }, // taken as unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MapProbe map;
        map.InitHashTable(c.nTableSize);
        EXPECT_EQ(map.BucketOf(Ptr(c.key)), c.nBucket);
    }

    // Sixteen keys that differ only in their low four bits all land in bucket 2, while 0x1240
    // gives 292 % 17 = 3 and stays out of the count. The lookups succeed only if the chain search
    // compares whole keys.
    MapProbe map;
    for (std::uintptr_t low = 0; low < 16; ++low)
        map[Ptr(0x1230 + low)] = Ptr(low + 1);
    map[Ptr(0x1240)] = Ptr(99);
    EXPECT_EQ(map.ChainLength(2), 16);
    for (std::uintptr_t low = 0; low < 16; ++low) {
        void* value = nullptr;
        EXPECT_TRUE(map.Lookup(Ptr(0x1230 + low), value));
        EXPECT_EQ(value, Ptr(low + 1));
    }
}

TEST(MapPtrToPtr, RemovingTheLastKeyFreesBlocksAndTable)
{
    // Two pairs fit in a block, so three keys need two blocks.
    MapProbe map(2);
    for (std::uintptr_t k = 1; k <= 3; ++k)
        map[Ptr(k << 4)] = Ptr(k);
    EXPECT_TRUE(map.RemoveKey(Ptr(2 << 4)));
    EXPECT_FALSE(map.RemoveKey(Ptr(2 << 4)));
    EXPECT_EQ(map.GetCount(), 2);
    void* value = nullptr;
    EXPECT_FALSE(map.Lookup(Ptr(2 << 4), value));

    // Removing the last pair gives up the table as well as the blocks. The RemoveKey after that
    // runs without a table and must return false, and the next insertion has to build a new one.
    EXPECT_TRUE(map.RemoveKey(Ptr(1 << 4)));
    EXPECT_TRUE(map.RemoveKey(Ptr(3 << 4)));
    EXPECT_EQ(map.m_pBlocks, nullptr);
    EXPECT_EQ(map.m_pHashTable, nullptr);
    EXPECT_FALSE(map.RemoveKey(Ptr(3 << 4)));

    map[Ptr(0x40)] = Ptr(4);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(MapPtrToPtr, InitHashTableSizesAndKeepsPairs)
{
    struct Case
    {
        UINT nRequested;
        BOOL bAllocNow;
        UINT nSize;
    };
    // A requested size of 0 becomes 17. With FALSE only the size is recorded, and the first
    // insertion creates the table at that size.
    for (const Case& c : { Case { 0, TRUE, 17 }, Case { 137, TRUE, 137 }, Case { 31, FALSE, 31 } }) {
        SCOPED_TRACE(c.nRequested);
        MapProbe map;
        map.InitHashTable(c.nRequested, c.bAllocNow);
        EXPECT_EQ(map.GetHashTableSize(), c.nSize);
        EXPECT_EQ(map.m_pHashTable != nullptr, c.bAllocNow == TRUE);
        // Null is a valid key. Adding it creates the table if need be and must not change the
        // chosen size.
        map[nullptr] = Ptr(1);
        EXPECT_EQ(map.GetHashTableSize(), c.nSize);
    }

    MapProbe map;
    for (std::uintptr_t k = 0; k < 40; ++k)
        map[Ptr(k << 4)] = Ptr(k + 1);
    // The map is already filled here, so changing the table size must leave all 40 pairs
    // reachable, even with FALSE.
    map.InitHashTable(5, FALSE);
    EXPECT_EQ(map.GetCount(), 40);
    for (std::uintptr_t k = 0; k < 40; ++k) {
        void* value = nullptr;
        EXPECT_TRUE(map.Lookup(Ptr(k << 4), value));
        EXPECT_EQ(value, Ptr(k + 1));
    }
}

TEST(MapPtrToPtr, IterationVisitsEveryPairOnce)
{
    CMapPtrToPtr map;
    EXPECT_EQ(map.GetStartPosition(), nullptr);

    std::set<std::uintptr_t> expected;
    for (std::uintptr_t k = 0; k < 60; ++k) {
        // The keys are 60 different multiples of 56. In 17 buckets at least one chain holds 4 or
        // more, so the walk must follow chains as well as step between buckets.
        const std::uintptr_t key = (k * 7) << 3; // several keys per bucket
        map[Ptr(key)] = Ptr(key + 1);
        expected.insert(key);
    }
    std::set<std::uintptr_t> seen;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        void* key = nullptr;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        // Each value is its key plus 1, which exposes a key paired with the wrong value. The
        // insertion below reports false for a key met before.
        EXPECT_EQ(value, Ptr(reinterpret_cast<std::uintptr_t>(key) + 1));
        EXPECT_TRUE(seen.insert(reinterpret_cast<std::uintptr_t>(key)).second);
    }
    EXPECT_EQ(seen, expected);

    // With a null position both outputs are set to null; they start as 1 so that the change shows.
    POSITION pos = nullptr;
    void* key = Ptr(1);
    void* value = Ptr(1);
    map.GetNextAssoc(pos, key, value);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
}

TEST(MapPtrToPtr, BlockSizeOfZeroOrLessIsTen)
{
    for (int n : { 0, -1 })
        EXPECT_EQ(MapProbe(n).m_nBlockSize, 10);
    EXPECT_EQ(MapProbe(4).m_nBlockSize, 4);
}

// The typed map: lookups of present and missing keys, overwrites, removal, and one visit per pair.
TEST(Map, LooksUpSetsRemovesAndVisitsEveryPairOnce)
{
    CMap<WORD, WORD, WORD, WORD> map;
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    WORD value = 7;
    EXPECT_FALSE(map.Lookup(35, value));
    EXPECT_EQ(value, 7); // untouched when missing
    for (WORD key = 35; key <= 81; ++key)
        map.SetAt(key, WORD(key - 35));
    map[40] = 100;
    EXPECT_EQ(map[90], 0); // added with a zero value
    // Keys 35 to 81 make 47. Overwriting 40 adds none, and reading the missing key 90 adds one.
    EXPECT_EQ(map.GetCount(), 48);
    ASSERT_TRUE(map.Lookup(40, value));
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(map.RemoveKey(90));
    EXPECT_FALSE(map.RemoveKey(90));
    std::set<WORD> seen;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        WORD key = 0;
        map.GetNextAssoc(pos, key, value);
        EXPECT_TRUE(seen.insert(key).second) << key;
        EXPECT_EQ(value, key == 40 ? 100 : key - 35) << key;
    }
    EXPECT_EQ(seen.size(), 47u);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.Lookup(35, value));
}

} // namespace
} // namespace qm
