#include "resources/resourcepathtables.h"

#include <algorithm>

namespace qm {

const char* ResourcePathTable::Lookup(int nId) const
{
    const resdata::ResourcePathEntry* last = end();
    const auto* it = std::lower_bound(
        begin(), last, nId, [](const resdata::ResourcePathEntry& entry, int id) { return entry.nId < id; });
    if (it == last || it->nId != nId)
        return nullptr;
    return it->pszPath;
}

const ResourcePathTables& GetResourcePathTables()
{
    static const ResourcePathTables tables {
        ResourcePathTable(resdata::kImagePaths, resdata::kImagePathsSize),
        ResourcePathTable(resdata::kCursorPaths, resdata::kCursorPathsSize),
    };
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

const char* GetResourcePath(int nTable, int nId)
{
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
