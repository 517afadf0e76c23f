// CPropertyMap: one property map of a properties owner: its items by id, the pages and groups the
// settings dialog shows them in, and whether every change is written to the profile at once.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <map>
#include <memory>

namespace qm {

class CPropertyItem;
class CPropertyMap;
class CZAVReader;
class CZAVWriter;
struct TPropertyPage;

struct TPropertyGroup
{
    TPropertyPage* pPage = nullptr;
    CString strTitle; // for groups registered with a text
    UINT nTitleId = 0;
    CRect rect;
    // The items registered while the group was current (owned by the map).
    std::map<DWORD, CPropertyItem*> items;
};

struct TPropertyPage
{
    CPropertyMap* pMap = nullptr;
    // A string id: the page's title and the key of its widget in the settings dialog.
    UINT nTitleId = 0;
    // By group number; one counter numbers the groups of the whole map.
    std::map<int, std::unique_ptr<TPropertyGroup>> groups;
};

class CPropertyMap
{
public:
    explicit CPropertyMap(bool bPersistent);
    ~CPropertyMap();
    CPropertyMap(const CPropertyMap&) = delete;
    CPropertyMap& operator=(const CPropertyMap&) = delete;

    bool IsPersistent() const { return m_bPersistent; }
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(const CString& strTitle) { m_strTitle = strTitle; }

    // Appends a page under the next page index.
    TPropertyPage* AddPage(UINT nTitleId);
    int GetPageCount() const { return int(m_pages.size()); }
    const std::map<int, std::unique_ptr<TPropertyPage>>& GetPages() const { return m_pages; }

    // Takes the item into the map. An id the map already holds, and id 0 (the stream's end mark),
    // are refused: the item is deleted and the answer is null.
    CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> pItem);
    CPropertyItem* Lookup(DWORD nId) const;
    // In ascending id order.
    const std::map<DWORD, std::unique_ptr<CPropertyItem>>& GetItems() const { return m_items; }

    // Persistent maps: every item writes itself to the profile; other maps do nothing.
    void SaveAll();
    // Every working copy from its default.
    void ResetAllToDefaults();
    // Every item from the profile, into the working copies or into the values.
    void LoadAllFromProfile(bool bIntoWorkingCopies);
    // false: values into working copies; true: working copies into values.
    void SyncAll(bool bToValues);
    // Forgets the page controls a dialog run bound to the items.
    void ReleaseBoundWindows();

    // Reads the map's part of a stream: entries of a 4-byte id and the item's form, up to a 4-byte
    // 0. An entry whose id the map does not hold, or whose type byte is not the item's type, is
    // skipped by its type byte: a known form is read and dropped, an 'a' is just its byte, and any
    // other byte means the entry has no form (a command). False when the stream ends before the
    // end mark; the reader is then marked corrupt.
    bool ReadFromStream(CZAVReader& reader);
    // Every item in ascending id order as its id and its form, then the end mark.
    void WriteToStream(CZAVWriter& writer) const;

private:
    bool m_bPersistent;
    CString m_strTitle;
    std::map<int, std::unique_ptr<TPropertyPage>> m_pages;
    std::map<DWORD, std::unique_ptr<CPropertyItem>> m_items;
};

} // namespace qm
