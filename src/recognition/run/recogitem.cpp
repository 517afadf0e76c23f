/*
 * Turns one page of an image file into the images recognition needs, and keeps such entries in an
 * owning list with a cursor. LoadImages reads the file into m_gearFile, hands the page to
 * m_gearBits or m_gearNets, derives the other from it and fills m_pix last. The list deletes the
 * entries it still holds and keeps its iterators valid across removals, so walking and removing
 * can be mixed.
 */
#include "recognition/run/recogitem.h"

#include "framework/io/paths.h"
#include "imaging/imagebudget.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "recognition/run/pagepreparation.h"

namespace qm {

namespace {

bool HoldsImage(const CGear& gear)
{
    return gear.m_pPage && ImgGetHeader(gear.m_pPage) && ImgGetBits(gear.m_pPage);
}

} // namespace

// The page number tests the parameter because m_nPage is initialised before m_pGroup.
CRecogItem::CRecogItem(const CString& strFile, int nPage, CRecogList* pGroup)
    : m_strFile(strFile)
    , m_nPage(pGroup ? 0 : nPage)
    , m_pGroup(pGroup)
{
}

CRecogItem::~CRecogItem()
{
    FreeImages();
}

bool CRecogItem::HasImages() const
{
    return HoldsImage(m_gearBits) && HoldsImage(m_gearNets) && m_pix.IsValid();
}

void CRecogItem::FreeImages()
{
    m_gearBits.FreeImages();
    m_gearNets.FreeImages();
}

bool CRecogItem::LoadImages(bool bExtraSteps)
{
    // RetryRotated relies on this: it turns the held images, and the PreparePage call that follows
    // must not reload the unturned page.
    if (HoldsImage(m_gearBits) && HoldsImage(m_gearNets))
        return true;
    m_gearFile.FreeImages();
    m_gearBits.FreeImages();
    m_gearNets.FreeImages();
    m_pix.Free();
    if (IsGroup())
        return false;
    m_gearFile.LoadPage(m_strFile.GetString(), m_nPage, 0, ImgMemoryBudgetBytes());
    if (!HoldsImage(m_gearFile))
        return false;
    if (!bExtraSteps)
        return true;
    const int bits = ImgGetBitCount(m_gearFile.m_pPage);
    if (bits == 1) {
        m_gearBits.m_pPage = m_gearFile.m_pPage;
        // The page has changed holder; clearing the old pointer keeps m_gearFile from freeing it
        // too.
        m_gearFile.m_pPage = nullptr;
        if (!PreparePageImage(m_gearBits.m_pPage, &m_preparation))
            return false;
        m_gearNets.SetImage(m_gearBits.m_pPage);
    } else if (bits >= 8) {
        m_gearNets.m_pPage = m_gearFile.m_pPage;
        m_gearFile.m_pPage = nullptr;
        // Colour pages turn grey first; the grey page is thresholded at Otsu's level plus 20.
        if (ImgGetBitCount(m_gearNets.m_pPage) > 8 && GearToGray(&m_gearNets.m_pPage) != 0)
            return false;
        m_gearBits.SetImage(m_gearNets.m_pPage);
        const int threshold = ImgAutoThreshold(m_gearNets.m_pPage);
        if (!HoldsImage(m_gearBits) || threshold < 0 || ConvertImageType(&m_gearBits.m_pPage, threshold) != 0)
            return false;
        if (!PreparePageImage(m_gearBits.m_pPage, &m_preparation))
            return false;
        // The nets then read the prepared page, as the staff analysis does.
        if (m_preparation.bChanged) {
            // The nets holder now gets a 1-bit page, which the depth check below turns grey.
            m_gearNets.FreeImages();
            m_gearNets.SetImage(m_gearBits.m_pPage);
        }
    }
    // The nets read 8-bit grey pages only.
    if (HoldsImage(m_gearNets) && ImgGetBitCount(m_gearNets.m_pPage) != 8
        && GearToGray(&m_gearNets.m_pPage) != 0)
        m_gearNets.FreeImages();
    // A 4-bit page, for example, fits neither branch above and ends here with both holders empty.
    if (!HoldsImage(m_gearBits) || !HoldsImage(m_gearNets))
        return false;
    // The text recogniser reads the page from the file itself, a TIFF page by its index, any other
    // file whole; a page that preparation changed is read as prepared.
    if (m_preparation.bChanged) {
        m_pix.Reset(InkPixFromPage(m_gearBits.m_pPage));
        return HasImages();
    }
    CString ext = GetPathExtension(m_strFile.GetString());
    ext.MakeLower();
    // m_nPage counts from 1, so page 3 is read as index 2.
    if (ext == ".tif" || ext == ".tiff")
        m_pix.LoadFromFile(m_strFile, m_nPage - 1);
    else
        m_pix.LoadFromFile(m_strFile);
    return HasImages();
}

CRecogList::~CRecogList()
{
    RemoveAll();
}

void CRecogList::AddTail(CRecogItem* pItem)
{
    // A cursor at the end stays there, so a new entry is reached only once the cursor is set back
    // to the head.
    m_items.push_back(pItem);
}

CRecogItem* CRecogList::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_items.size()))
        return nullptr;
    return *std::next(m_items.begin(), nIndex);
}

std::unique_ptr<CRecogItem> CRecogList::RemoveAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= int(m_items.size()))
        return nullptr;
    auto it = std::next(m_items.begin(), nIndex);
    std::unique_ptr<CRecogItem> pItem(*it);
    // With A, B, C and the cursor on B, removing index 1 moves it to C; erasing first would leave
    // it dangling.
    if (m_posNext == it)
        ++m_posNext;
    if (m_posCur == it)
        m_posCur = m_items.end();
    m_items.erase(it);
    return pItem;
}

void CRecogList::RemoveAll()
{
    for (CRecogItem* pItem : m_items)
        delete pItem;
    m_items.clear();
    m_posNext = m_posCur = m_items.end();
}

CRecogItem* CRecogList::GetFirstItem()
{
    m_posNext = m_items.begin();
    return GetNextItem();
}

CRecogItem* CRecogList::GetNextItem()
{
    if (m_posNext == m_items.end())
        return nullptr;
    // Stepping on before returning lets the caller remove the returned entry and keep walking.
    m_posCur = m_posNext++;
    return *m_posCur;
}

// For A, B, null, C this returns 2 and leaves the cursor on the null, so GetNextItem gives null
// next and then C.
int CRecogList::CountLeadingItems()
{
    int n = 0;
    m_posNext = m_items.begin();
    while (m_posNext != m_items.end() && *m_posNext) {
        ++n;
        ++m_posNext;
    }
    return n;
}

bool CRecogList::ResetIteration()
{
    m_posNext = m_posCur = m_items.begin();
    return true;
}

} // namespace qm
