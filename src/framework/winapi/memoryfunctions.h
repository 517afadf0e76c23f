// Win32 memory and number helpers: global memory blocks, byte copies, interlocked counters,
// MulDiv, CopyRect and LoadString.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <cstddef>

namespace qm {

using HANDLE = void*;
using HGLOBAL = HANDLE;
using HINSTANCE = void*;
using SIZE_T = std::size_t;

// Of the allocation flags only GMEM_ZEROINIT has an effect.
enum : UINT {
    GMEM_FIXED = 0x0,
    GMEM_MOVEABLE = 0x2,
    GMEM_ZEROINIT = 0x40,
    GPTR = 0x40,
    GHND = 0x42,
};

// A global memory block: the handle is the address of a record of data pointer and size.
// Null when the bytes cannot be allocated; a block of 0 bytes has no data.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// A hook, when set, is asked before each GlobalAlloc and may refuse it as a full memory would, so
// that the callers' memory failures can be reached; null (the default) allows every block. Returns
// the previous hook.
using TGlobalAllocHook = bool (*)(UINT uFlags, SIZE_T dwBytes);
TGlobalAllocHook SetGlobalAllocHook(TGlobalAllocHook pHook);
// Resizes the block keeping min(old, new) bytes; GMEM_ZEROINIT clears the growth. The data may
// move. Answers the same handle, or null (the block unchanged) when the bytes cannot be allocated.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// The same kind of hook for GlobalReAlloc: asked with the new size before each resize, and a
// refusal leaves the block unchanged as a full memory would. Returns the previous hook.
TGlobalAllocHook SetGlobalReAllocHook(TGlobalAllocHook pHook);
// Frees the block (null allowed); answers null.
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block's data pointer; null for a null handle or a block without data.
void* GlobalLock(HGLOBAL hMem);
// Blocks are never locked: always 0.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);

// Owns a global memory block and frees it when it goes, so a throw cannot leak the block.
class CGlobalBlock
{
public:
    CGlobalBlock() = default;
    // Allocates; the holder is empty when the bytes cannot be allocated.
    CGlobalBlock(UINT uFlags, SIZE_T dwBytes)
        : m_hMem(GlobalAlloc(uFlags, dwBytes))
    {
    }
    // Takes over a block allocated elsewhere (null allowed).
    explicit CGlobalBlock(HGLOBAL hMem) noexcept
        : m_hMem(hMem)
    {
    }
    ~CGlobalBlock() { GlobalFree(m_hMem); }
    CGlobalBlock(CGlobalBlock&& other) noexcept
        : m_hMem(other.Release())
    {
    }
    CGlobalBlock& operator=(CGlobalBlock&& other) noexcept
    {
        if (this != &other) {
            GlobalFree(m_hMem);
            m_hMem = other.Release();
        }
        return *this;
    }
    CGlobalBlock(const CGlobalBlock&) = delete;
    CGlobalBlock& operator=(const CGlobalBlock&) = delete;

    HGLOBAL Get() const { return m_hMem; }
    explicit operator bool() const { return m_hMem != nullptr; }
    // The block's data as T; null for an empty holder or a block without data.
    template <class T> T* Data() const { return static_cast<T*>(GlobalLock(m_hMem)); }
    // Gives the block up to the caller, who frees it.
    HGLOBAL Release() noexcept
    {
        HGLOBAL hMem = m_hMem;
        m_hMem = nullptr;
        return hMem;
    }

private:
    HGLOBAL m_hMem = nullptr;
};

void CopyMemory(void* lpDestination, const void* lpSource, SIZE_T nLength);
void ZeroMemory(void* lpDestination, SIZE_T nLength);
// Copies the four edges; FALSE when either pointer is null.
BOOL CopyRect(LPRECT lprcDst, LPCRECT lprcSrc);

// Atomic; answer the new value (0 for a null pointer).
LONG InterlockedIncrement(LONG volatile* lpAddend);
LONG InterlockedDecrement(LONG volatile* lpAddend);

// a × b / c rounded to the nearest integer, halves away from zero; -1 when c is 0 or the
// result does not fit in an int.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

// The string-table text of the id copied into a buffer of cchBufferMax bytes, cut to fit and
// zero-terminated; answers the number of characters copied, 0 when nothing loads.
int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

} // namespace qm
