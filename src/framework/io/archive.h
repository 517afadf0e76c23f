// CArchive: a buffered binary stream over a CFile that stores counts, raw bytes and whole CObjects
// with their classes; an object written twice is stored once and read back as the same object.
// Multi-byte values are little-endian. A truncated or corrupted stream throws CArchiveException.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/object.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace qm {

class CFile;
class CPtrArray;
class CMapPtrToPtr;
class CDocument;

class CArchive
{
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // nBufSize below 128 becomes 128, and the caller's buffer is then ignored.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Flushes unless the mode has bNoFlushOnDelete; a failing flush is traced, not thrown.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }
    UINT GetObjectSchema() const { return m_nObjectSchema; }
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Loading: up to nMax bytes; fewer means the file ended.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Loading: gives the file back the bytes not yet read. Storing: writes out the buffer.
    void Flush();
    // Flushes and detaches the file.
    void Close();
    // Detaches the file without flushing.
    void Abort();
    // Loading: reads so that nBytesNeeded more bytes than the unread ones are buffered; throws the
    // end-of-file exception when the file has fewer.
    void FillBuffer(UINT nBytesNeeded);

    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);

    // Loading: exactly nCount bytes; throws the end-of-file exception when the stream has fewer.
    void EnsureRead(void* lpBuf, UINT nCount);
    // Loading: the bytes the stream still holds (buffered and left in the file).
    ULONGLONG GetBytesLeft() const;
    // Loading: throws the end-of-file exception unless the stream still holds nCount items of at
    // least nMinItemBytes bytes each. Counts read from a stream are checked so before use.
    void CheckCount(DWORD_PTR nCount, UINT nMinItemBytes) const;

    // Writes an object (or null) with its class; an object already written becomes a reference.
    void WriteObject(const CObject* pOb);
    // Reads an object written by WriteObject: a new object of a registered serialisable class, or
    // one read before. It must derive from pClassRefRequested when that is given.
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    const CRuntimeClass* ReadClass(
        const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr, DWORD* pObTag = nullptr);
    // Registers an object at the next index without writing or reading it.
    void MapObject(const CObject* pOb);
    // Loading: how far the load map has grown, a mark for ObjectsCreatedSince.
    UINT GetLoadMark() const { return m_nMapCount; }
    // Loading: the objects ReadObject created and read completely since nMark. Objects read
    // before the mark, objects registered with MapObject and objects whose read failed are not
    // among them.
    std::unordered_set<const CObject*> ObjectsCreatedSince(UINT nMark) const;

    WORD ReadWord();
    DWORD ReadDWord();
    void WriteWord(WORD w);
    void WriteDWord(DWORD dw);

    CDocument* m_pDocument = nullptr;
    BOOL m_bForceFlat = TRUE;
    BOOL m_bDirectBuffer = FALSE;
    BOOL m_bBlocking = FALSE;
    UINT m_nObjectSchema = 0xFFFFFFFF;
    CString m_strFileName;

private:
    // What an index of the load array holds: a class record, an object ReadObject created, or an
    // object registered with MapObject (or the null object at index 0).
    enum class LoadEntry : unsigned char { Class, Created, Mapped };

    [[noreturn]] void ThrowArchive(int cause) const;
    void CheckLoading() const;
    void CheckStoring() const;
    // Reads from the file into lpBuf until nMax bytes, a read of 0 or the first short read that
    // reaches nEnough; returns the bytes read.
    UINT ReadFromFile(BYTE* lpBuf, UINT nMax, UINT nEnough);
    // Refills the buffer without throwing; returns the bytes now unread.
    UINT Refill(UINT nBytesNeeded);
    void StoreIndexTag(DWORD nIndex, DWORD dwFlag);
    void CreateStoreMap();
    void CreateLoadArray();
    // Appends an entry to the load array at the next index.
    void AddLoaded(void* pEntry, LoadEntry kind);

    UINT m_nMode;
    BOOL m_bUserBuf = FALSE;
    UINT m_nBufSize;
    CFile* m_pFile;
    BYTE* m_lpBufCur = nullptr;
    BYTE* m_lpBufMax = nullptr;
    BYTE* m_lpBufStart = nullptr;
    std::unique_ptr<BYTE[]> m_pOwnBuffer;

    UINT m_nMapCount = 0;
    std::unique_ptr<CPtrArray> m_pLoadArray;
    std::vector<LoadEntry> m_loadEntries; // per index of the load array: what the entry is
    std::unique_ptr<CMapPtrToPtr> m_pStoreMap;
    int m_nGrowSize;
    int m_nHashSize = 137;
    int m_nReadDepth = 0;
};

// Strings travel as a count (ReadCount/WriteCount) and their bytes.
CArchive& operator<<(CArchive& ar, const CString& str);
CArchive& operator>>(CArchive& ar, CString& str);

} // namespace qm
