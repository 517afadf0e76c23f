// The page list of a recognition run: page entries (a page of an image file, with its images once
// loaded) and group entries (a named list of pages that starts a new part of the score).
#pragma once

#include "framework/core/afxstr.h"
#include "imaging/gear.h"
#include "recognition/ocr/qmpix.h"
#include "recognition/run/pagepreparation.h"

#include <list>
#include <memory>

namespace qm {

class CRecogList;

class CRecogItem
{
public:
    // A page entry (page from 1) or, with a group list (owned), a group entry named strFile.
    CRecogItem(const CString& strFile, int nPage, CRecogList* pGroup = nullptr);
    ~CRecogItem();
    CRecogItem(const CRecogItem&) = delete;
    CRecogItem& operator=(const CRecogItem&) = delete;

    bool IsGroup() const { return m_pGroup != nullptr; }
    // Loads page m_nPage of the file: with bExtraSteps the 1-bit image the analysis reads (the page
    // prepared: cleaned, levelled, at its working resolution), the 8-bit grey image the nets read
    // and the text recogniser's image; without, the page only
    // into the file holder. True at once when the 1-bit and nets images are held already.
    bool LoadImages(bool bExtraSteps);
    // Whether the three images of a page are held.
    bool HasImages() const;
    // Frees the 1-bit and the nets image.
    void FreeImages();

    CString m_strFile;
    CGear m_gearFile;
    CGear m_gearBits;
    CGear m_gearNets;
    QMPix m_pix;
    TPagePreparation m_preparation; // what preparing the loaded page did
    int m_nPage;
    std::unique_ptr<CRecogList> m_pGroup;
};

class CRecogList
{
public:
    CRecogList() = default;
    ~CRecogList();
    CRecogList(const CRecogList&) = delete;
    CRecogList& operator=(const CRecogList&) = delete;

    // Takes the entry (null entries are kept: they end a leading stretch).
    void AddTail(CRecogItem* pItem);
    int GetCount() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    CRecogItem* GetAt(int nIndex) const;
    // Removes the entry at the index and hands it back.
    std::unique_ptr<CRecogItem> RemoveAt(int nIndex);
    void RemoveAll();

    // The cursor to the head; the first entry or null.
    CRecogItem* GetFirstItem();
    // The entry at the cursor, which advances; null at the end.
    CRecogItem* GetNextItem();
    // The entries from the head up to the first null entry; the cursor goes to the end of them.
    int CountLeadingItems();
    bool ResetIteration();

    double m_dMaxWidth = 0.0;
    double m_dMaxHeight = 0.0;

private:
    using Items = std::list<CRecogItem*>;
    Items m_items;
    Items::iterator m_posNext = m_items.end();
    Items::iterator m_posCur = m_items.end();
};

} // namespace qm
