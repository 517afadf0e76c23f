/*
 * Implements a byte string whose copies share one reference-counted block until one of them is
 * changed. The object holds a single pointer to the characters, and the header with count, length
 * and capacity lies directly in front of them. Strings without a block of their own point at one
 * static empty block, which must never be written, counted or freed. Methods that change text
 * first obtain an unshared block, or build a new one and swap it in, so other owners keep their
 * text. Conversions to and from wide and Qt strings treat the bytes as UTF-8.
 */
#include "framework/core/afxstr.h"

#include "resources/resourcestrings.h"

#include <QString>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <locale>
#include <new>
#include <strings.h>

namespace qm {

// The block in front of the characters: one allocation of the header and capacity + 1 bytes.
struct CString::Data
{
    // Must stay constexpr: the static empty block relies on it for its constant initialisation.
    constexpr Data(int refs, int length, int capacity)
        : nRefs(refs)
        , nDataLength(length)
        , nAllocLength(capacity)
    {
    }

    // Atomic rather than plain counts: copies of one text reach worker threads (recognition, playback)
    // through Qt's queued signals. -1 only for the static empty block, which is never counted.
    std::atomic<int> nRefs;
    // Length without the closing NUL. It is authoritative, since the text itself may contain NULs.
    int nDataLength;
    // Characters the block can hold, again without the NUL, for which AllocBuffer adds one byte.
    int nAllocLength;

    // The characters start right behind the header; GetData relies on this to step back from them.
    char* chars() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "string reference counts must be lock-free");

// Longest text a block may hold; leaves room for the header and the NUL in an int-sized request.
constexpr int kStrMaxLength = INT_MAX - 64;

int StrSafeLength(const char* psz)
{
    if (!psz)
        return 0;
    // Checked as size_t before narrowing, so an oversized text throws and does not turn into a
    // wrong int.
    const std::size_t n = std::strlen(psz);
    if (n > std::size_t(kStrMaxLength))
        throw std::bad_alloc();
    return int(n);
}

int StrClamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

bool StrIsSpace(char ch)
{
    // The cast is needed because isspace is undefined for negative values, which bytes from 0x80
    // up would be where char is signed.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Block management

char* CString::EmptyChars()
{
    // The address of this block's NUL is the mark for having no block; methods compare m_pchData
    // with it before they count, free or write.
    struct EmptyBlock
    {
        Data header;
        char nul;
    };
    static_assert(offsetof(EmptyBlock, nul) == sizeof(Data), "the empty block's NUL must follow its header");
    // Constant-initialised, so strings built during static initialisation may use it.
    static EmptyBlock s_block = { Data(-1, 0, 0), '\0' };
    return &s_block.nul;
}

bool CString::IsUnshared() const
{
    // The address test is needed because the static block's count of -1 would pass the second one.
    // The acquire load pairs with the release in another owner's decrement, so that owner is done
    // with the block before this one writes.
    return m_pchData != EmptyChars() && GetData()->nRefs.load(std::memory_order_acquire) <= 1;
}

CString::Data* CString::GetData() const
{
    return reinterpret_cast<Data*>(m_pchData) - 1;
}

void CString::Release()
{
    if (m_pchData == EmptyChars())
        return;
    Data* pData = GetData();
    // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
    if (pData->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        pData->~Data();
        ::operator delete(pData);
    }
    // Leaves a valid empty string, so Release can be called in the middle of an assignment as well
    // as in the destructor.
    m_pchData = EmptyChars();
}

// Points at a new unshared block of capacity and length nLength; the old block is not released.
void CString::AllocBuffer(int nLength)
{
    // Throws before m_pchData is touched, so the string keeps its old text on failure. On success
    // the characters are still uninitialised, apart from the NUL, and the caller has to fill them.
    if (nLength < 0 || nLength > kStrMaxLength)
        throw std::bad_alloc();
    void* pMem = ::operator new(sizeof(Data) + std::size_t(nLength) + 1);
    Data* pData = new (pMem) Data(1, nLength, nLength);
    pData->chars()[nLength] = '\0';
    m_pchData = pData->chars();
}

void CString::CopyBeforeWrite()
{
    // An empty string stays on the static block, so after this call a caller may write only to
    // indices below the length.
    if (m_pchData == EmptyChars())
        return;
    Data* pData = GetData();
    if (pData->nRefs.load(std::memory_order_acquire) <= 1)
        return;
    // The old block stays readable during the copy because this string's reference is given up
    // only afterwards.
    const char* pOld = m_pchData;
    const int nLength = pData->nDataLength;
    AllocBuffer(nLength);
    std::memcpy(m_pchData, pOld, std::size_t(nLength));
    // The other owners may have let go since the count was read, so this can turn out to be the
    // last reference and has to free the block.
    if (pData->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        pData->~Data();
        ::operator delete(pData);
    }
}

void CString::AssignCopy(const char* pch, int nLength)
{
    Data* pData = GetData();
    // Reuses the block when it is unshared and large enough. memmove is required because the
    // source may be part of the same text, as when a string is assigned its own tail.
    if (IsUnshared() && pData->nAllocLength >= nLength) {
        if (nLength > 0)
            std::memmove(m_pchData, pch, std::size_t(nLength));
        pData->nDataLength = nLength;
        m_pchData[nLength] = '\0';
        return;
    }
    if (nLength == 0) {
        Release();
        return;
    }
    // The source may lie inside the old block: copy before releasing it.
    CString strNew;
    strNew.AllocBuffer(nLength);
    std::memcpy(strNew.m_pchData, pch, std::size_t(nLength));
    // The old block passes to the temporary and is released when that goes out of scope.
    std::swap(m_pchData, strNew.m_pchData);
}

void CString::ConcatInPlace(const char* pch, int nLength)
{
    if (nLength <= 0)
        return;
    Data* pData = GetData();
    const int nOldLength = pData->nDataLength;
    // Compared by subtraction, because adding the two lengths first could overflow.
    if (nLength > kStrMaxLength - nOldLength)
        throw std::bad_alloc();
    const int nNewLength = nOldLength + nLength;
    // Appends in the spare capacity if there is any. Otherwise the new block has exactly the
    // combined length, so \"ab\" in a block of 2 plus \"cd\" moves to a block of 4.
    if (IsUnshared() && pData->nAllocLength >= nNewLength) {
        std::memmove(m_pchData + nOldLength, pch, std::size_t(nLength));
        pData->nDataLength = nNewLength;
        m_pchData[nNewLength] = '\0';
        return;
    }
    CString strNew;
    strNew.AllocBuffer(nNewLength);
    std::memcpy(strNew.m_pchData, m_pchData, std::size_t(nOldLength));
    std::memcpy(strNew.m_pchData + nOldLength, pch, std::size_t(nLength));
    // The old block lives until the temporary ends, so the appended text may come from this very
    // string.
    std::swap(m_pchData, strNew.m_pchData);
}

int CString::GetRefCount() const
{
    // Gives -1 for a string on the static empty block.
    return GetData()->nRefs.load(std::memory_order_acquire);
}

int CString::GetAllocLength() const
{
    return GetData()->nAllocLength;
}

int CString::GetLength() const
{
    return GetData()->nDataLength;
}

char CString::GetAt(int nIndex) const
{
    // An index outside the text reads as NUL, the same result as a NUL stored inside it.
    if (nIndex < 0 || nIndex >= GetLength())
        return '\0';
    return m_pchData[nIndex];
}

// ---------------------------------------------------------------------------------------------
// Construction and assignment

CString::CString()
    : m_pchData(EmptyChars())
{
}

CString::CString(const CString& src)
    : m_pchData(EmptyChars())
{
    if (src.m_pchData != EmptyChars()) {
        // Relaxed order is enough, since the source already holds a reference that keeps the block
        // alive.
        src.GetData()->nRefs.fetch_add(1, std::memory_order_relaxed);
        m_pchData = src.m_pchData;
    }
}

CString::CString(CString&& src) noexcept
    : m_pchData(src.m_pchData)
{
    src.m_pchData = EmptyChars();
}

CString::CString(const char* psz)
    : CString(psz, StrSafeLength(psz))
{
}

CString::CString(const char* pch, int nLength)
    : m_pchData(EmptyChars())
{
    // Null, zero and negative lengths all give the empty string. NULs within the given length are
    // kept.
    if (!pch || nLength <= 0)
        return;
    AllocBuffer(nLength);
    std::memcpy(m_pchData, pch, std::size_t(nLength));
}

CString::CString(char ch, int nRepeat)
    : m_pchData(EmptyChars())
{
    if (nRepeat <= 0)
        return;
    AllocBuffer(nRepeat);
    std::memset(m_pchData, static_cast<unsigned char>(ch), std::size_t(nRepeat));
}

CString::CString(const std::string& str)
    : CString(str.c_str())
{
}

CString::CString(const QString& str)
    : CString(str.toUtf8().constData())
{
}

CString::CString(const wchar_t* psz)
    : m_pchData(EmptyChars())
{
    if (psz)
        *this = CString(QString::fromWCharArray(psz));
}

CString::~CString()
{
    Release();
}

CString& CString::operator=(const CString& src)
{
    // Covers self-assignment and two strings that already share a block.
    if (m_pchData == src.m_pchData)
        return *this;
    if (src.GetLength() == 0) {
        Data* pData = GetData();
        // An empty source leaves an unshared target its capacity for later appends; a shared
        // target just lets go of its block.
        if (IsUnshared()) {
            pData->nDataLength = 0;
            m_pchData[0] = '\0';
        } else {
            Release();
        }
        return *this;
    }
    // No test for the static block is needed here: it has length 0, and empty sources have
    // returned above.
    src.GetData()->nRefs.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_pchData = src.m_pchData;
    return *this;
}

CString& CString::operator=(CString&& src) noexcept
{
    // An empty source follows the copy rule, so that an unshared target keeps its block.
    if (src.GetLength() == 0)
        return *this = static_cast<const CString&>(src);
    if (this != &src) {
        Release();
        m_pchData = src.m_pchData;
        src.m_pchData = EmptyChars();
    }
    return *this;
}

CString& CString::operator=(const char* psz)
{
    // The pointer may lie inside this string's own text, which AssignCopy allows for. Null empties
    // the string.
    AssignCopy(psz ? psz : "", StrSafeLength(psz));
    return *this;
}

CString& CString::operator=(char ch)
{
    AssignCopy(&ch, 1);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Conversions out

QString CString::ToQString() const
{
    // Passes the length, so NULs inside the text survive.
    return QString::fromUtf8(m_pchData, GetLength());
}

std::string CString::ToStdString() const
{
    // Stops at the first NUL in the text, unlike ToQString.
    return std::string(m_pchData);
}

std::wstring CString::ToStdWString() const
{
    return ToQString().toStdWString();
}

// ---------------------------------------------------------------------------------------------
// Concatenation

CString& CString::operator+=(const CString& str)
{
    // Appending a string to itself works, because pointer and length are taken before the block
    // changes.
    ConcatInPlace(str.m_pchData, str.GetLength());
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    ConcatInPlace(psz, StrSafeLength(psz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    ConcatInPlace(&ch, 1);
    return *this;
}

namespace {

// A new string of exactly the combined length of the two parts.
CString StrConcat(const char* pch1, int nLength1, const char* pch2, int nLength2)
{
    if (nLength2 > INT_MAX - nLength1)
        throw std::bad_alloc();
    CString strResult;
    const int nTotal = nLength1 + nLength2;
    if (nTotal == 0)
        return strResult;
    // On a fresh string this makes an unshared block of exactly the total size, whose characters
    // the two copies below fill.
    char* pBuffer = strResult.GetBufferSetLength(nTotal);
    if (nLength1 > 0)
        std::memcpy(pBuffer, pch1, std::size_t(nLength1));
    if (nLength2 > 0)
        std::memcpy(pBuffer + nLength1, pch2, std::size_t(nLength2));
    return strResult;
}

} // namespace

CString operator+(const CString& a, const CString& b)
{
    return StrConcat(a.m_pchData, a.GetLength(), b.m_pchData, b.GetLength());
}

CString operator+(const CString& a, const char* b)
{
    return StrConcat(a.m_pchData, a.GetLength(), b, StrSafeLength(b));
}

CString operator+(const char* a, const CString& b)
{
    return StrConcat(a, StrSafeLength(a), b.m_pchData, b.GetLength());
}

CString operator+(const CString& a, char b)
{
    return StrConcat(a.m_pchData, a.GetLength(), &b, 1);
}

CString operator+(char a, const CString& b)
{
    return StrConcat(&a, 1, b.m_pchData, b.GetLength());
}

// ---------------------------------------------------------------------------------------------
// Direct buffer access

char* CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength < 0)
        nMinBufLength = 0;
    Data* pData = GetData();
    // The pointer may be written up to the capacity. A caller that changes the text's length has
    // to finish with ReleaseBuffer, since the stored length does not follow by itself.
    if (IsUnshared() && pData->nAllocLength >= nMinBufLength)
        return m_pchData;
    // The static empty block is never handed out for writing.
    const int nOldLength = pData->nDataLength;
    CString strNew;
    strNew.AllocBuffer(nMinBufLength > nOldLength ? nMinBufLength : nOldLength);
    std::memcpy(strNew.m_pchData, m_pchData, std::size_t(nOldLength) + 1);
    // AllocBuffer set the length to the full capacity, so the real one is put back: \"abc\" with a
    // request for 10 has capacity 10 and length 3.
    strNew.GetData()->nDataLength = nOldLength;
    std::swap(m_pchData, strNew.m_pchData);
    return m_pchData;
}

char* CString::GetBuffer()
{
    return GetBuffer(GetLength());
}

char* CString::GetBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = 0;
    // Text up to the new length is kept, but characters beyond the old text are uninitialised
    // until the caller writes them.
    GetBuffer(nNewLength);
    GetData()->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    // Needed in case the string was copied after GetBuffer: setting the length would otherwise
    // alter the copy too.
    CopyBeforeWrite();
    if (m_pchData == EmptyChars())
        return;
    Data* pData = GetData();
    // The text may fill the whole capacity without a NUL: never measure past it.
    if (nNewLength == -1)
        nNewLength = int(strnlen(m_pchData, std::size_t(pData->nAllocLength)));
    // A length of -1 has been measured by now; other negative values become 0, and values above
    // the capacity are cut to it.
    nNewLength = StrClamp(nNewLength, 0, pData->nAllocLength);
    pData->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

void CString::AppendChar(char ch)
{
    const int nLength = GetLength();
    if (nLength >= kStrMaxLength)
        throw std::bad_alloc();
    // Ensures an unshared block with room for one more character. A NUL is appended like any other
    // character and counts towards the length.
    GetBuffer(nLength + 1);
    m_pchData[nLength] = ch;
    m_pchData[nLength + 1] = '\0';
    GetData()->nDataLength = nLength + 1;
}

// ---------------------------------------------------------------------------------------------
// Search

int CString::Find(char ch) const
{
    // strchr would find the closing NUL and report the length as a hit. The search also ends at
    // the first NUL inside the text.
    if (ch == '\0')
        return -1;
    const char* p = std::strchr(m_pchData, ch);
    return p ? int(p - m_pchData) : -1;
}

int CString::Find(char ch, int nStart) const
{
    if (ch == '\0' || nStart < 0 || nStart >= GetLength())
        return -1;
    const char* p = std::strchr(m_pchData + nStart, ch);
    return p ? int(p - m_pchData) : -1;
}

int CString::Find(const char* pszSub, int nStart) const
{
    // A start equal to the length is allowed here, unlike in the character search, so an empty
    // search text is found at the very end.
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    const char* p = std::strstr(m_pchData + nStart, pszSub);
    return p ? int(p - m_pchData) : -1;
}

int CString::FindOneOf(const char* pszCharSet) const
{
    if (!pszCharSet)
        return -1;
    const char* p = std::strpbrk(m_pchData, pszCharSet);
    return p ? int(p - m_pchData) : -1;
}

int CString::ReverseFind(char ch) const
{
    if (ch == '\0')
        return -1;
    const char* p = std::strrchr(m_pchData, ch);
    return p ? int(p - m_pchData) : -1;
}

// ---------------------------------------------------------------------------------------------
// Extraction

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    const int nLength = GetLength();
    nCount = StrClamp(nCount, 0, nLength);
    // Right(2) of \"hello\" becomes Mid(3, 2), which is \"lo\".
    return Mid(nLength - nCount, nCount);
}

CString CString::Mid(int nFirst) const
{
    const int nLength = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    // A start past the end gives a count of 0 and never a negative one.
    return Mid(nFirst, nLength - (nFirst < nLength ? nFirst : nLength));
}

CString CString::Mid(int nFirst, int nCount) const
{
    const int nLength = GetLength();
    nFirst = StrClamp(nFirst, 0, nLength);
    // Limiting the count to what is left avoids adding start and count, which could overflow.
    // Mid(3, 10) of \"hello\" is cut to 2 characters.
    nCount = StrClamp(nCount, 0, nLength - nFirst);
    // Taking the whole text returns a counted copy of the same block, without copying characters.
    if (nFirst == 0 && nCount == nLength)
        return *this;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::SpanIncluding(const char* pszCharSet) const
{
    if (!pszCharSet)
        return CString();
    // Takes the leading run of characters from the set: \"12ab\" with the ten digits gives \"12\".
    return Left(int(std::strspn(m_pchData, pszCharSet)));
}

CString CString::Tokenize(const char* pszTokens, int& iStart) const
{
    // Returns the whole text and leaves iStart as it was.
    if (!pszTokens)
        return *this;
    const int nLength = GetLength();
    if (iStart >= 0 && iStart < nLength) {
        // strspn and strcspn stop at the terminating NUL, so both stay within the text.
        const int nFrom = iStart + int(std::strspn(m_pchData + iStart, pszTokens));
        if (nFrom < nLength) {
            const int nTokenLength = int(std::strcspn(m_pchData + nFrom, pszTokens));
            // Skips the one delimiter behind the token. For \"a,,b\" and \",\" the first call
            // returns \"a\" and sets iStart to 2; the second passes the other comma, returns \"b\"
            // and sets 5. That is past the end, so the third call sets -1 and returns an empty
            // string.
            iStart = nFrom + nTokenLength + 1;
            return Mid(nFrom, nTokenLength);
        }
    }
    iStart = -1;
    return CString();
}

// ---------------------------------------------------------------------------------------------
// Changes in place

void CString::Empty()
{
    // Gives up the block and its capacity, whereas assigning an empty string to an unshared one
    // keeps them.
    Release();
}

void CString::SetAt(int nIndex, char ch)
{
    // An index outside the text is ignored instead of writing outside the block.
    if (nIndex < 0 || nIndex >= GetLength())
        return;
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

CString& CString::MakeLower()
{
    // For an empty string the range below is empty too, so the static block is not written.
    // Conversion goes byte by byte in the global C++ locale, so a multi-byte UTF-8 character is
    // not treated as one letter.
    CopyBeforeWrite();
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    ctype.tolower(m_pchData, m_pchData + GetLength());
    return *this;
}

CString& CString::MakeUpper()
{
    CopyBeforeWrite();
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    ctype.toupper(m_pchData, m_pchData + GetLength());
    return *this;
}

CString& CString::TrimLeft()
{
    CopyBeforeWrite();
    const int nLength = GetLength();
    int n = 0;
    while (n < nLength && StrIsSpace(m_pchData[n]))
        ++n;
    // The run is counted first and removed in one call, so the rest of the text moves only once.
    if (n > 0)
        Delete(0, n);
    return *this;
}

CString& CString::TrimLeft(char chTarget)
{
    CopyBeforeWrite();
    const int nLength = GetLength();
    int n = 0;
    while (n < nLength && m_pchData[n] == chTarget)
        ++n;
    if (n > 0)
        Delete(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    CopyBeforeWrite();
    int nLength = GetLength();
    while (nLength > 0 && StrIsSpace(m_pchData[nLength - 1]))
        --nLength;
    if (nLength < GetLength())
        Delete(nLength, GetLength() - nLength);
    return *this;
}

int CString::TrimRight(char chTarget)
{
    CopyBeforeWrite();
    int nLength = GetLength();
    while (nLength > 0 && m_pchData[nLength - 1] == chTarget)
        --nLength;
    // Returns the new length, or 0 if nothing was cut. A text made up entirely of chTarget also
    // gives 0, so the result alone does not tell the two apart.
    if (nLength == GetLength())
        return 0;
    Delete(nLength, GetLength() - nLength);
    return nLength;
}

int CString::Delete(int nIndex, int nCount)
{
    const int nOldLength = GetLength();
    if (nIndex < 0)
        nIndex = 0;
    // Returns the length before the deletion, here and after a real cut.
    if (nCount <= 0 || nIndex >= nOldLength)
        return nOldLength;
    // Compared by subtraction, so a huge count meaning \"to the end\" cannot overflow.
    if (nCount > nOldLength - nIndex)
        nCount = nOldLength - nIndex;
    CopyBeforeWrite();
    // Moves the tail together with its terminating NUL.
    std::memmove(
        m_pchData + nIndex, m_pchData + nIndex + nCount, std::size_t(nOldLength - nIndex - nCount) + 1);
    // For Delete(1, 2) on \"hello\" the three bytes of \"lo\" and its NUL move to index 1, giving
    // \"hlo\" with length 3 and the result 5.
    GetData()->nDataLength = nOldLength - nCount;
    return nOldLength;
}

int CString::Replace(char chOld, char chNew)
{
    if (chOld == chNew)
        return 0;
    // Done before the scan, so a shared block is split even when no character matches.
    CopyBeforeWrite();
    int nCount = 0;
    const int nLength = GetLength();
    for (int i = 0; i < nLength; ++i) {
        if (m_pchData[i] == chOld) {
            m_pchData[i] = chNew;
            ++nCount;
        }
    }
    return nCount;
}

namespace {

// The next occurrence of pszOld in [p, pEnd), searching on behind every NUL inside the text.
char* StrFindAcrossNuls(char* p, char* pEnd, const char* pszOld)
{
    while (p < pEnd) {
        if (char* pHit = std::strstr(p, pszOld))
            return pHit;
        // strstr stops at a NUL, so the search resumes one byte behind it. After the closing NUL p
        // lies past pEnd, which ends the loop.
        p += std::strlen(p) + 1;
    }
    return nullptr;
}

} // namespace

int CString::Replace(const char* pszOld, const char* pszNew)
{
    if (!pszOld || !*pszOld)
        return 0;
    // Either text may lie inside this string's own block, which the rewrite moves and frees.
    const std::string strOld(pszOld);
    const std::string strNew(pszNew ? pszNew : "");
    const long long nOldLen = (long long)strOld.size();
    const long long nNewLen = (long long)strNew.size();

    int nCount = 0;
    {
        char* pEnd = m_pchData + GetLength();
        // Counts hits without overlap, as the rewrite below does: \"aa\" occurs once in \"aaa\".
        // Nothing is copied or changed if there are none.
        for (char* p = StrFindAcrossNuls(m_pchData, pEnd, strOld.c_str()); p;
             p = StrFindAcrossNuls(p + nOldLen, pEnd, strOld.c_str()))
            ++nCount;
    }
    if (nCount == 0)
        return 0;

    // Computed in long long so that many hits cannot overflow before the limit is checked.
    // Replacing \"-\" by \"--\" in \"a-b-c\" gives 5 + 2 * 1 = 7.
    const long long nFinalLength = GetLength() + nCount * (nNewLen - nOldLen);
    if (nFinalLength > kStrMaxLength)
        throw std::bad_alloc();
    CopyBeforeWrite();
    // Grows once to the final size, so no reallocation can make p invalid during the rewrite.
    if (GetAllocLength() < nFinalLength) {
        const int nLength = GetLength();
        CString strGrown;
        strGrown.AllocBuffer(int(nFinalLength));
        std::memcpy(strGrown.m_pchData, m_pchData, std::size_t(nLength) + 1);
        strGrown.GetData()->nDataLength = nLength;
        std::swap(m_pchData, strGrown.m_pchData);
    }

    // Every intermediate length lies between the old and the final length, both within capacity.
    Data* pData = GetData();
    char* p = m_pchData;
    for (int i = 0; i < nCount; ++i) {
        char* pEnd = m_pchData + pData->nDataLength;
        p = StrFindAcrossNuls(p, pEnd, strOld.c_str());
        if (!p)
            break;
        // Counts the text behind the hit plus its NUL, so the string stays terminated after each
        // step.
        const std::size_t nTail = std::size_t(pEnd - (p + nOldLen)) + 1;
        std::memmove(p + nNewLen, p + nOldLen, nTail);
        std::memcpy(p, strNew.data(), std::size_t(nNewLen));
        pData->nDataLength += int(nNewLen - nOldLen);
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again.
        p += nNewLen;
    }
    return nCount;
}

// ---------------------------------------------------------------------------------------------
// Comparison

int CString::Compare(const char* psz) const
{
    // Ends at the first NUL, so texts that differ only behind one compare as equal. The comparison
    // operators below inherit this, and null counts as an empty text.
    return std::strcmp(m_pchData, psz ? psz : "");
}

int CString::CompareNoCase(const char* psz) const
{
    return strcasecmp(m_pchData, psz ? psz : "");
}

bool operator==(const CString& a, const CString& b)
{
    return a.Compare(b) == 0;
}

bool operator==(const CString& a, const char* b)
{
    return a.Compare(b) == 0;
}

bool operator==(const char* a, const CString& b)
{
    return b.Compare(a) == 0;
}

bool operator!=(const CString& a, const CString& b)
{
    return !(a == b);
}

bool operator!=(const CString& a, const char* b)
{
    return !(a == b);
}

bool operator!=(const char* a, const CString& b)
{
    return !(a == b);
}

bool operator<(const CString& a, const CString& b)
{
    return a.Compare(b) < 0;
}

bool operator>(const CString& a, const CString& b)
{
    return a.Compare(b) > 0;
}

bool operator<=(const CString& a, const CString& b)
{
    return a.Compare(b) <= 0;
}

bool operator>=(const CString& a, const CString& b)
{
    return a.Compare(b) >= 0;
}

BOOL StrEqualNoCase(const char* a, const char* b)
{
    // Null counts as empty, so null and \"\" are equal.
    return strcasecmp(a ? a : "", b ? b : "") == 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Formatting and resources

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::Format(UINT nFormatID, ...)
{
    CString strFormat;
    strFormat.LoadString(nFormatID); // a failed load leaves the format empty
    va_list args;
    va_start(args, nFormatID);
    // With an empty format FormatV measures 0 and empties this string.
    FormatV(strFormat, args);
    va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args)
{
    if (!pszFormat) {
        Empty();
        return;
    }
    // Measure first, then print into a new block of exactly that length: the arguments may
    // point into this string's own block, so it stays intact until the result is complete.
    va_list argsMeasure;
    // vsnprintf uses up the list it is given, so measuring and printing each work on a copy.
    va_copy(argsMeasure, args);
    const int nLength = std::vsnprintf(nullptr, 0, pszFormat, argsMeasure);
    va_end(argsMeasure);
    // A negative length reports a formatting error; that, an empty result and an oversized one all
    // leave the string empty.
    if (nLength <= 0 || nLength > kStrMaxLength) {
        Empty();
        return;
    }
    CString strResult;
    strResult.AllocBuffer(nLength);
    va_list argsPrint;
    va_copy(argsPrint, args);
    std::vsnprintf(strResult.m_pchData, std::size_t(nLength) + 1, pszFormat, argsPrint);
    va_end(argsPrint);
    // Measured again because a \"%c\" with value 0 puts a NUL into the output; the text then ends
    // there.
    strResult.GetData()->nDataLength = int(std::strlen(strResult.m_pchData));
    // Each carriage return becomes a line feed, one for one, so the length does not change.
    strResult.Replace('\r', '\n');
    std::swap(m_pchData, strResult.m_pchData);
}

BOOL CString::LoadString(UINT nID)
{
    if (nID == kProductNameStringId) {
        *this = GetProductDisplayName();
        return TRUE;
    }
    // A refused ID returns FALSE and leaves the present text alone. Other IDs report TRUE whatever
    // text comes back.
    if (IsRefusedStringId(nID))
        return FALSE;
    *this = GetResourceString(nID);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Standard-string conversions

namespace {

// Qt measures strings in int; longer inputs are cut at that bound.
int StrQtLength(std::size_t n)
{
    return n > std::size_t(INT_MAX) ? INT_MAX : int(n);
}

} // namespace

std::string U32StringToStdString(const std::u32string& str)
{
    // Converts by length, not up to a NUL, so NULs inside the text are kept. QString is the step
    // between the encodings here and in the functions below.
    return QString::fromUcs4(str.data(), StrQtLength(str.size())).toUtf8().toStdString();
}

std::u32string StdStringToU32String(const std::string& str)
{
    return QString::fromUtf8(str.data(), StrQtLength(str.size())).toStdU32String();
}

std::wstring StdStringToStdWString(const std::string& str)
{
    // The length handed over is never negative, which Qt would take as a request to measure up to
    // the NUL.
    return QString::fromUtf8(str.data(), StrQtLength(str.size())).toStdWString();
}

bool Utf8ToStdWString(const char* pch, std::size_t nLength, std::wstring* pOut)
{
    // A null input empties the output, a null output skips the work, and the result is true in
    // either case.
    if (pOut)
        *pOut = pch ? QString::fromUtf8(pch, StrQtLength(nLength)).toStdWString() : std::wstring();
    return true;
}

bool WideToStdString(const wchar_t* pch, std::size_t nLength, std::string* pOut)
{
    if (pOut)
        *pOut
            = pch ? QString::fromWCharArray(pch, StrQtLength(nLength)).toUtf8().toStdString() : std::string();
    return true;
}

} // namespace qm
