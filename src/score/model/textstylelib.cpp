/*
 * Keeps a table of text styles in a small binary file: an 8-byte header, then fixed records of 356
 * bytes with little-endian integers. The constructor works out two paths and loads, and the
 * destructor saves when the table differs from the copy taken at the last load or save. Encode and
 * Decode turn a table into bytes and back, while Load and Save put the file access around them.
 * Load also decides whether the next Save has to set the present file aside, and Save clears that
 * flag once the write has succeeded.
 */
#include "score/model/textstylelib.h"

#include "framework/io/paths.h"
#include "framework/io/userdatafile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

namespace qm {

namespace {

constexpr char kStyleLibFileName[] = "Quavermt.tsl";
// Decode compares these eight bytes as a whole, so a change to one of them makes existing
// libraries unreadable.
constexpr char kStyleLibHeader[CETextStyleLib::HEADER_SIZE] = { 'Q', 'T', 'S', 'L', 0, 0, 0, 1 };

// Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void StyleLibPut32(QByteArray& bytes, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char(BYTE(value >> (8 * i))));
}

// Moves p on by four, so successive calls walk through a record; the caller must know that four
// bytes are left. The cast to BYTE keeps a char above 127 from being sign-extended into the higher
// bytes.
DWORD StyleLibGet32(const char*& p)
{
    DWORD value = 0;
    for (int i = 0; i < 4; ++i)
        value |= DWORD(BYTE(p[i])) << (8 * i);
    p += 4;
    return value;
}

// The order of the fields must match StyleLibGetRecord. The sizes add up to 64 + 5 * 4 + 8 + 256 +
// 4 + 4 = 356 bytes.
void StyleLibPutRecord(QByteArray& bytes, const tagETextStyle& style)
{
    const LOGFONT& lf = style.lf;
    bytes.append(style.szName, sizeof(style.szName));
    for (LONG n : { lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight })
        StyleLibPut32(bytes, DWORD(n));
    for (BYTE b : { lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
             lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily })
        bytes.append(char(b));
    bytes.append(lf.lfFaceName, sizeof(lf.lfFaceName));
    StyleLibPut32(bytes, style.crColor);
    StyleLibPut32(bytes, DWORD(style.nFrame));
}

// Reads the record at p; the name and face fields are kept byte for byte, but always end in a zero.
tagETextStyle StyleLibGetRecord(const char* p)
{
    tagETextStyle style = ZeroTextStyle();
    LOGFONT& lf = style.lf;
    std::memcpy(style.szName, p, sizeof(style.szName));
    // The file may hold 64 non-zero bytes here; the name is then cut to 63.
    style.szName[sizeof(style.szName) - 1] = 0;
    p += sizeof(style.szName);
    for (LONG* pn : { &lf.lfHeight, &lf.lfWidth, &lf.lfEscapement, &lf.lfOrientation, &lf.lfWeight })
        *pn = LONG(StyleLibGet32(p));
    for (BYTE* pb : { &lf.lfItalic, &lf.lfUnderline, &lf.lfStrikeOut, &lf.lfCharSet, &lf.lfOutPrecision,
             &lf.lfClipPrecision, &lf.lfQuality, &lf.lfPitchAndFamily })
        *pb = BYTE(*p++);
    std::memcpy(lf.lfFaceName, p, sizeof(lf.lfFaceName));
    lf.lfFaceName[sizeof(lf.lfFaceName) - 1] = 0;
    p += sizeof(lf.lfFaceName);
    style.crColor = StyleLibGet32(p);
    style.nFrame = LONG(StyleLibGet32(p));
    return style;
}

} // namespace

static_assert(sizeof(tagETextStyle) == CETextStyleLib::RECORD_SIZE, "one record of the library file");

CETextStyleLib::CETextStyleLib(const CString& strFolder)
{
    const CString strBase = strFolder.IsEmpty() ? GetAppDataPath() : strFolder;
    m_strPath = strBase + "/" + kStyleLibFileName;
    // Earlier versions joined the folder and the name without a separator.
    m_strOldPath = strBase + kStyleLibFileName;
    // The base constructor has put the six default styles into the table, but a library starts
    // with none.
    m_styles.clear();
    Load();
}

CETextStyleLib::~CETextStyleLib()
{
    // Written only when changed: a library that failed to load is empty, and writing it back
    // would replace the user's damaged but maybe recoverable file with an empty one.
    if (m_styles != m_stored)
        Save();
}

QByteArray CETextStyleLib::Encode(const std::vector<tagETextStyle>& styles)
{
    QByteArray bytes(kStyleLibHeader, HEADER_SIZE);
    bytes.reserve(HEADER_SIZE + RECORD_SIZE * int(styles.size()));
    for (const tagETextStyle& style : styles)
        StyleLibPutRecord(bytes, style);
    return bytes;
}

bool CETextStyleLib::Decode(const QByteArray& bytes, std::vector<tagETextStyle>& styles, QString* pReason)
{
    styles.clear();
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.constData(), kStyleLibHeader, HEADER_SIZE) != 0) {
        if (pReason)
            *pReason
                = QCoreApplication::translate("QObject", "it is not a text style library of this version");
        return false;
    }
    // The division rounds down: 820 bytes give (820 - 8) / 356 = 2 records with 100 bytes over, so
    // two styles are delivered and the result is still false.
    const int nRecords = (bytes.size() - HEADER_SIZE) / RECORD_SIZE;
    styles.reserve(std::size_t(nRecords));
    for (int i = 0; i < nRecords; ++i)
        styles.push_back(StyleLibGetRecord(bytes.constData() + HEADER_SIZE + i * RECORD_SIZE));
    if ((bytes.size() - HEADER_SIZE) % RECORD_SIZE != 0) {
        if (pReason)
            *pReason = QCoreApplication::translate("QObject", "its last style is incomplete");
        return false;
    }
    return true;
}

bool CETextStyleLib::Load()
{
    // Both tables are emptied together, so after a failed open they are equal and the destructor
    // writes nothing.
    m_styles.clear();
    m_stored.clear();
    m_bSetAsideOnSave = false;
    CString strPath = m_strPath;
    QFile file(QString::fromUtf8(strPath.GetString()));
    if (!file.exists()) {
        strPath = m_strOldPath;
        file.setFileName(QString::fromUtf8(strPath.GetString()));
    }
    // A file missing under both names ends here too, without a report to the user.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QString reason;
    // After a read error Decode is skipped: the table stays empty and the reason comes from the
    // file object below.
    const bool bRead = file.error() == QFileDevice::NoError && Decode(bytes, m_styles, &reason);
    if (!bRead) {
        if (reason.isEmpty())
            reason = file.errorString();
        ReportDamagedUserDataFile(strPath, reason);
        // Save writes to m_strPath, so a damaged file under the old name is not in its way.
        m_bSetAsideOnSave = strPath == m_strPath;
    }
    // Also done after damage: the records that could be read count as stored, and closing the
    // library unchanged leaves the file as it is.
    m_stored = m_styles;
    return bRead;
}

bool CETextStyleLib::Save()
{
    // On failure m_stored keeps its old value, so the table still counts as changed and the
    // destructor tries again.
    if (!ReplaceUserDataFile(m_strPath, Encode(m_styles), m_bSetAsideOnSave))
        return false;
    m_stored = m_styles;
    m_bSetAsideOnSave = false;
    return true;
}

int CETextStyleLib::FindByName(const char* lpszName) const
{
    if (!lpszName)
        return -1;
    for (int i = 0; i < GetSize(); ++i) {
        // The comparison ends after 64 bytes; the length test keeps a longer argument from
        // matching a field filled to its last byte.
        if (std::strncmp(m_styles[std::size_t(i)].szName, lpszName, tagETextStyle::NAME_SIZE) == 0
            && std::strlen(lpszName) < std::size_t(tagETextStyle::NAME_SIZE))
            return i;
    }
    return -1;
}

} // namespace qm
