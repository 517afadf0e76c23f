// CPageImageList: the page images a part was recognised from. Slot i belongs to laid-out page i;
// each set slot names an image file and a page in it and, once the file is found, holds the page
// as 1-bit bits. A file that is not where the score says is looked for in the score file's folder
// (by name, then by the score file's title with an image extension), and on request in the home
// folder. Its record block is a count and per slot the path and the page number.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CBitmap;
class CZAVReader;
class CZAVWriter;

struct TPageImageEntry
{
    static constexpr double DEFAULT_RESOLUTION = 300.0;

    CString strPath;
    int nPage = 0;
    // -1 until the file has been opened.
    int nPageCount = -1;
    double fResolution = DEFAULT_RESOLUTION;
    // The page as a 1-bit image: rows of nStride bytes, bottom row first.
    std::vector<BYTE> bits;
    int nStride = 0;
    int nWidth = 0;
    int nHeight = 0;
    bool bLoaded = false;
};

class CPageImageList
{
public:
    static constexpr UINT IDS_IMAGE_NOT_FOUND = 46035;

    CPageImageList() = default;
    CPageImageList(const CPageImageList& other);
    CPageImageList& operator=(const CPageImageList& other);
    // Equal when the stored slots are (paths and pages; whether they were found does not count).
    bool operator==(const CPageImageList& other) const;
    bool operator!=(const CPageImageList& other) const { return !(*this == other); }

    // The block: slots with a path are set (and looked for from the reader's file's folder).
    // False, with the reader marked corrupt, for a damaged block.
    bool Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;

    int GetCount() const { return int(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Null for an empty slot or one out of range.
    const TPageImageEntry* GetEntry(int nSlot) const;
    // The path and page (from 0) of a set slot; false otherwise.
    bool GetImage(int nSlot, CString& strPath, int& nPage) const;
    // Every set slot is loaded.
    bool AllLoaded() const;

    // Grows the list up to the slot and replaces its entry; an empty path leaves the slot empty
    // (true). Otherwise answers whether the image was found and loaded.
    bool Set(int nSlot, const CString& strPath, int nPage, const CString& strFolder,
        const CString& strDocumentPath);
    // Appends a slot (looked for where the path says).
    void AddImage(const CString& strPath, int nPage);
    // Appends the other list's slots.
    void Append(const CPageImageList& other);
    void Clear() { m_entries.clear(); }

    // Looks for the entry's file: its path; the folder with the path's file name; a file of the
    // folder whose title is the document's and whose extension is an image one (".tif", ".tiff",
    // ".pdf", ".bmp", any letter case). Loads the page as 1 bit. Only regular files are opened.
    static bool Locate(TPageImageEntry& entry, const CString& strFolder, const CString& strDocumentPath);
    // For every set slot not loaded: the regular files below the home folder named like the slot's
    // file title followed by "." are tried in turn. False at once when cancelled (asked in every
    // folder); otherwise whether every set slot is loaded.
    bool SearchAndLocate(const std::function<bool()>& isCancelled);
    // The text a slot that is not loaded shows instead of its image; empty for a loaded slot.
    CString GetNotFoundText(int nSlot) const;
    // The slot's page as a screen bitmap at the zoom (device pixels per 100 page units) on a page
    // of the size (page units): ink black on white. Null, with the not-found text, for a slot
    // that is not loaded.
    std::unique_ptr<CBitmap> CreateBitmap(
        int nSlot, double fZoom, int nPageWidth, int nPageHeight, CString& strMessage) const;

private:
    std::vector<std::unique_ptr<TPageImageEntry>> m_entries;
};

// One page image, or one score page with the image associated with it.
struct CImgItem
{
    CString m_strPath; // empty: no image
    int m_nImagePage = 0; // from 1
    int m_nPageCount = 0; // 0: no image
    int m_nPart = 0; // from 0
    int m_nPage = 0; // from 0
};

// A list of items that owns them.
class CImgList
{
public:
    int GetCount() const { return int(m_items.size()); }
    CImgItem* GetAt(int nIndex) const
    {
        return nIndex >= 0 && nIndex < GetCount() ? m_items[std::size_t(nIndex)].get() : nullptr;
    }
    CImgItem* AddTail(std::unique_ptr<CImgItem> pItem)
    {
        m_items.push_back(std::move(pItem));
        return m_items.back().get();
    }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CImgItem>> m_items;
};

// A view's screen bitmaps of page images: one list per part, one slot per image slot of the part
// (owned; null until made).
using CPageImageCaches = std::vector<std::vector<CBitmap*>>;

// The page units one pixel of a page image spans: 9144 / dpi, and below 200 dpi also scaled so that
// the image fills the page.
double GetPageImageScale(
    int nImageWidth, int nImageHeight, int nPageWidth, int nPageHeight, double fResolution);

} // namespace qm
