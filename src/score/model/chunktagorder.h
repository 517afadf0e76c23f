// The fixed order of kinds into which a list of score objects recreated from a record stream is put
// before linking: the structure objects first, then vertical events, stems, rests and notes, then
// symbols and spanners.
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/scoreobject.h"

namespace qm {

struct TChunkTagOrder
{
    DWORD tag;
    int nOrder;
};

// The 77 entries of the tag-order table, in table order.
const TChunkTagOrder* GetChunkTagOrderTable(int* pnCount);

// The order of a tag; a tag the table does not list gets 77 (the number of entries).
int GetTagOrder(DWORD tag);

// Reorders the list by the order of each object's tag, ascending and stable: objects of equal
// order keep the order in which they were read.
void SortByTagOrder(CScoreObjectList& objects);

} // namespace qm
