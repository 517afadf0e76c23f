/*
 * Implements pointer lists, a pointer-to-pointer map and the archive reading and writing of string
 * arrays and object lists. Lists and the map draw their nodes from chained blocks through a free
 * list; a removed node goes back to that list, and the blocks are released together once the count
 * reaches zero. Loading an object list appends to it, and a failed load takes back what it added.
 * That rollback is the one place where pointed-to objects are deleted.
 */
#include "framework/core/collections.h"

#include <cstdint>
#include <new>
#include <unordered_set>
#include <vector>

namespace qm {

// Header at the front of one raw allocation, with the nodes directly behind it. FreeChain runs no
// node destructors, so nodes must hold nothing that needs one.
struct CNodeBlock
{
    CNodeBlock* pNext;

    void* Nodes() { return this + 1; }

    // Chains a new block of nCount nodes of cbNode bytes each at the front of rpHead.
    static CNodeBlock* Create(CNodeBlock*& rpHead, int nCount, std::size_t cbNode)
    {
        void* pRaw = ::operator new(sizeof(CNodeBlock) + std::size_t(nCount) * cbNode);
        auto* pBlock = ::new (pRaw) CNodeBlock { rpHead };
        rpHead = pBlock;
        return pBlock;
    }

    // Frees this block and every block chained after it.
    void FreeChain()
    {
        CNodeBlock* pBlock = this;
        while (pBlock) {
            // The link lies inside the memory about to be freed, so it has to be read first.
            CNodeBlock* pNextBlock = pBlock->pNext;
            pBlock->~CNodeBlock();
            ::operator delete(pBlock);
            pBlock = pNextBlock;
        }
    }
};

namespace {

// Takes a node from the free list, refilling the free list from a new block when it is empty.
// A new block's nodes go out first to last.
template <class NODE> NODE* CollectionsTakeNode(NODE*& rpFree, CNodeBlock*& rpBlocks, int nBlockSize)
{
    static_assert(alignof(NODE) <= alignof(CNodeBlock), "nodes follow the block header unpadded");
    if (!rpFree) {
        CNodeBlock* pBlock = CNodeBlock::Create(rpBlocks, nBlockSize, sizeof(NODE));
        auto* pRaw = static_cast<unsigned char*>(pBlock->Nodes());
        // Each node is pushed at the front of the free list, so building from the last index down
        // leaves node 0 on top. With a block size of 10, index 9 is pushed first and index 0 is
        // handed out first.
        for (int i = nBlockSize - 1; i >= 0; --i) {
            NODE* pNode = ::new (static_cast<void*>(pRaw + std::size_t(i) * sizeof(NODE))) NODE;
            pNode->pNext = rpFree;
            rpFree = pNode;
        }
    }
    NODE* pNode = rpFree;
    rpFree = pNode->pNext;
    return pNode;
}

constexpr int kCollectionsDefaultBlockSize = 10;
constexpr UINT kCollectionsDefaultHashTableSize = 17;

} // namespace

// Serialisable classes register in this order, so the class list holds CObList before CStringArray.
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNCREATE(CImageList, CObject)

void SerializeElements(CArchive& ar, CString* pElements, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        if (ar.IsStoring())
            ar << pElements[i];
        else
            ar >> pElements[i];
    }
}

void CStringArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nSize));
    } else {
        // The count comes from the stream, so it is checked before SetSize acts on it.
        const DWORD_PTR nCount = ar.ReadCount();
        ar.CheckCount(nCount, ArrayElementMinStreamBytes<CString>());
        SetSize(int(nCount));
    }
    SerializeElements(ar, m_pData, m_nSize);
}

void CObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nCount));
        for (CNode* pNode = m_pNodeHead; pNode; pNode = pNode->pNext)
            ar.WriteObject(pNode->data);
        return;
    }
    DWORD_PTR nCount = ar.ReadCount();
    ar.CheckCount(nCount, 2); // every object takes at least a tag word
    // Both marks are taken before the first read: nMark separates objects created by this load
    // from earlier ones, and nCountBefore separates appended elements from those the list already
    // held.
    const UINT nMark = ar.GetLoadMark();
    const int nCountBefore = m_nCount;
    try {
        while (nCount-- > 0)
            AddTail(ar.ReadObject(nullptr));
    } catch (...) {
        DiscardReadSince(ar, nMark, nCountBefore);
        throw;
    }
}

void CObList::DiscardReadSince(const CArchive& ar, UINT nMark, int nCountBefore)
{
    // Nobody else can hold an object created by this read yet; objects read before it belong to
    // whoever read them and stay.
    const std::unordered_set<const CObject*> created = ar.ObjectsCreatedSince(nMark);
    // A set, because the same object can be listed several times, here or in an inner list, and
    // must be deleted only once. Failed insertion also stops lists that contain each other from
    // being walked forever.
    std::unordered_set<CObject*> doomed;
    std::vector<const CObList*> innerLists;
    auto take = [&](CObject* pElement) {
        if (!created.count(pElement) || !doomed.insert(pElement).second)
            return;
        // A list read completely inside this one does not own its elements either.
        if (auto* pInner = static_cast<CObList*>(DynamicDownCast(RUNTIME_CLASS(CObList), pElement)))
            innerLists.push_back(pInner);
    };
    // Only the appended tail is dropped: a list that held 3 elements and had read 2 more shrinks
    // from 5 back to 3.
    while (m_nCount > nCountBefore)
        take(RemoveTail());
    while (!innerLists.empty()) {
        const CObList* pInner = innerLists.back();
        innerLists.pop_back();
        for (POSITION pos = pInner->GetHeadPosition(); pos;)
            take(pInner->GetNext(pos));
    }
    // Deletion waits until every inner list has been walked, since those lists are themselves
    // among the doomed objects and must still be alive while their elements are collected.
    for (CObject* pObject : doomed)
        delete pObject;
}

// ---- lists

template <class T>
TPtrList<T>::TPtrList(int nBlockSize)
    : m_nBlockSize(nBlockSize > 0 ? nBlockSize : kCollectionsDefaultBlockSize)
{
}

template <class T> TPtrList<T>::~TPtrList()
{
    RemoveAll();
}

// Frees the nodes but not the objects their data points to. The free list is cleared too, because
// its nodes live in the same blocks.
template <class T> void TPtrList<T>::RemoveAll()
{
    m_pNodeHead = nullptr;
    m_pNodeTail = nullptr;
    m_pNodeFree = nullptr;
    m_nCount = 0;
    if (m_pBlocks)
        m_pBlocks->FreeChain();
    m_pBlocks = nullptr;
}

// Sets only the new node's own links; the caller joins the neighbours and moves head or tail. The
// node is taken before the count changes, so a failed allocation leaves the list as it was.
template <class T> typename TPtrList<T>::CNode* TPtrList<T>::NewNode(CNode* pPrev, CNode* pNext)
{
    CNode* pNode = CollectionsTakeNode(m_pNodeFree, m_pBlocks, m_nBlockSize);
    pNode->pPrev = pPrev;
    pNode->pNext = pNext;
    pNode->data = nullptr;
    ++m_nCount;
    return pNode;
}

// Expects a node already unlinked from its neighbours and from head and tail. Removing the last
// element frees all blocks, including this node, so callers copy its data beforehand.
template <class T> void TPtrList<T>::FreeNode(CNode* pNode)
{
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    if (--m_nCount == 0)
        RemoveAll();
}

// Moves the position on before returning the current element, so it becomes null after the last
// one and ends the caller's loop. A null result may also be a stored null; the position is what
// tells the end.
template <class T> T TPtrList<T>::GetNext(POSITION& rPosition) const
{
    const CNode* pNode = ToNode(rPosition);
    if (!pNode)
        return nullptr;
    rPosition = ToPosition(pNode->pNext);
    return pNode->data;
}

template <class T> T TPtrList<T>::GetPrev(POSITION& rPosition) const
{
    const CNode* pNode = ToNode(rPosition);
    if (!pNode)
        return nullptr;
    rPosition = ToPosition(pNode->pPrev);
    return pNode->data;
}

template <class T> T TPtrList<T>::GetAt(POSITION position) const
{
    const CNode* pNode = ToNode(position);
    return pNode ? pNode->data : nullptr;
}

template <class T> void TPtrList<T>::SetAt(POSITION position, T newElement)
{
    if (CNode* pNode = ToNode(position))
        pNode->data = newElement;
}

template <class T> POSITION TPtrList<T>::AddHead(T newElement)
{
    CNode* pNode = NewNode(nullptr, m_pNodeHead);
    pNode->data = newElement;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = pNode;
    else
        m_pNodeTail = pNode;
    m_pNodeHead = pNode;
    return ToPosition(pNode);
}

template <class T> POSITION TPtrList<T>::AddTail(T newElement)
{
    CNode* pNode = NewNode(m_pNodeTail, nullptr);
    pNode->data = newElement;
    if (m_pNodeTail)
        m_pNodeTail->pNext = pNode;
    else
        m_pNodeHead = pNode;
    m_pNodeTail = pNode;
    return ToPosition(pNode);
}

template <class T> T TPtrList<T>::RemoveHead()
{
    CNode* pNode = m_pNodeHead;
    // An empty list gives null instead of reading through a null node.
    if (!pNode)
        return nullptr;
    T data = pNode->data;
    m_pNodeHead = pNode->pNext;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    FreeNode(pNode);
    return data;
}

template <class T> T TPtrList<T>::RemoveTail()
{
    CNode* pNode = m_pNodeTail;
    // An empty list gives null instead of reading through a null node.
    if (!pNode)
        return nullptr;
    T data = pNode->data;
    m_pNodeTail = pNode->pPrev;
    if (m_pNodeTail)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    FreeNode(pNode);
    return data;
}

template <class T> void TPtrList<T>::RemoveAt(POSITION position)
{
    CNode* pNode = ToNode(position);
    if (!pNode)
        return;
    // Head and tail are tested separately, so removing a sole node passes through both branches
    // and leaves both ends null.
    if (pNode == m_pNodeHead)
        m_pNodeHead = pNode->pNext;
    else
        pNode->pPrev->pNext = pNode->pNext;
    if (pNode == m_pNodeTail)
        m_pNodeTail = pNode->pPrev;
    else
        pNode->pNext->pPrev = pNode->pPrev;
    FreeNode(pNode);
}

// The search begins behind startAfter, so passing the previous result finds the next duplicate;
// null starts at the head.
template <class T> POSITION TPtrList<T>::Find(T searchValue, POSITION startAfter) const
{
    CNode* pNode = startAfter ? ToNode(startAfter)->pNext : m_pNodeHead;
    for (; pNode; pNode = pNode->pNext) {
        if (pNode->data == searchValue)
            return ToPosition(pNode);
    }
    return nullptr;
}

// The member templates are defined in this source file, so each element type used elsewhere needs
// its instantiation here to link.
template class TPtrList<void*>;
template class TPtrList<CObject*>;

// ---- map

CMapPtrToPtr::CMapPtrToPtr(int nBlockSize)
    : m_nBlockSize(nBlockSize > 0 ? nBlockSize : kCollectionsDefaultBlockSize)
{
}

CMapPtrToPtr::~CMapPtrToPtr()
{
    RemoveAll();
}

// The table size is kept, so the next insertion allocates a table with as many buckets as before.
void CMapPtrToPtr::RemoveAll()
{
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
    m_nCount = 0;
    m_pFreeList = nullptr;
    if (m_pBlocks)
        m_pBlocks->FreeChain();
    m_pBlocks = nullptr;
}

// Drops the low four bits, so keys within the same 16-byte range share a bucket. With 17 buckets,
// key 0x1230 becomes 0x123, or 291, and lands in bucket 2. The table size must not be zero.
UINT CMapPtrToPtr::BucketOf(void* key) const
{
    const auto nKey = ULONGLONG(reinterpret_cast<std::uintptr_t>(key));
    return UINT((nKey >> 4) % m_nHashTableSize);
}

CMapPtrToPtr::CAssoc* CMapPtrToPtr::GetAssocAt(void* key, UINT& nBucket) const
{
    // Set even when there is no table or no match, because operator[] inserts into this bucket
    // afterwards.
    nBucket = BucketOf(key);
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* pAssoc = m_pHashTable[nBucket]; pAssoc; pAssoc = pAssoc->pNext) {
        if (pAssoc->key == key)
            return pAssoc;
    }
    return nullptr;
}

CMapPtrToPtr::CAssoc* CMapPtrToPtr::NewAssoc()
{
    CAssoc* pAssoc = CollectionsTakeNode(m_pFreeList, m_pBlocks, m_nBlockSize);
    ++m_nCount;
    return pAssoc;
}

// Expects the pair to be out of its bucket chain. When the last pair goes, the hash table is
// released along with the blocks.
void CMapPtrToPtr::FreeAssoc(CAssoc* pAssoc)
{
    pAssoc->pNext = m_pFreeList;
    m_pFreeList = pAssoc;
    if (--m_nCount == 0)
        RemoveAll();
}

void CMapPtrToPtr::AllocHashTable(UINT nHashSize)
{
    m_pHashTable = new CAssoc*[nHashSize]();
    m_nHashTableSize = nHashSize;
}

BOOL CMapPtrToPtr::Lookup(void* key, void*& rValue) const
{
    UINT nBucket;
    const CAssoc* pAssoc = GetAssocAt(key, nBucket);
    if (!pAssoc)
        return FALSE;
    rValue = pAssoc->value;
    return TRUE;
}

// A missing key is inserted with a null value, so even reading through this operator can grow the
// map; Lookup does not.
void*& CMapPtrToPtr::operator[](void* key)
{
    UINT nBucket;
    if (CAssoc* pAssoc = GetAssocAt(key, nBucket))
        return pAssoc->value;
    // The size passed is the one nBucket was computed with, so the bucket number stays valid.
    if (!m_pHashTable)
        AllocHashTable(m_nHashTableSize);
    CAssoc* pAssoc = NewAssoc();
    pAssoc->key = key;
    pAssoc->value = nullptr;
    pAssoc->pNext = m_pHashTable[nBucket];
    m_pHashTable[nBucket] = pAssoc;
    return pAssoc->value;
}

BOOL CMapPtrToPtr::RemoveKey(void* key)
{
    if (!m_pHashTable)
        return FALSE;
    // Walks the links rather than the pairs, so the first pair of a bucket is unlinked the same
    // way as a later one.
    for (CAssoc** ppLink = &m_pHashTable[BucketOf(key)]; *ppLink; ppLink = &(*ppLink)->pNext) {
        CAssoc* pAssoc = *ppLink;
        if (pAssoc->key == key) {
            *ppLink = pAssoc->pNext;
            // This may free the table that ppLink points into, so the loop must not continue after
            // it.
            FreeAssoc(pAssoc);
            return TRUE;
        }
    }
    return FALSE;
}

POSITION CMapPtrToPtr::GetStartPosition() const
{
    if (!m_pHashTable)
        return nullptr;
    for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket) {
        if (m_pHashTable[nBucket])
            return reinterpret_cast<POSITION>(m_pHashTable[nBucket]);
    }
    return nullptr;
}

// The position already names the following pair on return, so the pair just delivered may be
// removed during a walk, but not the one the position names.
void CMapPtrToPtr::GetNextAssoc(POSITION& rNextPosition, void*& rKey, void*& rValue) const
{
    const CAssoc* pAssoc = reinterpret_cast<const CAssoc*>(rNextPosition);
    if (!pAssoc || !m_pHashTable) {
        rNextPosition = nullptr;
        rKey = nullptr;
        rValue = nullptr;
        return;
    }
    rKey = pAssoc->key;
    rValue = pAssoc->value;
    CAssoc* pNextAssoc = pAssoc->pNext;
    // Later buckets are searched only when the chain has ended: after the last pair of bucket 2 of
    // 17, buckets 3 to 16 are tried.
    for (UINT nBucket = BucketOf(pAssoc->key) + 1; !pNextAssoc && nBucket < m_nHashTableSize; ++nBucket)
        pNextAssoc = m_pHashTable[nBucket];
    rNextPosition = reinterpret_cast<POSITION>(pNextAssoc);
}

void CMapPtrToPtr::InitHashTable(UINT nHashSize, BOOL bAllocNow)
{
    const UINT nNewSize = nHashSize ? nHashSize : kCollectionsDefaultHashTableSize;
    // Allocate before changing anything, so a failed allocation leaves the map as it was.
    CAssoc** pNewTable = (bAllocNow || m_nCount > 0) ? new CAssoc*[nNewSize]() : nullptr;
    CAssoc** pOldTable = m_pHashTable;
    const UINT nOldSize = m_nHashTableSize;
    // Table and size change together before the rehash, because BucketOf divides by the current
    // size.
    m_pHashTable = pNewTable;
    m_nHashTableSize = nNewSize;
    if (!pOldTable)
        return;
    // Rehash the pairs held so far rather than leave them unreachable: a caller resizing a filled
    // map keeps its contents, and one resizing an empty map sees no difference.
    for (UINT nOldBucket = 0; nOldBucket < nOldSize; ++nOldBucket) {
        CAssoc* pAssoc = pOldTable[nOldBucket];
        while (pAssoc) {
            // Saved first, since relinking overwrites pNext. Pairs are moved, not copied, so
            // references from operator[] stay valid. Key 0x140, shifted to 20, goes from bucket 3
            // of 17 to bucket 20 of 31.
            CAssoc* pNextAssoc = pAssoc->pNext;
            const UINT nBucket = BucketOf(pAssoc->key);
            pAssoc->pNext = m_pHashTable[nBucket];
            m_pHashTable[nBucket] = pAssoc;
            pAssoc = pNextAssoc;
        }
    }
    delete[] pOldTable;
}

} // namespace qm
