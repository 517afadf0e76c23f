/*
 * Maps ids to paths by binary search in two constant tables. GetResourcePath first asks a chain of
 * scoped overrides, innermost first, and then the table its selector names; GetImagePath and
 * GetCursorPath go straight to the tables.
 */
#include "resources/resourcepathtables.h"

#include <algorithm>

namespace qm {

const char* ResourcePathTable::Lookup(int nId) const
{
    const resdata::ResourcePathEntry* last = end();
    // Relies on ascending ids; the row found may have a greater id, hence the test that follows.
    const auto* it = std::lower_bound(
        begin(), last, nId, [](const resdata::ResourcePathEntry& entry, int id) { return entry.nId < id; });
    if (it == last || it->nId != nId)
        return nullptr;
    return it->pszPath;
}

ResourcePathTables BuildResourcePathTables()
{
    return {
        ResourcePathTable(resdata::kImagePaths, resdata::kImagePathsSize),
        ResourcePathTable(resdata::kCursorPaths, resdata::kCursorPathsSize),
    };
}

const ResourcePathTables& GetResourcePathTables()
{
    // Built at the first lookup, so a reader in another file's static initialiser never finds the
    // tables still empty.
    static const ResourcePathTables tables = BuildResourcePathTables();
    return tables;
}

const char* GetImagePath(int nImageId)
{
    return GetResourcePathTables().ImagePathTable.Lookup(nImageId);
}

const char* GetCursorPath(int nCursorId)
{
    return GetResourcePathTables().CursorPathTable.Lookup(nCursorId);
}

namespace {

// The innermost living override. It is a plain pointer without a lock, so no override may begin or
// end while another thread calls GetResourcePath.
const CScopedResourcePathOverride* g_pResourcePathOverride = nullptr;

} // namespace

// Keeps the path pointer, not a copy, so the text must outlive the object.
CScopedResourcePathOverride::CScopedResourcePathOverride(int nTable, int nId, const char* pszPath)
    : m_nTable(nTable)
    , m_nId(nId)
    , m_pszPath(pszPath)
    , m_pOuter(g_pResourcePathOverride)
{
    g_pResourcePathOverride = this;
}

CScopedResourcePathOverride::~CScopedResourcePathOverride()
{
    // Restores the outer override, which is right only when overrides end in the reverse order of
    // their creation, as local objects do.
    g_pResourcePathOverride = m_pOuter;
}

const char* GetResourcePath(int nTable, int nId)
{
    for (const CScopedResourcePathOverride* p = g_pResourcePathOverride; p; p = p->Outer()) {
        // An override with a null path looks like no match, so the search moves on.
        if (const char* pszPath = p->PathFor(nTable, nId))
            return pszPath;
    }
    switch (nTable) {
    case kImagePathTableIndex:
        return GetImagePath(nId);
    case kCursorPathTableIndex:
        return GetCursorPath(nId);
    default:
        return nullptr;
    }
}

} // namespace qm
