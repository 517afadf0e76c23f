// CString: the framework's 8-bit string. Copies share one reference-counted buffer block that
// is copied before a change; texts are UTF-8 wherever they meet Qt.
#pragma once

#include "framework/core/wintypes.h"

#include <cstdarg>
#include <string>

// Declares a string whose only data member is a character pointer, so handing the text to a C
// interface costs no conversion. Most constructors convert implicitly, and the overloads for C
// strings and single characters keep mixed expressions unambiguous. Writing goes either through
// the changing methods or through a raw buffer that has to be released afterwards. QString is only
// forward-declared, so code that calls ToQString needs Qt's own header as well.
class QString;

namespace qm {

class CString
{
public:
    CString();
    CString(const CString& src);
    // Being noexcept lets standard containers move strings when they reallocate;
    // TArrayBase::SetSize also moves its elements on growth.
    CString(CString&& src) noexcept;
    CString(const char* psz);
    CString(const char* pch, int nLength);
    // The default count lets a lone char convert implicitly; CString('-', 3) asks for three
    // dashes.
    CString(char ch, int nRepeat = 1);
    CString(const std::string& str);
    CString(const QString& str);
    CString(const wchar_t* psz);
    ~CString();

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    // Conversions out.
    QString ToQString() const;
    std::string ToStdString() const;
    std::wstring ToStdWString() const;
    // Hands out the internal pointer, not a copy, so don't keep it past a change to the string or
    // its destruction.
    operator const char*() const { return m_pchData; }
    const char* GetString() const { return m_pchData; }

    int GetLength() const;
    BOOL IsEmpty() const { return GetLength() == 0; }
    char GetAt(int nIndex) const;
    // Returns the character by value, so str[0] = 'x' does not compile; use SetAt.
    char operator[](int nIndex) const { return GetAt(nIndex); }

    // Concatenation.
    CString& operator+=(const CString& str);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    // Without this overload, str + 'x' would be ambiguous with built-in pointer arithmetic. An
    // integer converts to char here, so str + 65 appends 'A'.
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);

    // Direct buffer access.
    char* GetBuffer(int nMinBufLength);
    char* GetBuffer();
    char* GetBufferSetLength(int nNewLength);
    // Characters written through a GetBuffer pointer bypass the class, so call this before using
    // the string's other methods again.
    void ReleaseBuffer(int nNewLength = -1);
    void AppendChar(char ch);

    // Search; each returns a 0-based index or -1.
    int Find(char ch) const;
    int Find(char ch, int nStart) const;
    int Find(const char* pszSub, int nStart = 0) const;
    int FindOneOf(const char* pszCharSet) const;
    int ReverseFind(char ch) const;

    // Extraction.
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString SpanIncluding(const char* pszCharSet) const;
    // iStart is a reference: the position lives in the caller's variable, so pass the same one to
    // each call of a scan. The string itself is not changed.
    CString Tokenize(const char* pszTokens, int& iStart) const;

    // Changes in place.
    void Empty();
    void SetAt(int nIndex, char ch);
    CString& MakeLower();
    CString& MakeUpper();
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimRight();
    // Unlike the other trims this returns an int, so it cannot be chained.
    int TrimRight(char chTarget);
    int Delete(int nIndex, int nCount = 1);
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);

    // Comparison.
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    // Formatting and resources.
    void Format(const char* pszFormat, ...);
    void Format(UINT nFormatID, ...);
    // Reading args leaves it indeterminate for the caller, who must still call va_end and needs
    // va_copy to format twice.
    void FormatV(const char* pszFormat, va_list args);
    BOOL LoadString(UINT nID);

    // The buffer block behind the characters; exposed for tests of sharing.
    int GetRefCount() const;
    int GetAllocLength() const;

private:
    struct Data;
    static char* EmptyChars();
    bool IsUnshared() const;
    Data* GetData() const;
    void Release();
    void AllocBuffer(int nLength);
    // Has to come before a write through m_pchData, or the change would show in other strings
    // sharing the block.
    void CopyBeforeWrite();
    void AssignCopy(const char* pch, int nLength);
    void ConcatInPlace(const char* pch, int nLength);

    // The conversions return this without a test, so it must point at readable text even for an
    // empty string.
    char* m_pchData;
};

bool operator==(const CString& a, const CString& b);
// The mixed overloads are needed because CString converts both to and from const char*, which
// would make str == "x" ambiguous. Two plain const char* operands still compare addresses.
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);

// 1 when the two C strings are equal ignoring case, else 0.
BOOL StrEqualNoCase(const char* a, const char* b);

// Conversions between the standard library's narrow (UTF-8), wide and 32-bit strings.
std::string U32StringToStdString(const std::u32string& str);
std::u32string StdStringToU32String(const std::string& str);
std::wstring StdStringToStdWString(const std::string& str);
// The bool result keeps a failed conversion apart from a valid empty text.
bool Utf8ToStdWString(const char* pch, std::size_t nLength, std::wstring* pOut);
bool WideToStdString(const wchar_t* pch, std::size_t nLength, std::string* pOut);

} // namespace qm
