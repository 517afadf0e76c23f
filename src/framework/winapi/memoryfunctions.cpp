/*
 * Implements Win32-style memory blocks, copy helpers, atomic counters, MulDiv and string loading
 * on the C runtime. A block handle points to a small heap record with the data pointer and size,
 * so the data can move on a resize while the handle stays valid. Allocating and resizing each ask
 * their own hook first, then the C heap; GlobalFree releases data and record together. Handles are
 * cast back unchecked, so they must come from GlobalAlloc.
 */
#include "framework/winapi/memoryfunctions.h"

#include "framework/core/afxstr.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qm {

namespace {

struct GlobalMemoryBlock
{
    void* pData;
    std::uint64_t nSize;
};

GlobalMemoryBlock* GlobalMemoryBlockOf(HGLOBAL hMem)
{
    return static_cast<GlobalMemoryBlock*>(hMem);
}

std::atomic<TGlobalAllocHook> g_globalAllocHook { nullptr };
std::atomic<TGlobalAllocHook> g_globalReAllocHook { nullptr };

} // namespace

TGlobalAllocHook SetGlobalAllocHook(TGlobalAllocHook pHook)
{
    return g_globalAllocHook.exchange(pHook);
}

TGlobalAllocHook SetGlobalReAllocHook(TGlobalAllocHook pHook)
{
    return g_globalReAllocHook.exchange(pHook);
}

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    const TGlobalAllocHook pHook = g_globalAllocHook.load();
    if (pHook && !pHook(uFlags, dwBytes))
        return nullptr;
    void* pData = nullptr;
    if (dwBytes > 0) {
        pData = (uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes, 1) : std::malloc(dwBytes);
        if (!pData)
            return nullptr;
    }
    // The record is allocated after the data; if that fails, the data is freed here because no
    // handle would lead to it.
    auto* block = new (std::nothrow) GlobalMemoryBlock { pData, dwBytes };
    if (!block)
        std::free(pData);
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    GlobalMemoryBlock* block = GlobalMemoryBlockOf(hMem);
    if (!block)
        return nullptr;
    // The hook is asked even when the size turns out to be unchanged.
    const TGlobalAllocHook pHook = g_globalReAllocHook.load();
    if (pHook && !pHook(uFlags, dwBytes))
        return nullptr;
    if (dwBytes == block->nSize)
        return hMem;
    // Handled apart because realloc with size 0 varies between C libraries; here the record stays,
    // so the handle can grow again later.
    if (dwBytes == 0) {
        std::free(block->pData);
        block->pData = nullptr;
        block->nSize = 0;
        return hMem;
    }
    // On failure realloc leaves the old data alone, so the record is updated only after success.
    // For an empty block the null pointer makes it act as malloc.
    void* pData = std::realloc(block->pData, dwBytes);
    if (!pData)
        return nullptr;
    // Growing from 4 to 10 bytes clears bytes 4 to 9; this must run before nSize is overwritten.
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > block->nSize)
        std::memset(static_cast<char*>(pData) + block->nSize, 0, dwBytes - SIZE_T(block->nSize));
    block->pData = pData;
    block->nSize = dwBytes;
    return hMem;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (GlobalMemoryBlock* block = GlobalMemoryBlockOf(hMem)) {
        std::free(block->pData);
        delete block;
    }
    return nullptr;
}

// The pointer is good only until the block is resized or freed, as nothing pins the data.
void* GlobalLock(HGLOBAL hMem)
{
    GlobalMemoryBlock* block = GlobalMemoryBlockOf(hMem);
    return block ? block->pData : nullptr;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    GlobalMemoryBlock* block = GlobalMemoryBlockOf(hMem);
    return block ? SIZE_T(block->nSize) : 0;
}

void CopyMemory(void* lpDestination, const void* lpSource, SIZE_T nLength)
{
    // memmove lets the two ranges overlap.
    if (nLength > 0 && lpDestination && lpSource)
        std::memmove(lpDestination, lpSource, nLength);
}

void ZeroMemory(void* lpDestination, SIZE_T nLength)
{
    if (nLength > 0 && lpDestination)
        std::memset(lpDestination, 0, nLength);
}

BOOL CopyRect(LPRECT lprcDst, LPCRECT lprcSrc)
{
    if (!lprcDst || !lprcSrc)
        return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

// Atomic, as the name promises, rather than plain: counters kept with these may be shared by
// worker threads.
LONG InterlockedIncrement(LONG volatile* lpAddend)
{
    return lpAddend ? __atomic_add_fetch(lpAddend, 1, __ATOMIC_SEQ_CST) : 0;
}

LONG InterlockedDecrement(LONG volatile* lpAddend)
{
    return lpAddend ? __atomic_sub_fetch(lpAddend, 1, __ATOMIC_SEQ_CST) : 0;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    // Exact in 64 bits: the product of two ints always fits, and so does twice a remainder.
    const std::int64_t product = std::int64_t(nNumber) * nNumerator;
    std::int64_t quotient = product / nDenominator;
    const std::int64_t remainder = product % nDenominator;
    const std::int64_t absRemainder = remainder < 0 ? -remainder : remainder;
    // Widened before negating, since -INT_MIN does not fit in an int.
    const std::int64_t absDenominator = nDenominator < 0 ? -std::int64_t(nDenominator) : nDenominator;
    // Division truncates toward zero, so a remainder of half the divisor or more moves the
    // quotient one step away from zero. For -7 × 1 / 2 the quotient is -3 and the remainder -1; 2
    // >= 2 and the signs differ, giving -4.
    if (2 * absRemainder >= absDenominator)
        quotient += ((product < 0) != (nDenominator < 0)) ? -1 : 1;
    // INT_MIN × -1 / 1 gives 2147483648, one above INT_MAX, and so answers -1.
    if (quotient > INT_MAX || quotient < INT_MIN)
        return -1;
    return int(quotient);
}

int LoadString(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0)
        return 0;
    CString text;
    if (!text.LoadString(uID)) {
        lpBuffer[0] = '\0';
        return 0;
    }
    // One byte is kept for the terminator: a buffer of 5 takes 4 characters of a longer text.
    const int nCopied = std::min(text.GetLength(), cchBufferMax - 1);
    std::memcpy(lpBuffer, text.GetString(), std::size_t(nCopied));
    lpBuffer[nCopied] = '\0';
    return nCopied;
}

} // namespace qm
