// The framework's containers of pointers and strings: CPtrArray, the lists CPtrList and CObList,
// the hash maps CMapPtrToPtr and CMap and CStringArray. Lists and the map take their nodes from blocks of
// several nodes that are freed only as a whole, when the container is emptied or destroyed.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/array.h"
#include "framework/core/object.h"

#include <unordered_map>

namespace qm {

// A position in a list or map: the address of a node, opaque to callers. A position is valid
// only for the container it came from and only until that node is removed.
struct NodePosition;
using POSITION = NodePosition*;

// One allocation of nodes for a list or map: a link to the next block, then the nodes.
struct CNodeBlock;

// The untyped pointer array. Its first allocation holds exactly the requested size.
class CPtrArray : public TArrayBase<void*, void*, ArrayFirstAlloc::Exact>
{
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
};

// The array of strings. Elements start as empty strings; the first allocation holds exactly the
// requested size.
class CStringArray : public TArrayBase<CString, const CString&, ArrayFirstAlloc::Exact>
{
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;

    // The count, then each string as a count and its bytes.
    void Serialize(CArchive& ar) override;
};

// The doubly linked list behind CPtrList (T = void*) and CObList (T = CObject*). The list does
// not own what its elements point to. Reading from an empty list or a null position yields null.
template <class T> class TPtrList : public CObject
{
public:
    ~TPtrList() override;
    TPtrList(const TPtrList&) = delete;
    TPtrList& operator=(const TPtrList&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    T GetHead() const { return m_pNodeHead ? m_pNodeHead->data : nullptr; }
    T GetTail() const { return m_pNodeTail ? m_pNodeTail->data : nullptr; }
    POSITION GetHeadPosition() const { return ToPosition(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pNodeTail); }
    // The element at rPosition; rPosition moves to the next (previous) node, null at the end.
    T GetNext(POSITION& rPosition) const;
    T GetPrev(POSITION& rPosition) const;
    T GetAt(POSITION position) const;
    void SetAt(POSITION position, T newElement);

    POSITION AddHead(T newElement);
    POSITION AddTail(T newElement);
    T RemoveHead();
    T RemoveTail();
    void RemoveAt(POSITION position);
    // Empties the list and frees all node blocks.
    void RemoveAll();

    // The first node after startAfter (after the head when null) holding searchValue, or null.
    POSITION Find(T searchValue, POSITION startAfter = nullptr) const;

protected:
    explicit TPtrList(int nBlockSize);

    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        T data;
    };

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr; // linked through pNext
    CNodeBlock* m_pBlocks = nullptr;
    int m_nBlockSize;

private:
    static POSITION ToPosition(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* ToNode(POSITION position) { return reinterpret_cast<CNode*>(position); }
    CNode* NewNode(CNode* pPrev, CNode* pNext);
    // Puts an unlinked node on the free list; the last one out empties the list.
    void FreeNode(CNode* pNode);
};

extern template class TPtrList<void*>;
extern template class TPtrList<CObject*>;

// The list of untyped pointers.
class CPtrList : public TPtrList<void*>
{
    DECLARE_DYNAMIC(CPtrList)
public:
    // A block size of 0 or less gives 10.
    explicit CPtrList(int nBlockSize = 10)
        : TPtrList<void*>(nBlockSize)
    {
    }
};

// The list of CObject pointers.
class CObList : public TPtrList<CObject*>
{
    DECLARE_SERIAL(CObList)
public:
    // A block size of 0 or less gives 10.
    explicit CObList(int nBlockSize = 10)
        : TPtrList<CObject*>(nBlockSize)
    {
    }

    // The count, then every element from head to tail as an archive object. Loading appends the
    // objects read at the tail; the list does not own them. A load that fails takes back what it
    // appended and deletes the objects it created, so the list is as it was before.
    void Serialize(CArchive& ar) override;

private:
    // Removes the elements after the first nCountBefore and deletes those created by ar since
    // nMark, with the objects created since nMark that lists among them hold.
    void DiscardReadSince(const CArchive& ar, UINT nMark, int nCountBefore);
};

// The hash map from pointer to pointer. A key's bucket is (key >> 4) modulo the table size, so
// keys that differ only in their low 4 bits share a bucket.
class CMapPtrToPtr : public CObject
{
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    // A block size of 0 or less gives 10.
    explicit CMapPtrToPtr(int nBlockSize = 10);
    ~CMapPtrToPtr() override;
    CMapPtrToPtr(const CMapPtrToPtr&) = delete;
    CMapPtrToPtr& operator=(const CMapPtrToPtr&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(void* key, void*& rValue) const;
    // The value slot of key; a missing key is added first with a null value.
    void*& operator[](void* key);
    void SetAt(void* key, void* newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(void* key);
    // Empties the map and frees the table and all node blocks; the table size stays.
    void RemoveAll();

    // Iteration in bucket order: null when the map is empty.
    POSITION GetStartPosition() const;
    // The pair at rNextPosition; rNextPosition moves to the next pair, null after the last.
    void GetNextAssoc(POSITION& rNextPosition, void*& rKey, void*& rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Replaces the table by one of nHashSize buckets (0 gives 17), allocated now or at first use.
    // Pairs already held are moved into the new table (so a table is allocated for them even
    // without bAllocNow): dropping them would lose pairs that Lookup can no longer reach.
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);

protected:
    struct CAssoc
    {
        CAssoc* pNext; // in the bucket's chain, or in the free list
        void* key;
        void* value;
    };

    CAssoc** m_pHashTable = nullptr; // allocated at first use
    UINT m_nHashTableSize = 17;
    int m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    CNodeBlock* m_pBlocks = nullptr;
    int m_nBlockSize;

    UINT BucketOf(void* key) const;

private:
    CAssoc* GetAssocAt(void* key, UINT& nBucket) const;
    CAssoc* NewAssoc();
    void FreeAssoc(CAssoc* pAssoc);
    void AllocHashTable(UINT nHashSize);
};

// The hash map template from KEY to VALUE; its operations take ARG_KEY and ARG_VALUE. Iteration is
// in the table's order; a position stays valid until its pair is removed or a key is added.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject
{
public:
    int GetCount() const { return int(m_map.size()); }
    int GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_map.empty(); }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        const auto it = m_map.find(key);
        if (it == m_map.end())
            return FALSE;
        rValue = it->second;
        return TRUE;
    }
    // The value slot of key; a missing key is added first with a value-initialised value.
    VALUE& operator[](ARG_KEY key) { return m_map[key]; }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { m_map[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key) { return m_map.erase(key) ? TRUE : FALSE; }
    void RemoveAll() { m_map.clear(); }

    // Null when the map is empty.
    POSITION GetStartPosition() const { return m_map.empty() ? nullptr : PositionOf(*m_map.begin()); }
    // The pair at rNextPosition; rNextPosition moves to the next pair, null after the last.
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        const auto* pPair = reinterpret_cast<const typename Table::value_type*>(rNextPosition);
        if (!pPair)
            return;
        rKey = pPair->first;
        rValue = pPair->second;
        auto it = m_map.find(pPair->first);
        rNextPosition = ++it == m_map.end() ? nullptr : PositionOf(*it);
    }

private:
    using Table = std::unordered_map<KEY, VALUE>;
    static POSITION PositionOf(const typename Table::value_type& pair)
    {
        return reinterpret_cast<POSITION>(const_cast<typename Table::value_type*>(&pair));
    }
    Table m_map;
};

// A class of the framework whose map operations are not used by this system: its run-time
// class record only.
class CMapStringToPtr : public CObject
{
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    CMapStringToPtr() = default;
};

// Placeholder for an image list: a creatable object whose handle stays null.
class CImageList : public CObject
{
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;

    void* m_hImageList = nullptr;
};

} // namespace qm
