/*
 * Holds a table of text styles and moves it in and out of the score record. A new table starts
 * with six fixed styles, and further ones are appended from index 6. Styles of another table come
 * in through Merge, which reuses an equal record or appends a copy and notes the new index, so
 * that references can be translated. ReadZav builds its table aside and replaces the present one
 * after the last record was read without error, adding the rehearsal style that older tables lack.
 */
#include "score/model/textstylemgr.h"

#include "framework/core/textfield.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "resources/resourcestrings.h"

#include <QCoreApplication>

#include <cstring>
#include <string>

namespace qm {

namespace {

constexpr char kStyleDefaultFace[] = "Times New Roman";
// Stored bytes of one style without encoding bytes: name length, five ints, eight bytes, face
// length, colour and frame.
constexpr int kStyleMinStoredSize = 2 + 20 + 8 + 2 + 8;

// Stops at the first zero or at the end of the field, so a field without a terminator is still
// read within its bounds.
std::string StyleFieldText(const char* pField, std::size_t nSize)
{
    return std::string(pField, strnlen(pField, nSize));
}

tagETextStyle StyleDefault(
    const char* lpszName, LONG nHeight, LONG nWeight, BYTE italic, BYTE charSet, DWORD colour, LONG nFrame)
{
    tagETextStyle style = ZeroTextStyle();
    style.SetName(lpszName);
    style.SetFaceName(kStyleDefaultFace);
    style.lf.lfHeight = nHeight;
    style.lf.lfWeight = nWeight;
    style.lf.lfItalic = italic;
    style.lf.lfCharSet = charSet;
    style.crColor = colour;
    style.nFrame = nFrame;
    return style;
}

} // namespace

// --- tagETextStyle ------------------------------------------------------------------------------------

void tagETextStyle::SetName(const char* lpszName)
{
    CopyToTextField(szName, sizeof(szName), lpszName);
}

void tagETextStyle::SetFaceName(const char* lpszFace)
{
    CopyToTextField(lf.lfFaceName, sizeof(lf.lfFaceName), lpszFace);
}

// Looser than operator==. FindOrAdd relies on it, so a style that differs in weight alone, say 400
// against 700, is mapped to the record already present. The text fields are compared over their
// full size, so bytes behind the terminator count as well; SetName and SetFaceName zero them.
bool tagETextStyle::IsIdentical(const tagETextStyle& other) const
{
    return crColor == other.crColor && nFrame == other.nFrame && lf.lfHeight == other.lf.lfHeight
        && lf.lfWidth == other.lf.lfWidth && lf.lfItalic == other.lf.lfItalic
        && lf.lfUnderline == other.lf.lfUnderline && std::memcmp(szName, other.szName, sizeof(szName)) == 0
        && std::memcmp(lf.lfFaceName, other.lf.lfFaceName, sizeof(lf.lfFaceName)) == 0;
}

// Compares each field of the record, because the comparison of whole tables rests on it: the style
// library decides by it whether its file has to be written.
bool operator==(const tagETextStyle& a, const tagETextStyle& b)
{
    const LOGFONT& x = a.lf;
    const LOGFONT& y = b.lf;
    return std::memcmp(a.szName, b.szName, sizeof(a.szName)) == 0 && x.lfHeight == y.lfHeight
        && x.lfWidth == y.lfWidth && x.lfEscapement == y.lfEscapement && x.lfOrientation == y.lfOrientation
        && x.lfWeight == y.lfWeight && x.lfItalic == y.lfItalic && x.lfUnderline == y.lfUnderline
        && x.lfStrikeOut == y.lfStrikeOut && x.lfCharSet == y.lfCharSet
        && x.lfOutPrecision == y.lfOutPrecision && x.lfClipPrecision == y.lfClipPrecision
        && x.lfQuality == y.lfQuality && x.lfPitchAndFamily == y.lfPitchAndFamily
        && std::memcmp(x.lfFaceName, y.lfFaceName, sizeof(x.lfFaceName)) == 0 && a.crColor == b.crColor
        && a.nFrame == b.nFrame;
}

// The struct has no initialisers of its own, and its text fields are compared with memcmp, so the
// bytes must be defined before a field is set.
tagETextStyle ZeroTextStyle()
{
    tagETextStyle style;
    std::memset(&style, 0, sizeof(style));
    return style;
}

// --- CETextStyleMgr -----------------------------------------------------------------------------------

CETextStyleMgr::CETextStyleMgr()
{
    SetSize(FIRST_ADDED_STYLE);
    SetDefaults();
}

void CETextStyleMgr::SetSize(int nSize)
{
    if (nSize >= 0)
        m_styles.resize(std::size_t(nSize), ZeroTextStyle());
}

// The reference points into the table and becomes invalid when styles are added or removed; copy
// the record if it must outlive such a change. The static zero record gives an empty table
// something to refer to.
const tagETextStyle& CETextStyleMgr::GetAt(int nIndex) const
{
    static const tagETextStyle kEmpty = ZeroTextStyle();
    if (nIndex >= 0 && nIndex < GetSize())
        return m_styles[std::size_t(nIndex)];
    return m_styles.empty() ? kEmpty : m_styles.front();
}

CString CETextStyleMgr::GetName(int nIndex) const
{
    const tagETextStyle& style = GetAt(nIndex);
    return CString(StyleFieldText(style.szName, sizeof(style.szName)).c_str());
}

// The leading space belongs to the source text by which the translation is looked up, so changing
// it loses the translations.
tagETextStyle CETextStyleMgr::RehearsalStyle()
{
    const QByteArray name = QCoreApplication::translate("QObject", " Rehearsal Marks").toUtf8();
    return StyleDefault(name.constData(), -16, 700, 0, 0, 0, tagETextStyle::FRAMED);
}

void CETextStyleMgr::SetDefaults()
{
    if (GetSize() < FIRST_ADDED_STYLE)
        return;
    // Heights follow the Windows LOGFONT rule, where a negative value asks for the character
    // height and not the cell height. A weight of 700 is bold, and 0 leaves the weight to the
    // system.
    m_styles[STYLE_DEFAULT] = StyleDefault(GetResourceString(24580), -16, 0, 0, 1, 0, 0);
    // Blue, as the colour is stored as 0x00BBGGRR.
    m_styles[STYLE_LYRIC] = StyleDefault(GetResourceString(24581), -13, 0, 0, 1, 0x00FF0000, 0);
    m_styles[STYLE_TITLE] = StyleDefault(GetResourceString(33209), -32, 700, 1, 1, 0, 0);
    m_styles[STYLE_COMPOSER] = StyleDefault(GetResourceString(33208), -18, 700, 1, 1, 0, 0);
    m_styles[STYLE_PART_NAMES] = StyleDefault(GetResourceString(33210), -12, 700, 1, 1, 0, 0);
    m_styles[STYLE_REHEARSAL] = RehearsalStyle();
}

int CETextStyleMgr::Add(const tagETextStyle& style)
{
    m_styles.push_back(style);
    return GetSize() - 1;
}

void CETextStyleMgr::SetAt(int nIndex, const tagETextStyle& style)
{
    if (nIndex >= 0 && nIndex < GetSize())
        m_styles[std::size_t(nIndex)] = style;
}

void CETextStyleMgr::RemoveAt(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetSize())
        m_styles.erase(m_styles.begin() + nIndex);
}

int CETextStyleMgr::FindIdentical(const tagETextStyle& style) const
{
    for (int i = 0; i < GetSize(); ++i) {
        if (m_styles[std::size_t(i)].IsIdentical(style))
            return i;
    }
    return -1;
}

// An index outside the source gives the source's style 0, as GetAt does, so the result is an index
// that is valid in this table.
int CETextStyleMgr::FindOrAdd(const CETextStyleMgr& source, int nIndex)
{
    const tagETextStyle style = source.GetAt(nIndex);
    const int nFound = FindIdentical(style);
    return nFound >= 0 ? nFound : Add(style);
}

// Records appended for earlier source entries are searched as well. If this table holds 6 styles
// and source records 6 and 7 are equal but new here, record 6 is appended as index 6 and record 7
// finds it, so both map to 6.
void CETextStyleMgr::Merge(const CETextStyleMgr& source, std::map<int, int>& map)
{
    for (int i = 0; i < source.GetSize(); ++i)
        map[i] = FindOrAdd(source, i);
}

int CETextStyleMgr::FindRecognitionStyle(int nSize, bool bItalic) const
{
    for (int i = FIRST_ADDED_STYLE; i < GetSize(); ++i) {
        const LOGFONT& lf = m_styles[std::size_t(i)].lf;
        // The size is given as a positive number and stored as a negative height: size 20 matches
        // -20.
        if (lf.lfHeight == -nSize && (lf.lfItalic != 0) == bItalic)
            return i;
    }
    return -1;
}

// Does not look for an existing style, so call FindRecognitionStyle first to avoid doubles. The
// upright and the italic style of one size get the same name; the italic flag tells them apart.
int CETextStyleMgr::AddRecognitionStyle(int nSize, bool bItalic)
{
    tagETextStyle style = GetAt(STYLE_DEFAULT);
    style.lf.lfHeight = -nSize;
    style.lf.lfItalic = bItalic ? 1 : 0;
    style.SetName(("Recognition " + std::to_string(nSize)).c_str());
    return Add(style);
}

void CETextStyleMgr::ScaleAddedStyles(int nPercent)
{
    for (int i = FIRST_ADDED_STYLE; i < GetSize(); ++i) {
        LONG& nHeight = m_styles[std::size_t(i)].lf.lfHeight;
        // Multiplied in 64 bits so that the product cannot overflow, then cut towards zero: -13 at
        // 150 percent gives -1950 / 100 = -19.
        nHeight = LONG(static_cast<long long>(nHeight) * nPercent / 100);
    }
}

bool CETextStyleMgr::ReadZav(CZAVReader& reader)
{
    const DWORD nCount = reader.ReadU32();
    // The count is tested together with the smallest stored size of a style, 2 + 20 + 8 + 2 + 8 =
    // 40 bytes, before a vector of that many records is allocated.
    if (!reader.RequireCount(nCount, kStyleMinStoredSize))
        return false;
    std::vector<tagETextStyle> styles(nCount, ZeroTextStyle());
    for (tagETextStyle& style : styles) {
        reader.ReadStringToBuffer(style.szName, sizeof(style.szName), ZAV_ENCODING_NATIVE);
        LOGFONT& lf = style.lf;
        reader.Read(lf.lfHeight, 4);
        reader.Read(lf.lfWidth, 4);
        reader.Read(lf.lfEscapement, 4);
        reader.Read(lf.lfOrientation, 4);
        reader.Read(lf.lfWeight, 4);
        for (BYTE* pByte : { &lf.lfItalic, &lf.lfUnderline, &lf.lfStrikeOut, &lf.lfCharSet,
                 &lf.lfOutPrecision, &lf.lfClipPrecision, &lf.lfQuality, &lf.lfPitchAndFamily })
            *pByte = reader.ReadU8();
        reader.ReadStringToBuffer(lf.lfFaceName, sizeof(lf.lfFaceName), ZAV_ENCODING_NATIVE);
        style.crColor = reader.ReadU32();
        reader.Read(style.nFrame, 4);
        // Leaving here drops the local vector, so m_styles still holds the former table.
        if (reader.IsCorrupt())
            return false;
    }
    if (reader.GetVersion() < REHEARSAL_STYLE_VERSION) {
        // Older tables lack the rehearsal-marks style. A table of fewer than five styles gets the
        // missing fixed ones as defaults, so that titles and part names keep a usable font.
        const CETextStyleMgr defaults;
        // The insertion below needs at least five records in front of it. A table of 3 styles gets
        // defaults 3 and 4 here and ends with 6 records; a table of 8 gets none, its old record 5
        // moves to 6 and it ends with 9.
        for (std::size_t i = styles.size(); i < STYLE_REHEARSAL; ++i)
            styles.push_back(defaults.m_styles[i]);
        styles.insert(styles.begin() + STYLE_REHEARSAL, RehearsalStyle());
    }
    m_styles = std::move(styles);
    return true;
}

// The order and the widths must match ReadZav. Names and faces are written as strings up to their
// terminator, not as full fields, so a stored style varies in length.
void CETextStyleMgr::WriteZav(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_styles.size()), 4);
    for (const tagETextStyle& style : m_styles) {
        writer.WriteString(StyleFieldText(style.szName, sizeof(style.szName)), ZAV_ENCODING_NATIVE);
        const LOGFONT& lf = style.lf;
        for (LONG n : { lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight })
            writer.Write(DWORD(n), 4);
        for (BYTE b : { lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                 lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily })
            writer.Write(b, 1);
        writer.WriteString(StyleFieldText(lf.lfFaceName, sizeof(lf.lfFaceName)), ZAV_ENCODING_NATIVE);
        writer.Write(style.crColor, 4);
        writer.Write(DWORD(style.nFrame), 4);
    }
}

} // namespace qm
