/*
 * Keeps numbered slots that each are empty or name one page of an image file, with the page's
 * 1-bit pixels once the file is found. Set fills a slot and calls Locate, which looks for the file
 * and has LoadPage copy the pixels. Read does this for the slots of a stored list, and
 * SearchAndLocate later tries the home folder for those still not loaded. Only paths and page
 * numbers are written, so pixels are fetched again at reading. CreateBitmap turns a loaded slot
 * into a scaled bitmap, or gives a message naming the image that was not found.
 */
#include "score/model/pageimagelist.h"

#include "framework/gdi/bitmap.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// Regular files only: a FIFO or a device named like a page image would block or never end.
bool IsRegularFile(const CString& strPath)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file passes.
    return !strPath.IsEmpty() && ::stat(strPath.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}

// The name up to its first ".".
QString FileTitleOf(const QString& strPath)
{
    // "song.v2.tif" gives "song", and a name without a dot is returned whole.
    const QString name = QFileInfo(strPath).fileName();
    const int nDot = name.indexOf(QLatin1Char('.'));
    return nDot < 0 ? name : name.left(nDot);
}

bool IsImageExtension(const QString& strName)
{
    // The extension starts at the last dot, unlike the title, which ends at the first. Case is
    // ignored, so "a.b.TIFF" passes.
    const int nDot = strName.lastIndexOf(QLatin1Char('.'));
    if (nDot < 0)
        return false;
    const QString extension = strName.mid(nDot).toLower();
    return extension == ".tif" || extension == ".tiff" || extension == ".pdf" || extension == ".bmp";
}

// The page of the file as 1-bit bits. The image library's bilevel load makes every page 1 bit
// deep (grey and colour pages thresholded automatically, ink as set bits), so the page taken here
// needs no conversion of its own; its resolution comes as dots per inch.
bool LoadPage(TPageImageEntry& entry)
{
    int nKind = 0;
    TImageList* pList = ImgLoadFileBilevel(entry.strPath.GetString(), 0, &nKind);
    if (!pList)
        return false;
    // The page count is stored even if the wanted page turns out to be out of range and the load
    // fails.
    entry.nPageCount = ImgListCount(pList);
    bool bLoaded = false;
    if (entry.nPage >= 0 && entry.nPage < entry.nPageCount) {
        const TImage* pPage = ImgListGet(pList, entry.nPage);
        if (pPage && ImgGetBitCount(pPage) == 1) {
            entry.nWidth = ImgGetWidth(pPage);
            entry.nHeight = ImgGetHeight(pPage);
            entry.nStride = ImgGetStride(pPage);
            const BYTE* pBits = ImgGetBits(pPage);
            // The pixels are copied because the list that owns them is freed below. A stride of 4
            // and a height of 100 give 400 bytes.
            entry.bits.assign(pBits, pBits + std::size_t(entry.nStride) * std::size_t(entry.nHeight));
            const int nDpi = ImgGetDpiX(pPage);
            entry.fResolution = nDpi > 0 ? double(nDpi) : TPageImageEntry::DEFAULT_RESOLUTION;
            bLoaded = true;
        }
    }
    ImgListFree(pList);
    return bLoaded;
}

} // namespace

CPageImageList::CPageImageList(const CPageImageList& other)
{
    *this = other;
}

CPageImageList& CPageImageList::operator=(const CPageImageList& other)
{
    // Without this test, assigning a list to itself would clear the entries it is about to copy.
    if (this == &other)
        return *this;
    m_entries.clear();
    // Entries have a single owner, so each is duplicated, pixels included. Empty slots are copied
    // as null to keep the slot numbers.
    for (const auto& pEntry : other.m_entries)
        m_entries.push_back(pEntry ? std::make_unique<TPageImageEntry>(*pEntry) : nullptr);
    return *this;
}

// Two lists are equal if the same slots are filled with the same paths and pages. Pixels and load
// state do not count.
bool CPageImageList::operator==(const CPageImageList& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i) {
        CString strMine, strTheirs;
        int nMine = 0, nTheirs = 0;
        const bool bMine = GetImage(i, strMine, nMine);
        if (bMine != other.GetImage(i, strTheirs, nTheirs)
            || (bMine && (strMine != strTheirs || nMine != nTheirs)))
            return false;
    }
    return true;
}

bool CPageImageList::Read(CZAVReader& reader)
{
    const CString& strFile = reader.GetFileName();
    const int nSlash = strFile.ReverseFind('/');
    // The folder keeps its slash: "/a/song.x" gives "/a/". A name without a slash gives an empty
    // folder, and Locate then tries only the stored path.
    const CString strFolder = nSlash < 0 ? CString() : strFile.Left(nSlash + 1);
    const WORD nCount = reader.ReadU16();
    // A slot is at least a string length and a page number.
    if (!reader.RequireCount(nCount, 4))
        return false;
    // Slots are read into a local list, so a corrupt stream leaves the present one untouched.
    CPageImageList list;
    for (WORD i = 0; i < nCount && !reader.IsCorrupt(); ++i) {
        CString strPath;
        reader.ReadCString(strPath, ZAV_ENCODING_NATIVE);
        const int nPage = reader.ReadU16();
        // An empty path sets nothing; when a later slot is set, the gap before it is filled with
        // null. The result of Set is ignored, since a missing image does not make the document
        // unreadable.
        if (!strPath.IsEmpty() && !reader.IsCorrupt())
            list.Set(i, strPath, nPage, strFolder, strFile);
    }
    if (reader.IsCorrupt())
        return false;
    *this = std::move(list);
    return true;
}

// Mirrors Read: a two-byte count, then a path and a two-byte page for each slot. An empty slot is
// written as an empty path and page 0 so that those after it keep their numbers.
void CPageImageList::Write(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_entries.size()), 2);
    for (const auto& pEntry : m_entries) {
        writer.WriteCString(pEntry ? pEntry->strPath : CString(), ZAV_ENCODING_NATIVE);
        writer.Write(pEntry ? DWORD(pEntry->nPage) : 0, 2);
    }
}

// Null stands both for a slot out of range and for an empty one.
const TPageImageEntry* CPageImageList::GetEntry(int nSlot) const
{
    return nSlot >= 0 && nSlot < GetCount() ? m_entries[std::size_t(nSlot)].get() : nullptr;
}

// On false, strPath and nPage are left as the caller had them.
bool CPageImageList::GetImage(int nSlot, CString& strPath, int& nPage) const
{
    const TPageImageEntry* pEntry = GetEntry(nSlot);
    if (!pEntry)
        return false;
    strPath = pEntry->strPath;
    nPage = pEntry->nPage;
    return true;
}

bool CPageImageList::AllLoaded() const
{
    // Empty slots have nothing to load and do not count against the result, so an empty list gives
    // true.
    return std::all_of(
        m_entries.begin(), m_entries.end(), [](const auto& pEntry) { return !pEntry || pEntry->bLoaded; });
}

// Returns whether the page was loaded, not whether the slot was stored. Clearing a slot with an
// empty path also returns true.
bool CPageImageList::Set(
    int nSlot, const CString& strPath, int nPage, const CString& strFolder, const CString& strDocumentPath)
{
    if (nSlot < 0 || nSlot >= ZAV_MAX_COUNT)
        return false;
    // Setting slot 5 in a list of two grows it to six, with slots 2 to 4 null.
    if (nSlot >= GetCount())
        m_entries.resize(std::size_t(nSlot) + 1);
    m_entries[std::size_t(nSlot)].reset();
    if (strPath.IsEmpty())
        return true;
    auto pEntry = std::make_unique<TPageImageEntry>();
    pEntry->strPath = strPath;
    pEntry->nPage = nPage;
    const bool bFound = Locate(*pEntry, strFolder, strDocumentPath);
    // The entry is stored even if its file was not found, so that SearchAndLocate can try again
    // and GetNotFoundText can name it.
    m_entries[std::size_t(nSlot)] = std::move(pEntry);
    return bFound;
}

void CPageImageList::AddImage(const CString& strPath, int nPage)
{
    // With no folder given, only the path itself is tried.
    Set(GetCount(), strPath, nPage, CString(), CString());
}

void CPageImageList::Append(const CPageImageList& other)
{
    // All or nothing: if the joined list would pass the limit, no entry is added.
    if (GetCount() + other.GetCount() > ZAV_MAX_COUNT)
        return;
    for (const auto& pEntry : other.m_entries)
        m_entries.push_back(pEntry ? std::make_unique<TPageImageEntry>(*pEntry) : nullptr);
}

// Tries the stored path, then the same file name in strFolder, then an image there with the
// document's title. For a document "song.x", that last step accepts "song.tif".
bool CPageImageList::Locate(TPageImageEntry& entry, const CString& strFolder, const CString& strDocumentPath)
{
    // Earlier results are dropped first, so a failed search cannot leave old pixels behind.
    entry.bLoaded = false;
    entry.nPageCount = -1;
    entry.bits.clear();
    if (entry.strPath.IsEmpty())
        return false;
    CString strFound;
    if (IsRegularFile(entry.strPath)) {
        strFound = entry.strPath;
    } else if (!strFolder.IsEmpty()) {
        const QString folder = strFolder.ToQString();
        const CString strBeside
            = CString(QDir(folder).filePath(QFileInfo(entry.strPath.ToQString()).fileName()));
        if (IsRegularFile(strBeside)) {
            strFound = strBeside;
        } else if (!strDocumentPath.IsEmpty()) {
            const QString title = FileTitleOf(strDocumentPath.ToQString());
            const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
            for (const QString& name : names) {
                if (FileTitleOf(name) == title && IsImageExtension(name)) {
                    const CString strCandidate(QDir(folder).filePath(name));
                    if (IsRegularFile(strCandidate))
                        strFound = strCandidate;
                    // The first name in sorted order that fits ends the search, so "song.bmp" is
                    // taken before "song.tif".
                    break;
                }
            }
        }
    }
    if (strFound.IsEmpty())
        return false;
    // The path found replaces the stored one, so the next Write records where the file is now.
    entry.strPath = strFound;
    entry.bLoaded = LoadPage(entry);
    return entry.bLoaded;
}

// Walks the home folder once for each slot that is not loaded. Cancelling returns false but keeps
// the slots already found.
bool CPageImageList::SearchAndLocate(const std::function<bool()>& isCancelled)
{
    const QString home = QDir::homePath();
    for (int i = 0; i < GetCount(); ++i) {
        TPageImageEntry* pEntry = m_entries[std::size_t(i)].get();
        // A slot already loaded keeps its image: another file of the same title found in the home
        // folder must not take its place.
        if (!pEntry || pEntry->bLoaded)
            continue;
        // The title is compared as text, never made into a pattern: "*" or "?" in it match only
        // themselves.
        const QString prefix = FileTitleOf(pEntry->strPath.ToQString()) + QLatin1Char('.');
        // The prefix ends in a dot, so for "scan" both "scan.tif" and "scan.1.pdf" are collected,
        // but "scan2.tif" is not.
        std::vector<CString> found;
        // Folders still to visit wait in this list, so deep trees need no recursion. Cancelling is
        // checked before each folder is read.
        std::vector<QString> folders { home };
        while (!folders.empty()) {
            if (isCancelled && isCancelled())
                return false;
            const QDir folder(folders.back());
            folders.pop_back();
            // No System entries (FIFOs, sockets, devices) and no symbolic links to folders, so
            // the walk cannot block or loop.
            const QFileInfoList entries = folder.entryInfoList(
                QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& info : entries) {
                if (info.isDir()) {
                    if (!info.isSymLink())
                        folders.push_back(info.filePath());
                } else if (info.fileName().startsWith(prefix) && IsRegularFile(CString(info.filePath()))) {
                    found.push_back(CString(info.filePath()));
                }
            }
        }
        // Set destroys the entry that pEntry points to, so the page number is copied out first.
        const int nPage = pEntry->nPage;
        for (const CString& strPath : found) {
            // The first candidate that loads wins. Extensions were not checked, so files that are
            // not images drop out here by failing to load.
            if (Set(i, strPath, nPage, CString(), CString()))
                break;
        }
    }
    return AllLoaded();
}

CString CPageImageList::GetNotFoundText(int nSlot) const
{
    const TPageImageEntry* pEntry = GetEntry(nSlot);
    if (!pEntry || pEntry->bLoaded)
        return CString();
    CString strFormat;
    strFormat.LoadString(IDS_IMAGE_NOT_FOUND);
    CString text;
    // Pages are counted from 0 inside the list and from 1 in the message.
    text.Format(strFormat.GetString(), pEntry->strPath.GetString(), pEntry->nPage + 1);
    return text;
}

std::unique_ptr<CBitmap> CPageImageList::CreateBitmap(
    int nSlot, double fZoom, int nPageWidth, int nPageHeight, CString& strMessage) const
{
    strMessage.Empty();
    const TPageImageEntry* pEntry = GetEntry(nSlot);
    // An empty slot returns null with an empty message, since GetNotFoundText has nothing to
    // report for it.
    if (!pEntry || !pEntry->bLoaded || pEntry->nWidth <= 0 || pEntry->nHeight <= 0) {
        strMessage = GetNotFoundText(nSlot);
        return nullptr;
    }
    const double fScale
        = GetPageImageScale(pEntry->nWidth, pEntry->nHeight, nPageWidth, nPageHeight, pEntry->fResolution);
    // The lower limit of 1 keeps a tiny zoom from giving a bitmap without width or height.
    const int nWidth = std::max(1, int(pEntry->nWidth * fZoom * fScale / 100.0));
    const int nHeight = std::max(1, int(pEntry->nHeight * fZoom * fScale / 100.0));
    // The row copy below reads stride times height bytes, so a shorter buffer is refused here.
    if (pEntry->bits.size() < std::size_t(pEntry->nStride) * std::size_t(pEntry->nHeight))
        return nullptr;
    // The bitmap reads rows padded to four bytes.
    const std::size_t rowBytes = std::size_t((pEntry->nWidth + 31) / 32 * 4);
    std::vector<BYTE> rows;
    const BYTE* pRows = pEntry->bits.data();
    if (std::size_t(pEntry->nStride) != rowBytes) {
        // A longer source row is cut to the padded length; a shorter one leaves zeros at the end
        // of the row.
        const std::size_t copied = std::min(rowBytes, std::size_t(std::max(pEntry->nStride, 0)));
        rows.assign(rowBytes * std::size_t(pEntry->nHeight), 0);
        for (int y = 0; y < pEntry->nHeight; ++y)
            std::copy_n(pEntry->bits.data() + std::size_t(y) * std::size_t(pEntry->nStride), copied,
                rows.data() + std::size_t(y) * rowBytes);
        pRows = rows.data();
    }
    auto pBitmap = std::make_unique<CBitmap>();
    pBitmap->SetMonoBitsScaled(nWidth, nHeight, pEntry->nWidth, pEntry->nHeight, pRows, FALSE, FALSE);
    return pBitmap;
}

// Gives page units per image pixel, with 9144 units to the inch: at 300 dots per inch, 9144 / 300
// = 30.48.
double GetPageImageScale(
    int nImageWidth, int nImageHeight, int nPageWidth, int nPageHeight, double fResolution)
{
    // Guards the divisions below against a zero or negative resolution.
    if (fResolution <= 0.0)
        fResolution = TPageImageEntry::DEFAULT_RESOLUTION;
    double fScale = 9144.0 / fResolution;
    // Below 200 dots per inch the image is fitted to the page instead of keeping its own size. At
    // 100, an image of 1700 by 2200 is 17 by 22 inches; on a page of 77724 by 100584 units, 8.5 by
    // 11 inches, both ratios are 0.5 and the scale is 91.44 * 0.5 = 45.72.
    if (fResolution < 200.0 && nImageWidth > 0 && nImageHeight > 0) {
        const double fWidthRatio = nPageWidth / 9144.0 / (nImageWidth / fResolution);
        const double fHeightRatio = nPageHeight / 9144.0 / (nImageHeight / fResolution);
        // The smaller ratio keeps the whole image on the page with its proportions unchanged.
        fScale *= std::min(fWidthRatio, fHeightRatio);
    }
    return fScale;
}

} // namespace qm
