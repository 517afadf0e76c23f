/*
 * Gets the XML of a score out of a file and into a tree. LoadMusicXmlDocument looks at the first
 * bytes and either parses the file directly or unpacks it in memory first. For an archive,
 * ReadCompressedMusicXml finds the name of the score's entry and ReadZipEntry fetches it:
 * ForEachZipEntry walks the table of contents and UnpackZipEntry checks and expands the one match.
 * Offsets and sizes taken from the archive are tested against its length before the bytes there
 * are read, and the first failure sets the error text and ends the load.
 */
#include "scorefile/musicxml/musicxmlfile.h"

#include "framework/io/file.h"
#include "scorefile/musicxml/qmxmldocument.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <zlib.h>

#include <cstdint>
#include <functional>

namespace qm {

namespace {

constexpr std::uint32_t kZipEndSignature = 0x06054b50;
constexpr std::uint32_t kZipCentralSignature = 0x02014b50;
constexpr std::uint32_t kZipLocalSignature = 0x04034b50;
constexpr int kZipEndSize = 22;
constexpr int kZipCentralSize = 46;
constexpr int kZipLocalSize = 30;
constexpr int kZipMaxComment = 0xFFFF;
constexpr std::uint16_t kZipStored = 0;
constexpr std::uint16_t kZipDeflated = 8;
constexpr std::uint16_t kZipEncryptedFlag = 0x1;

CString MusicXmlText(const char* lpszText)
{
    return CString(QCoreApplication::translate("MusicXml", lpszText).toUtf8().constData());
}

// Little-endian reads that answer false past the end, so no offset from the file is trusted.
class ZipBytes
{
public:
    // Keeps a reference, not a copy, so the array must outlive this object.
    explicit ZipBytes(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    bool Has(qint64 nOffset, qint64 nLength) const
    {
        // The length is compared with what is left after the offset, because adding the two could
        // overflow. With 100 bytes, offset 90 and length 20 fail since 20 is more than 10.
        return nOffset >= 0 && nLength >= 0 && nOffset <= m_bytes.size()
            && nLength <= m_bytes.size() - nOffset;
    }
    // Does no range check of its own: the caller must first have tested the bytes with Has, or
    // bounded the offset as the search for the end record does.
    std::uint32_t U16(qint64 nOffset) const
    {
        // The bytes are read as unsigned, otherwise a byte of 0x80 or more would extend its sign
        // into the upper bits of the result.
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData() + nOffset);
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
    }
    std::uint32_t U32(qint64 nOffset) const { return U16(nOffset) | U16(nOffset + 2) << 16; }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    const QByteArray& m_bytes;
};

struct ZipEntry
{
    QByteArray name;
    std::uint16_t nFlags = 0;
    std::uint16_t nMethod = 0;
    std::uint32_t nCrc = 0;
    std::uint32_t nCompressed = 0;
    std::uint32_t nUncompressed = 0;
    std::uint32_t nLocalOffset = 0;
};

// Calls visit for every entry of the central directory until it answers false.
bool ForEachZipEntry(
    const ZipBytes& zip, CString& strError, const std::function<bool(const ZipEntry&)>& visit)
{
    const qint64 nSize = zip.Bytes().size();
    qint64 nEnd = -1;
    // The end record is followed by a comment of up to 65535 bytes, so it is searched for
    // backwards from the last place where its 22 bytes fit. An archive shorter than that never
    // enters the loop and is reported as damaged.
    for (qint64 n = nSize - kZipEndSize; n >= 0 && n >= nSize - kZipEndSize - kZipMaxComment; --n) {
        if (zip.U32(n) == kZipEndSignature) {
            nEnd = n;
            break;
        }
    }
    if (nEnd < 0) {
        strError = MusicXmlText("The compressed file is damaged: its table of contents is missing.");
        return false;
    }
    const std::uint32_t nCount = zip.U16(nEnd + 10);
    qint64 nEntry = zip.U32(nEnd + 16);
    for (std::uint32_t i = 0; i < nCount; ++i) {
        if (!zip.Has(nEntry, kZipCentralSize) || zip.U32(nEntry) != kZipCentralSignature) {
            strError = MusicXmlText("The compressed file is damaged: its table of contents is cut short.");
            return false;
        }
        ZipEntry entry;
        entry.nFlags = std::uint16_t(zip.U16(nEntry + 8));
        entry.nMethod = std::uint16_t(zip.U16(nEntry + 10));
        entry.nCrc = zip.U32(nEntry + 16);
        entry.nCompressed = zip.U32(nEntry + 20);
        entry.nUncompressed = zip.U32(nEntry + 24);
        const qint64 nNameLength = zip.U16(nEntry + 28);
        const qint64 nExtraLength = zip.U16(nEntry + 30);
        const qint64 nCommentLength = zip.U16(nEntry + 32);
        entry.nLocalOffset = zip.U32(nEntry + 42);
        if (!zip.Has(nEntry + kZipCentralSize, nNameLength)) {
            strError = MusicXmlText("The compressed file is damaged: its table of contents is cut short.");
            return false;
        }
        entry.name = zip.Bytes().mid(int(nEntry + kZipCentralSize), int(nNameLength));
        // A visitor that has what it wants ends the walk with success. False is kept for a damaged
        // table, so callers need a flag of their own to know whether an entry was found.
        if (!visit(entry))
            return true;
        // The three variable parts follow the fixed header. A step past the end of the archive is
        // caught by the Has test of the next round.
        nEntry += kZipCentralSize + nNameLength + nExtraLength + nCommentLength;
    }
    return true;
}

bool UnpackZipEntry(
    const ZipBytes& zip, const ZipEntry& entry, qint64 nMaxBytes, QByteArray& contents, CString& strError)
{
    const QString name = QString::fromUtf8(entry.name);
    const auto fail = [&](const char* lpszText) {
        strError = CString(QCoreApplication::translate("MusicXml", lpszText).arg(name).toUtf8().constData());
        return false;
    };
    if (entry.nFlags & kZipEncryptedFlag)
        return fail("The part %1 of the compressed file is encrypted.");
    if (entry.nMethod != kZipStored && entry.nMethod != kZipDeflated)
        return fail("The part %1 of the compressed file uses a compression this program does not read.");
    // All bits set marks a ZIP64 size that is stored elsewhere, so it is no real length. The limit
    // is tested before the buffer is allocated, and nMaxBytes must itself fit an int for the cast
    // below to hold.
    if (entry.nUncompressed == 0xFFFFFFFFu || entry.nCompressed == 0xFFFFFFFFu
        || qint64(entry.nUncompressed) > nMaxBytes)
        return fail("The part %1 of the compressed file is too large to open.");
    const qint64 nLocal = entry.nLocalOffset;
    if (!zip.Has(nLocal, kZipLocalSize) || zip.U32(nLocal) != kZipLocalSignature)
        return fail("The compressed file is damaged: the part %1 is missing.");
    // The local header has its own name and extra lengths, which may differ from those in the
    // table of contents. A header at 0 with a 9 byte name and no extra field puts the data at 39.
    const qint64 nData = nLocal + kZipLocalSize + zip.U16(nLocal + 26) + zip.U16(nLocal + 28);
    if (!zip.Has(nData, entry.nCompressed))
        return fail("The compressed file is damaged: the part %1 is cut short.");
    const auto* pSource = reinterpret_cast<const Bytef*>(zip.Bytes().constData() + nData);
    contents = QByteArray(int(entry.nUncompressed), Qt::Uninitialized);
    if (entry.nMethod == kZipStored) {
        if (entry.nCompressed != entry.nUncompressed)
            return fail("The compressed file is damaged: the part %1 is cut short.");
        std::copy(pSource, pSource + entry.nCompressed, contents.data());
    } else {
        z_stream stream {};
        // Negative window bits select raw deflate data, since ZIP entries carry no zlib header.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return fail("The part %1 of the compressed file could not be unpacked.");
        stream.next_in = const_cast<Bytef*>(pSource);
        stream.avail_in = entry.nCompressed;
        stream.next_out = reinterpret_cast<Bytef*>(contents.data());
        stream.avail_out = entry.nUncompressed;
        // The output space is exactly the declared size, so an entry that expands to more cannot
        // reach Z_STREAM_END and is refused below.
        const int nResult = inflate(&stream, Z_FINISH);
        // Read before inflateEnd, which releases the stream and must run on success and failure
        // alike.
        const uLong nOut = stream.total_out;
        inflateEnd(&stream);
        if (nResult != Z_STREAM_END || nOut != entry.nUncompressed)
            return fail("The compressed file is damaged: the part %1 does not unpack.");
    }
    // Covers stored and deflated entries alike, and runs on the unpacked bytes.
    const uLong nCrc = crc32(
        crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(contents.constData()), uInt(contents.size()));
    if (nCrc != entry.nCrc)
        return fail("The compressed file is damaged: the part %1 does not match its checksum.");
    return true;
}

// Compares in lower case: "Score.XML" is accepted, "META-INF/container.xml" is not.
bool IsScoreEntryName(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return !lower.startsWith("meta-inf/") && (lower.endsWith(".xml") || lower.endsWith(".musicxml"));
}

const CQMXmlElement* FindElement(const CQMXmlElement* pElement, const char* lpszName)
{
    // Searches the element, its descendants and then its later siblings, so the first match in
    // document order wins. A null start gives null.
    for (; pElement; pElement = pElement->m_pNext) {
        if (pElement->m_strName.Compare(lpszName) == 0)
            return pElement;
        if (const CQMXmlElement* pFound = FindElement(pElement->m_pFirstChild, lpszName))
            return pFound;
    }
    return nullptr;
}

} // namespace

bool ReadZipEntry(const QByteArray& archive, const QByteArray& entryName, qint64 nMaxBytes,
    QByteArray& contents, CString& strError)
{
    const ZipBytes zip(archive);
    bool bFound = false;
    bool bUnpacked = false;
    // The name must match byte for byte, and the walk stops at the first match even when unpacking
    // it fails; strError then holds the reason from UnpackZipEntry.
    if (!ForEachZipEntry(zip, strError, [&](const ZipEntry& entry) {
            if (entry.name != entryName)
                return true;
            bFound = true;
            bUnpacked = UnpackZipEntry(zip, entry, nMaxBytes, contents, strError);
            return false;
        }))
        return false;
    if (!bFound)
        strError = CString(QCoreApplication::translate("MusicXml", "The compressed file has no part %1.")
                               .arg(QString::fromUtf8(entryName))
                               .toUtf8()
                               .constData());
    return bFound && bUnpacked;
}

bool ReadCompressedMusicXml(const QByteArray& archive, QByteArray& score, CString& strError)
{
    QByteArray rootName;
    QByteArray container;
    CString strContainerError;
    // A missing or unreadable container is no failure yet: its error goes to a separate string
    // that is dropped, and the name is searched for below.
    if (ReadZipEntry(
            archive, "META-INF/container.xml", kMusicXmlMaxUnpackedBytes, container, strContainerError)) {
        QBuffer buffer(&container);
        buffer.open(QIODevice::ReadOnly);
        CQMXmlDocument document;
        CString strPath;
        if (document.Load(buffer))
            if (const CQMXmlElement* pRoot = FindElement(document.m_pRoot, "rootfile"))
                if (pRoot->GetAttribute("full-path", strPath))
                    rootName = QByteArray(strPath.GetString());
    }
    // Reached when the container gave no path. A path that names no entry does not come here: it
    // fails in the last ReadZipEntry.
    if (rootName.isEmpty()) {
        const ZipBytes zip(archive);
        if (!ForEachZipEntry(zip, strError, [&](const ZipEntry& entry) {
                if (!IsScoreEntryName(entry.name))
                    return true;
                rootName = entry.name;
                return false;
            }))
            return false;
    }
    if (rootName.isEmpty()) {
        strError = MusicXmlText("The compressed file holds no MusicXML score.");
        return false;
    }
    return ReadZipEntry(archive, rootName, kMusicXmlMaxUnpackedBytes, score, strError);
}

// Parses the device into the document; on failure the parser's own reason, else the fallback text.
static bool ParseLoaded(
    CQMXmlDocument& document, QIODevice& device, const char* pszFallback, CString& strError)
{
    if (document.Load(device) && document.m_pRoot)
        return true;
    strError = !document.m_strError.IsEmpty() ? document.m_strError : MusicXmlText(pszFallback);
    return false;
}

bool LoadMusicXmlDocument(CQMXmlDocument& document, const CString& strPath, CString& strError)
{
    strError = PathKindProblemText(strPath);
    if (!strError.IsEmpty())
        return false;
    QFile file(QString::fromUtf8(strPath.GetString()));
    if (!file.open(QIODevice::ReadOnly)) {
        strError = CString(QCoreApplication::translate("MusicXml", "The file could not be read: %1.")
                               .arg(file.errorString())
                               .toUtf8()
                               .constData());
        return false;
    }
    // Peeking leaves the read position at 0, so an uncompressed file is still parsed from its
    // first byte.
    if (file.peek(4) == QByteArray("PK\x03\x04", 4)) {
        if (file.size() > kMusicXmlMaxUnpackedBytes) {
            strError = MusicXmlText("The compressed file is too large to open.");
            return false;
        }
        const QByteArray archive = file.readAll();
        QByteArray score;
        if (!ReadCompressedMusicXml(archive, score, strError))
            return false;
        // The buffer refers to the score bytes, so both must live until the parse is done.
        QBuffer buffer(&score);
        buffer.open(QIODevice::ReadOnly);
        return ParseLoaded(
            document, buffer, "The score inside the compressed file is not well-formed XML.", strError);
    }
    if (file.size() > CQMXmlDocument::kMaxFileBytes) {
        strError.Format("%s is larger than %lld MB and was not read.", strPath.GetString(),
            CQMXmlDocument::kMaxFileBytes >> 20);
        return false;
    }
    return ParseLoaded(
        document, file, "The file is not well-formed XML: it is damaged or not a MusicXML file.", strError);
}

} // namespace qm
