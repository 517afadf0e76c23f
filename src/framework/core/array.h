// CArray and the storage every framework array shares: one growth rule, elements that start
// zero-filled or default-constructed, and indices checked on every access.
#pragma once

#include "framework/core/object.h"
#include "framework/io/archive.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace qm {

// How the first allocation of an array is sized.
enum class ArrayFirstAlloc {
    AtLeastGrowBy, // max(new size, grow-by)
    Exact, // exactly the new size
};

// The capacity an array of nSize elements in nMaxSize slots gets when it must hold nNewSize >
// nMaxSize elements. A grow-by of 0 makes the step size / 8, kept between 4 and 1024.
inline int ArrayGrownCapacity(int nSize, int nMaxSize, int nGrowBy, int nNewSize)
{
    const long long step = nGrowBy != 0 ? nGrowBy : std::clamp(nSize / 8, 4, 1024);
    const long long grown = std::max<long long>(nNewSize, nMaxSize + step);
    return int(std::min<long long>(grown, INT_MAX));
}

// The array operations of CArray, CPtrArray and CStringArray. An index outside the array reads
// as a default element (null, 0, empty string); writes to it are dropped.
template <class TYPE, class ARG_TYPE, ArrayFirstAlloc eFirstAlloc> class TArrayBase : public CObject
{
public:
    TArrayBase() = default;
    ~TArrayBase() override { FreeStorage(); }
    TArrayBase(const TArrayBase&) = delete;
    TArrayBase& operator=(const TArrayBase&) = delete;

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    int GetUpperBound() const { return m_nSize - 1; }

    // A grow-by of -1 keeps the current one. Size 0 frees the storage; a negative size is ignored.
    void SetSize(int nNewSize, int nGrowBy = -1);
    void RemoveAll() { SetSize(0); }

    const TYPE& GetAt(int nIndex) const { return IsValidIndex(nIndex) ? m_pData[nIndex] : DefaultElement(); }
    void SetAt(int nIndex, ARG_TYPE newElement)
    {
        if (IsValidIndex(nIndex))
            m_pData[nIndex] = newElement;
    }
    TYPE& ElementAt(int nIndex) { return IsValidIndex(nIndex) ? m_pData[nIndex] : DefaultElement(); }
    const TYPE& ElementAt(int nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](int nIndex) { return ElementAt(nIndex); }
    const TYPE& operator[](int nIndex) const { return GetAt(nIndex); }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }

    // Grows to nIndex + 1 first when nIndex is beyond the end.
    void SetAtGrow(int nIndex, ARG_TYPE newElement);
    // Appends and returns the new element's index (-1 when the array cannot grow).
    int Add(ARG_TYPE newElement);
    // Stores nCount copies from nIndex on, moving the elements from nIndex up; an index beyond the
    // end grows the array to nIndex + nCount.
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1);
    // Removes nCount elements from nIndex on; a range outside the array removes nothing.
    void RemoveAt(int nIndex, int nCount = 1);

protected:
    TYPE* m_pData = nullptr; // null while nothing is allocated
    int m_nSize = 0;
    int m_nMaxSize = 0; // capacity
    int m_nGrowBy = 0; // 0: computed from the size

private:
    bool IsValidIndex(int nIndex) const { return nIndex >= 0 && nIndex < m_nSize; }
    // What an out-of-range access reads; reset on every use, so a write through it is lost.
    static TYPE& DefaultElement()
    {
        thread_local TYPE element {};
        element = TYPE {};
        return element;
    }
    static TYPE* Allocate(int nCount) { return std::allocator<TYPE>().allocate(std::size_t(nCount)); }
    static void Deallocate(TYPE* pData, int nCount)
    {
        std::allocator<TYPE>().deallocate(pData, std::size_t(nCount));
    }
    static void ConstructElements(TYPE* pFirst, int nCount)
    {
        for (int i = 0; i < nCount; ++i)
            ::new (static_cast<void*>(pFirst + i)) TYPE(); // zero-filled for plain types
    }
    void FreeStorage()
    {
        if (m_pData) {
            std::destroy(m_pData, m_pData + m_nSize);
            Deallocate(m_pData, m_nMaxSize);
        }
        m_pData = nullptr;
        m_nSize = 0;
        m_nMaxSize = 0;
    }
};

// How array elements travel through an archive: plain values (trivially copyable, not pointers) as
// their bytes in memory order, which is little-endian on every supported host; strings as a count
// and their bytes. Other element types store nothing beyond the array's count.
template <class TYPE> constexpr bool ArrayElementsStoreBytes()
{
    return std::is_trivially_copyable_v<TYPE> && !std::is_pointer_v<TYPE>;
}

template <class TYPE> void SerializeElements(CArchive& ar, TYPE* pElements, int nCount)
{
    if constexpr (ArrayElementsStoreBytes<TYPE>()) {
        auto* bytes = reinterpret_cast<BYTE*>(pElements);
        std::size_t nLeft = std::size_t(nCount) * sizeof(TYPE);
        while (nLeft > 0) {
            const UINT nChunk = UINT(std::min<std::size_t>(nLeft, 0x40000000));
            if (ar.IsStoring())
                ar.Write(bytes, nChunk);
            else
                ar.EnsureRead(bytes, nChunk);
            bytes += nChunk;
            nLeft -= nChunk;
        }
    }
}
void SerializeElements(CArchive& ar, CString* pElements, int nCount);

// The fewest stream bytes one element takes, to check a count read from a stream (0: no bound).
template <class TYPE> constexpr UINT ArrayElementMinStreamBytes()
{
    if constexpr (std::is_same_v<TYPE, CString>)
        return 2;
    else
        return ArrayElementsStoreBytes<TYPE>() ? UINT(sizeof(TYPE)) : 0;
}

// The growable array of any element type. Its first allocation holds at least grow-by elements.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public TArrayBase<TYPE, ARG_TYPE, ArrayFirstAlloc::AtLeastGrowBy>
{
public:
    // The element count, then the elements as SerializeElements stores them. Loading sets the size
    // to a count the stream can hold and reads the elements into it.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar.WriteCount(DWORD_PTR(this->m_nSize));
        } else {
            const DWORD_PTR nCount = ar.ReadCount();
            ar.CheckCount(nCount, ArrayElementMinStreamBytes<TYPE>());
            this->SetSize(int(nCount));
        }
        SerializeElements(ar, this->m_pData, this->m_nSize);
    }
};

template <class TYPE, class ARG_TYPE, ArrayFirstAlloc eFirstAlloc>
void TArrayBase<TYPE, ARG_TYPE, eFirstAlloc>::SetSize(int nNewSize, int nGrowBy)
{
    if (nNewSize < 0)
        return;
    if (nGrowBy >= 0)
        m_nGrowBy = nGrowBy;

    if (nNewSize == 0) {
        FreeStorage();
        return;
    }
    if (!m_pData) {
        const int nAlloc
            = eFirstAlloc == ArrayFirstAlloc::AtLeastGrowBy ? std::max(nNewSize, m_nGrowBy) : nNewSize;
        m_pData = Allocate(nAlloc);
        m_nMaxSize = nAlloc;
        ConstructElements(m_pData, nNewSize);
    } else if (nNewSize <= m_nMaxSize) {
        if (nNewSize > m_nSize)
            ConstructElements(m_pData + m_nSize, nNewSize - m_nSize);
        else
            std::destroy(m_pData + nNewSize, m_pData + m_nSize);
    } else {
        const int nNewMax = ArrayGrownCapacity(m_nSize, m_nMaxSize, m_nGrowBy, nNewSize);
        TYPE* pNewData = Allocate(nNewMax);
        std::uninitialized_move(m_pData, m_pData + m_nSize, pNewData);
        ConstructElements(pNewData + m_nSize, nNewSize - m_nSize);
        std::destroy(m_pData, m_pData + m_nSize);
        Deallocate(m_pData, m_nMaxSize);
        m_pData = pNewData;
        m_nMaxSize = nNewMax;
    }
    m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE, ArrayFirstAlloc eFirstAlloc>
void TArrayBase<TYPE, ARG_TYPE, eFirstAlloc>::SetAtGrow(int nIndex, ARG_TYPE newElement)
{
    if (nIndex < 0)
        return;
    if (nIndex < m_nSize) {
        m_pData[nIndex] = newElement;
        return;
    }
    if (nIndex == INT_MAX)
        return;
    TYPE value(newElement); // newElement may refer into the storage that growing replaces
    SetSize(nIndex + 1);
    m_pData[nIndex] = std::move(value);
}

template <class TYPE, class ARG_TYPE, ArrayFirstAlloc eFirstAlloc>
int TArrayBase<TYPE, ARG_TYPE, eFirstAlloc>::Add(ARG_TYPE newElement)
{
    const int nIndex = m_nSize;
    if (nIndex == INT_MAX)
        return -1;
    SetAtGrow(nIndex, newElement);
    return nIndex;
}

template <class TYPE, class ARG_TYPE, ArrayFirstAlloc eFirstAlloc>
void TArrayBase<TYPE, ARG_TYPE, eFirstAlloc>::InsertAt(int nIndex, ARG_TYPE newElement, int nCount)
{
    if (nIndex < 0 || nCount <= 0)
        return;
    TYPE value(newElement); // newElement may refer into the storage that growing replaces
    if (nIndex < m_nSize) {
        if (m_nSize > INT_MAX - nCount)
            return;
        const int nOldSize = m_nSize;
        SetSize(nOldSize + nCount);
        std::move_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
    } else {
        if (nIndex > INT_MAX - nCount)
            return;
        SetSize(nIndex + nCount);
    }
    std::fill(m_pData + nIndex, m_pData + nIndex + nCount, value);
}

template <class TYPE, class ARG_TYPE, ArrayFirstAlloc eFirstAlloc>
void TArrayBase<TYPE, ARG_TYPE, eFirstAlloc>::RemoveAt(int nIndex, int nCount)
{
    if (nIndex < 0 || nCount <= 0 || nIndex >= m_nSize || nCount > m_nSize - nIndex)
        return;
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    std::destroy(m_pData + m_nSize - nCount, m_pData + m_nSize);
    m_nSize -= nCount;
}

} // namespace qm
