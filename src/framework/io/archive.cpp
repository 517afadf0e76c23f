/*
 * Moves bytes, counts, strings and whole object graphs between memory and a CFile through one
 * buffer. When loading, the span from m_lpBufCur to m_lpBufMax is data not yet consumed; when
 * storing, it is free room. WriteObject and ReadObject number classes and objects in the order
 * they occur in the stream, so both sides must register entries at the same points or later
 * references resolve to the wrong entry. WriteClass and ReadClass handle the class part of a new
 * object, and its Serialize calls back into the archive for nested ones.
 */
#include "framework/io/archive.h"

#include "framework/core/collections.h"
#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/io/file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qm {

namespace {

// Tags and indexes share one 16-bit word. An object at index 5 is 0x0005, a class at index 5 is
// 0x8005, and 0 is the null object because index 0 is reserved for it.
constexpr WORD kArchiveNullTag = 0;
constexpr WORD kArchiveNewClassTag = 0xFFFF;
constexpr WORD kArchiveClassTag = 0x8000;
constexpr DWORD kArchiveBigClassTag = 0x80000000;
constexpr WORD kArchiveBigObjectTag = 0x7FFF;
// Stops short of 0x7FFF, which announces a 32-bit tag and which, with the class bit added, would
// equal the new-class tag 0xFFFF.
constexpr DWORD kArchiveMaxSmallIndex = 0x7FFE;
constexpr UINT kArchiveMaxMapCount = 0x3FFFFFFE;
constexpr UINT kArchiveMinBufSize = 128;
constexpr UINT kArchiveMaxClassName = 64;
// Objects nested inside objects; deeper streams are taken as corrupt rather than exhausting the stack.
constexpr int kArchiveMaxReadDepth = 256;

void* ArchiveIndexValue(UINT nIndex)
{
    return reinterpret_cast<void*>(std::uintptr_t(nIndex));
}

} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_nMode(nMode)
    , m_pFile(pFile)
    , m_nGrowSize((nMode & load) ? 64 : 16)
{
    if (pFile)
        m_strFileName = pFile->GetFilePath();
    // Compared as int so that a negative size is raised too. A caller's buffer is dropped here
    // because it may be smaller than the 128 bytes the archive goes on to use.
    if (nBufSize < int(kArchiveMinBufSize)) {
        nBufSize = int(kArchiveMinBufSize);
        lpBuf = nullptr;
    }
    m_nBufSize = UINT(nBufSize);
    if (lpBuf) {
        m_lpBufStart = static_cast<BYTE*>(lpBuf);
        m_bUserBuf = TRUE;
    } else {
        m_pOwnBuffer.reset(new BYTE[m_nBufSize]);
        m_lpBufStart = m_pOwnBuffer.get();
    }
    m_lpBufMax = m_lpBufStart + m_nBufSize;
    // Loading starts with nothing unread, so the first read goes to the file; storing starts with
    // the whole buffer free.
    m_lpBufCur = IsLoading() ? m_lpBufMax : m_lpBufStart;
}

CArchive::~CArchive()
{
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        CExceptionLink frame;
        try {
            Flush();
        } catch (CException* e) {
            TraceMessage(
                "CArchive", 0, "Warning: flushing %s failed in the destructor.\n", m_strFileName.GetString());
            frame.m_pException = e;
        }
    }
}

void CArchive::ThrowArchive(int cause) const
{
    AfxThrowArchiveException(cause, m_strFileName);
}

void CArchive::CheckLoading() const
{
    if (!IsLoading())
        ThrowArchive(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const
{
    if (!IsStoring())
        ThrowArchive(CArchiveException::readOnly);
}

void CArchive::Flush()
{
    if (IsLoading()) {
        // The file has been read ahead of the archive's user. With 4096 bytes buffered and 100
        // consumed it steps back 3996, so the file stands at the first byte not consumed.
        if (m_pFile && m_lpBufMax != m_lpBufCur)
            m_pFile->Seek(-LONGLONG(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax;
        return;
    }
    if (m_lpBufCur != m_lpBufStart) {
        if (!m_pFile)
            ThrowArchive(CArchiveException::genericException);
        m_pFile->Write(m_lpBufStart, UINT(m_lpBufCur - m_lpBufStart));
    }
    m_lpBufCur = m_lpBufStart;
}

void CArchive::Close()
{
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
}

// Loops because one read may deliver less than asked. With nMax 4096 and nEnough 4, a read of 3
// bytes leads to another, while a read of 100 ends the loop. A detached file gives 0.
UINT CArchive::ReadFromFile(BYTE* lpBuf, UINT nMax, UINT nEnough)
{
    UINT nTotal = 0;
    while (m_pFile && nTotal < nMax) {
        const UINT nAsked = nMax - nTotal;
        const UINT nRead = std::min(m_pFile->Read(lpBuf + nTotal, nAsked), nAsked);
        nTotal += nRead;
        if (nRead == 0 || nRead == nAsked || nTotal >= nEnough)
            break;
    }
    return nTotal;
}

// Slides the unread bytes to the front and fills the room behind them, reading ahead as far as the
// file delivers. Positions in the buffer taken earlier no longer hold.
UINT CArchive::Refill(UINT nBytesNeeded)
{
    const UINT nUnread = UINT(m_lpBufMax - m_lpBufCur);
    if (m_lpBufCur > m_lpBufStart) {
        std::memmove(m_lpBufStart, m_lpBufCur, nUnread);
        m_lpBufCur = m_lpBufStart;
        m_lpBufMax = m_lpBufStart + nUnread;
    }
    const UINT nRead = ReadFromFile(m_lpBufStart + nUnread, m_nBufSize - nUnread, nBytesNeeded);
    m_lpBufMax = m_lpBufStart + nUnread + nRead;
    return nUnread + nRead;
}

void CArchive::FillBuffer(UINT nBytesNeeded)
{
    CheckLoading();
    const UINT nUnread = UINT(m_lpBufMax - m_lpBufCur);
    // Refill answers with all unread bytes, old ones included, so the old count is added to the
    // demand, in 64 bits so that the sum cannot wrap.
    if (Refill(nBytesNeeded) < ULONGLONG(nBytesNeeded) + nUnread)
        AfxThrowArchiveException(CArchiveException::endOfFile);
}

// Takes the unread bytes first, then whole buffer lengths straight into the caller's memory, then
// the rest through the buffer. For 10000 bytes with 10 unread and a 4096-byte buffer, that is 10,
// 8192 and 1798.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    CheckLoading();
    if (nMax == 0 || !lpBuf)
        return 0;
    BYTE* out = static_cast<BYTE*>(lpBuf);
    UINT nLeft = nMax;

    UINT n = std::min(nLeft, UINT(m_lpBufMax - m_lpBufCur));
    std::memcpy(out, m_lpBufCur, n);
    m_lpBufCur += n;
    out += n;
    nLeft -= n;

    // Nonzero only once the buffer has run out, since otherwise nLeft is already 0. Going round
    // the buffer therefore keeps the bytes in order.
    const UINT nDirect = nLeft - nLeft % m_nBufSize;
    if (nDirect > 0) {
        const UINT nRead = ReadFromFile(out, nDirect, nDirect);
        out += nRead;
        nLeft -= nRead;
        if (nRead < nDirect)
            return nMax - nLeft;
    }
    if (nLeft > 0) {
        n = std::min(nLeft, Refill(nLeft));
        std::memcpy(out, m_lpBufCur, n);
        m_lpBufCur += n;
        nLeft -= n;
    }
    return nMax - nLeft;
}

void CArchive::EnsureRead(void* lpBuf, UINT nCount)
{
    if (Read(lpBuf, nCount) != nCount)
        AfxThrowArchiveException(CArchiveException::endOfFile);
}

// Fills the buffer, flushes it, writes whole buffer lengths directly and keeps the tail. 9000
// bytes into an empty 4096-byte buffer become 4096 copied and flushed, 4096 written directly and
// 808 left buffered.
void CArchive::Write(const void* lpBuf, UINT nMax)
{
    CheckStoring();
    if (nMax == 0 || !lpBuf)
        return;
    const BYTE* in = static_cast<const BYTE*>(lpBuf);
    UINT n = std::min(nMax, UINT(m_lpBufMax - m_lpBufCur));
    std::memcpy(m_lpBufCur, in, n);
    m_lpBufCur += n;
    in += n;
    nMax -= n;
    if (nMax == 0)
        return;
    // The buffer is full at this point, so Flush either writes it or throws for a detached file;
    // m_pFile is therefore set for the direct write.
    Flush();
    const UINT nDirect = nMax - nMax % m_nBufSize;
    if (nDirect > 0) {
        m_pFile->Write(in, nDirect);
        in += nDirect;
        nMax -= nDirect;
    }
    std::memcpy(m_lpBufCur, in, nMax);
    m_lpBufCur += nMax;
}

WORD CArchive::ReadWord()
{
    CheckLoading();
    const UINT nUnread = UINT(m_lpBufMax - m_lpBufCur);
    if (nUnread < 2)
        FillBuffer(2 - nUnread);
    // Put together low byte first, so the result does not depend on the machine's own byte order.
    const WORD w = WORD(m_lpBufCur[0] | (m_lpBufCur[1] << 8));
    m_lpBufCur += 2;
    return w;
}

DWORD CArchive::ReadDWord()
{
    CheckLoading();
    const UINT nUnread = UINT(m_lpBufMax - m_lpBufCur);
    if (nUnread < 4)
        FillBuffer(4 - nUnread);
    const DWORD dw = DWORD(m_lpBufCur[0]) | (DWORD(m_lpBufCur[1]) << 8) | (DWORD(m_lpBufCur[2]) << 16)
        | (DWORD(m_lpBufCur[3]) << 24);
    m_lpBufCur += 4;
    return dw;
}

void CArchive::WriteWord(WORD w)
{
    const BYTE bytes[2] = { BYTE(w), BYTE(w >> 8) };
    Write(bytes, 2);
}

void CArchive::WriteDWord(DWORD dw)
{
    const BYTE bytes[4] = { BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24) };
    Write(bytes, 4);
}

DWORD_PTR CArchive::ReadCount()
{
    const WORD w = ReadWord();
    if (w != 0xFFFF)
        return w;
    return ReadDWord();
}

// A count of 65534 takes 2 bytes. 65535 needs the long form of 6 bytes, because its short form is
// the 0xFFFF that tells ReadCount a 32-bit count follows.
void CArchive::WriteCount(DWORD_PTR dwCount)
{
    CheckStoring();
    if (dwCount < 0xFFFF) {
        WriteWord(WORD(dwCount));
        return;
    }
    if (dwCount > 0xFFFFFFFFu)
        ThrowArchive(CArchiveException::genericException); // the stream holds 32-bit counts only
    WriteWord(0xFFFF);
    WriteDWord(DWORD(dwCount));
}

ULONGLONG CArchive::GetBytesLeft() const
{
    CheckLoading();
    ULONGLONG nLeft = ULONGLONG(m_lpBufMax - m_lpBufCur);
    if (m_pFile) {
        const ULONGLONG nLength = m_pFile->GetLength();
        const ULONGLONG nPosition = m_pFile->GetPosition();
        if (nLength > nPosition)
            nLeft += nLength - nPosition;
    }
    return nLeft;
}

// Divides rather than multiplies, so a huge count cannot overflow the test. With 100 bytes left
// and items of 8, a count of 12 passes and 13 throws. The INT_MAX limit lets callers cast the
// count to int; with an item size of 0 it is the sole test.
void CArchive::CheckCount(DWORD_PTR nCount, UINT nMinItemBytes) const
{
    if (nCount > DWORD_PTR(INT_MAX) || (nMinItemBytes > 0 && nCount > GetBytesLeft() / nMinItemBytes))
        ThrowArchive(CArchiveException::endOfFile);
}

// Index 0 is null here as in CreateLoadArray, so the first real entry gets index 1 on both sides.
void CArchive::CreateStoreMap()
{
    m_pStoreMap = std::make_unique<CMapPtrToPtr>(m_nGrowSize);
    m_pStoreMap->InitHashTable(UINT(m_nHashSize));
    (*m_pStoreMap)[nullptr] = ArchiveIndexValue(0);
    m_nMapCount = 1;
}

void CArchive::CreateLoadArray()
{
    m_pLoadArray = std::make_unique<CPtrArray>();
    m_pLoadArray->SetSize(1, m_nGrowSize);
    m_pLoadArray->SetAt(0, nullptr);
    m_loadEntries.assign(1, LoadEntry::Mapped);
    m_nMapCount = 1;
}

void CArchive::AddLoaded(void* pEntry, LoadEntry kind)
{
    m_pLoadArray->SetAtGrow(int(m_nMapCount), pEntry);
    m_loadEntries.resize(m_nMapCount + 1);
    m_loadEntries[m_nMapCount] = kind;
    ++m_nMapCount;
}

std::unordered_set<const CObject*> CArchive::ObjectsCreatedSince(UINT nMark) const
{
    std::unordered_set<const CObject*> created;
    for (UINT nIndex = nMark; nIndex < m_nMapCount; ++nIndex) {
        if (m_loadEntries[nIndex] == LoadEntry::Created && m_pLoadArray->GetAt(int(nIndex)))
            created.insert(static_cast<const CObject*>(m_pLoadArray->GetAt(int(nIndex))));
    }
    return created;
}

// Index 5 with the class flag becomes the word 0x8005; index 0x7FFF with it becomes the word
// 0x7FFF followed by 0x80007FFF.
void CArchive::StoreIndexTag(DWORD nIndex, DWORD dwFlag)
{
    if (nIndex <= kArchiveMaxSmallIndex) {
        WriteWord(WORD(nIndex | (dwFlag ? kArchiveClassTag : 0)));
    } else {
        WriteWord(kArchiveBigObjectTag);
        WriteDWord(nIndex | dwFlag);
    }
}

// Takes an index without leaving a trace in the stream, so the other side has to call it at the
// same point. A null object creates the map and takes no index.
void CArchive::MapObject(const CObject* pOb)
{
    if (IsStoring()) {
        if (!m_pStoreMap)
            CreateStoreMap();
        if (pOb) {
            if (m_nMapCount >= kArchiveMaxMapCount)
                ThrowArchive(CArchiveException::badIndex);
            (*m_pStoreMap)[const_cast<CObject*>(pOb)] = ArchiveIndexValue(m_nMapCount++);
        }
    } else {
        if (!m_pLoadArray)
            CreateLoadArray();
        if (pOb) {
            if (m_nMapCount >= kArchiveMaxMapCount)
                ThrowArchive(CArchiveException::badIndex);
            AddLoaded(const_cast<CObject*>(pOb), LoadEntry::Mapped);
        }
    }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    CheckStoring();
    // Only a registered serialisable class can be read back.
    if (!pClassRef || CRuntimeClass::FromName(pClassRef->m_lpszClassName) != pClassRef
        || std::strlen(pClassRef->m_lpszClassName) >= kArchiveMaxClassName)
        ThrowArchive(CArchiveException::badClass);
    if (!m_pStoreMap)
        CreateStoreMap();
    void* pIndex = nullptr;
    if (m_pStoreMap->Lookup(const_cast<CRuntimeClass*>(pClassRef), pIndex)) {
        StoreIndexTag(DWORD(reinterpret_cast<std::uintptr_t>(pIndex)), kArchiveBigClassTag);
        return;
    }
    if (m_nMapCount >= kArchiveMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    WriteWord(kArchiveNewClassTag);
    pClassRef->Store(*this);
    (*m_pStoreMap)[const_cast<CRuntimeClass*>(pClassRef)] = ArchiveIndexValue(m_nMapCount++);
}

// The first object of a class, in a fresh archive, writes 0xFFFF and the class record; the class
// gets index 1 and the object 2. A second object of that class writes 0x8001 and gets 3. Writing
// the first again gives just 0x0002.
void CArchive::WriteObject(const CObject* pOb)
{
    CheckStoring();
    if (!m_pStoreMap)
        CreateStoreMap();
    if (!pOb) {
        WriteWord(kArchiveNullTag);
        return;
    }
    void* pIndex = nullptr;
    if (m_pStoreMap->Lookup(const_cast<CObject*>(pOb), pIndex)) {
        StoreIndexTag(DWORD(reinterpret_cast<std::uintptr_t>(pIndex)), 0);
        return;
    }
    // The class goes first and takes the lower index, which is the order in which ReadObject
    // registers the two.
    WriteClass(pOb->GetRuntimeClass());
    if (m_nMapCount >= kArchiveMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    (*m_pStoreMap)[const_cast<CObject*>(pOb)] = ArchiveIndexValue(m_nMapCount++);
    // Runs after the object is registered, so an object that leads back to itself is written as a
    // reference instead of recursing without end.
    const_cast<CObject*>(pOb)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(
    const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    CheckLoading();
    if (!m_pLoadArray)
        CreateLoadArray();
    const WORD wTag = ReadWord();
    // Brings both tag forms to one layout with the class flag in bit 31: the word 0x8005 becomes
    // 0x80000005.
    const DWORD dwTag = wTag == kArchiveBigObjectTag
        ? ReadDWord()
        : (DWORD(wTag & kArchiveClassTag) << 16) | (wTag & ~kArchiveClassTag);
    if (!(dwTag & kArchiveBigClassTag)) {
        if (!pObTag)
            ThrowArchive(CArchiveException::badIndex);
        *pObTag = dwTag;
        return nullptr;
    }

    const CRuntimeClass* pClassRef = nullptr;
    UINT nSchema = 0;
    if (wTag == kArchiveNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        if (!pClassRef)
            ThrowArchive(CArchiveException::badClass);
        if (m_nMapCount >= kArchiveMaxMapCount)
            ThrowArchive(CArchiveException::badIndex);
        AddLoaded(const_cast<CRuntimeClass*>(pClassRef), LoadEntry::Class);
    } else {
        const DWORD nIndex = dwTag & ~kArchiveBigClassTag;
        // The kind is tested as well as the range, since an object at that index would otherwise
        // be used as a class record.
        if (nIndex == 0 || nIndex >= m_nMapCount || m_loadEntries[nIndex] != LoadEntry::Class)
            ThrowArchive(CArchiveException::badIndex);
        pClassRef = static_cast<const CRuntimeClass*>(m_pLoadArray->GetAt(int(nIndex)));
    }
    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        ThrowArchive(CArchiveException::badClass);
    // ReadObject passes pSchema, which leaves m_nObjectSchema with the enclosing object until the
    // new one is about to load.
    if (pSchema)
        *pSchema = nSchema;
    else
        m_nObjectSchema = nSchema;
    if (pObTag)
        *pObTag = dwTag;
    return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    CheckLoading();
    UINT nSchema = 0;
    DWORD dwTag = 0;
    const CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &dwTag);

    if (!pClassRef) {
        // An object tag that names a class's index is corrupt: handing the class record out as an
        // object would let the caller call through a record that is no object.
        if (dwTag >= m_nMapCount || m_loadEntries[dwTag] == LoadEntry::Class)
            ThrowArchive(CArchiveException::badIndex);
        CObject* pOb = static_cast<CObject*>(m_pLoadArray->GetAt(int(dwTag)));
        if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            ThrowArchive(CArchiveException::badClass);
        return pOb;
    }

    if (!pClassRef->IsDerivedFrom(RUNTIME_CLASS(CObject)))
        ThrowArchive(CArchiveException::badClass);
    if (m_nReadDepth >= kArchiveMaxReadDepth)
        ThrowArchive(CArchiveException::genericException);
    // Tested before CreateObject, so throwing here leaves no new object behind.
    if (m_nMapCount >= kArchiveMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb)
        ThrowArchive(CArchiveException::badClass);

    const UINT nIndex = m_nMapCount;
    // Registered before Serialize, as in WriteObject, so nested references back to this object
    // resolve.
    AddLoaded(pOb, LoadEntry::Created);
    // Nested objects set their own schema, so the outer value is put back afterwards, on failure
    // too.
    const UINT nSavedSchema = m_nObjectSchema;
    m_nObjectSchema = nSchema;
    ++m_nReadDepth;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The half-read object is discarded; later references to it read as null.
        --m_nReadDepth;
        m_nObjectSchema = nSavedSchema;
        // The slot is cleared rather than removed, as removing it would shift the indexes of later
        // entries.
        m_pLoadArray->SetAt(int(nIndex), nullptr);
        delete pOb;
        throw;
    }
    --m_nReadDepth;
    m_nObjectSchema = nSavedSchema;
    return pOb;
}

void CRuntimeClass::Store(CArchive& ar) const
{
    const std::size_t nLength = std::strlen(m_lpszClassName);
    ar.WriteWord(WORD(m_wSchema));
    ar.WriteWord(WORD(nLength));
    ar.Write(m_lpszClassName, UINT(nLength));
}

const CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    const WORD wSchema = ar.ReadWord();
    if (pwSchemaNum)
        *pwSchemaNum = wSchema;
    const WORD nLength = ar.ReadWord();
    // Refused before reading, because the name and its terminator must fit the array: 63
    // characters at most. ReadClass turns the null into badClass.
    if (nLength >= kArchiveMaxClassName)
        return nullptr;
    char szClassName[kArchiveMaxClassName];
    ar.EnsureRead(szClassName, nLength);
    szClassName[nLength] = '\0';
    return FromName(szClassName);
}

CArchive& operator<<(CArchive& ar, const CString& str)
{
    ar.WriteCount(DWORD_PTR(str.GetLength()));
    ar.Write(str.GetString(), UINT(str.GetLength()));
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& str)
{
    const DWORD_PTR nLength = ar.ReadCount();
    // Comes before the string is sized, so a corrupt count cannot ask for more memory than the
    // stream has bytes, and the casts to int hold.
    ar.CheckCount(nLength, 1);
    if (nLength == 0) {
        str.Empty();
        return ar;
    }
    char* pBuffer = str.GetBufferSetLength(int(nLength));
    ar.EnsureRead(pBuffer, UINT(nLength));
    str.ReleaseBuffer(int(nLength));
    return ar;
}

} // namespace qm
