// The tables that turn image and cursor ids into the paths of compiled-in resource files.
#pragma once

#include "resources/resourcetabledata.h"

#include <cstddef>

namespace qm {

// One table: resource ids in ascending order, each with the path of its file (a Qt resource path,
// plain ASCII, of static storage duration). The content is constant data, complete before any
// code runs; a lookup never changes the table, so any thread may read it.
class ResourcePathTable
{
public:
    constexpr ResourcePathTable(const resdata::ResourcePathEntry* pEntries, std::size_t nCount)
        : m_pEntries(pEntries)
        , m_nCount(nCount)
    {
    }

    // The path of an id, or null for an id that the table lacks.
    const char* Lookup(int nId) const;
    const char* operator[](int nId) const { return Lookup(nId); }
    bool Contains(int nId) const { return Lookup(nId) != nullptr; }

    std::size_t GetCount() const { return m_nCount; }
    const resdata::ResourcePathEntry* begin() const { return m_pEntries; }
    const resdata::ResourcePathEntry* end() const { return m_pEntries + m_nCount; }

private:
    const resdata::ResourcePathEntry* m_pEntries;
    std::size_t m_nCount;
};

// The two tables: images (toolbar, palette, console, status-bar, task-window, window-button and
// other interface images, SVG or PNG) and cursors (Windows cursor files). Separate key spaces.
struct ResourcePathTables
{
    ResourcePathTable ImagePathTable;
    ResourcePathTable CursorPathTable;
};

// Both tables filled from the generated path lists.
ResourcePathTables BuildResourcePathTables();
// The one object built from them, at the first lookup.
const ResourcePathTables& GetResourcePathTables();

// Table selectors of the bitmap loader.
constexpr int kImagePathTableIndex = 0;
constexpr int kCursorPathTableIndex = 1;

// The path of an image or cursor id, or null for an id that the table lacks.
const char* GetImagePath(int nImageId);
const char* GetCursorPath(int nCursorId);
// The path of an id in the table that the selector names; null for another selector.
const char* GetResourcePath(int nTable, int nId);

// While it lives, GetResourcePath answers this path for one id of one table: tests reach the
// loaders with an id whose path names no picture, which the compiled-in tables never hold.
class CScopedResourcePathOverride
{
public:
    CScopedResourcePathOverride(int nTable, int nId, const char* pszPath);
    ~CScopedResourcePathOverride();
    CScopedResourcePathOverride(const CScopedResourcePathOverride&) = delete;
    CScopedResourcePathOverride& operator=(const CScopedResourcePathOverride&) = delete;

    const char* PathFor(int nTable, int nId) const
    {
        return nTable == m_nTable && nId == m_nId ? m_pszPath : nullptr;
    }
    const CScopedResourcePathOverride* Outer() const { return m_pOuter; }

private:
    int m_nTable;
    int m_nId;
    const char* m_pszPath;
    const CScopedResourcePathOverride* m_pOuter;
};

} // namespace qm
