/*
 * Ranks score objects by the kind their tag names and sorts lists by that rank. The table here is
 * handed out through GetChunkTagOrderTable, while GetTagOrder and SortByTagOrder ask the
 * CScoreObjectRegistry instance for a rank and do not search the table themselves.
 */
#include "score/model/chunktagorder.h"

#include "framework/io/zavformat.h"
#include "score/model/scoreobjectregistry.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace qm {

namespace {

// The second number is a rank, not an index. "stem" and "tstm" share 7 and "note" and "tnot" share
// 9, so the members of each pair can stay interleaved after a stable sort. Ranks 38 to 41 are not
// used, which is why 77 entries run up to 78.
const TChunkTagOrder ChunkTagOrder[] = {
    { MakeZAVTag("scor"), 0 },
    { MakeZAVTag("part"), 1 },
    { MakeZAVTag("staf"), 2 },
    { MakeZAVTag("syst"), 3 },
    { MakeZAVTag("brln"), 4 },
    { MakeZAVTag("meas"), 5 },
    { MakeZAVTag("vert"), 6 },
    { MakeZAVTag("stem"), 7 },
    { MakeZAVTag("tstm"), 7 },
    { MakeZAVTag("rest"), 8 },
    { MakeZAVTag("note"), 9 },
    { MakeZAVTag("tnot"), 9 },
    { MakeZAVTag("clef"), 10 },
    { MakeZAVTag("bea~"), 11 },
    { MakeZAVTag("bea-"), 12 },
    { MakeZAVTag("temp"), 13 },
    { MakeZAVTag("dyns"), 14 },
    { MakeZAVTag("pedl"), 15 },
    { MakeZAVTag("brth"), 16 },
    { MakeZAVTag("fing"), 17 },
    { MakeZAVTag("slu~"), 18 },
    { MakeZAVTag("slu-"), 19 },
    { MakeZAVTag("slu["), 20 },
    { MakeZAVTag("slu]"), 21 },
    { MakeZAVTag("tie~"), 22 },
    { MakeZAVTag("tie-"), 23 },
    { MakeZAVTag("gli~"), 24 },
    { MakeZAVTag("gli-"), 25 },
    { MakeZAVTag("dyn~"), 26 },
    { MakeZAVTag("dyn-"), 27 },
    { MakeZAVTag("dyn["), 28 },
    { MakeZAVTag("dyn]"), 29 },
    { MakeZAVTag("cre~"), 30 },
    { MakeZAVTag("cre-"), 31 },
    { MakeZAVTag("cre["), 32 },
    { MakeZAVTag("cre]"), 33 },
    { MakeZAVTag("acc~"), 34 },
    { MakeZAVTag("acc-"), 35 },
    { MakeZAVTag("acc["), 36 },
    { MakeZAVTag("acc]"), 37 },
    { MakeZAVTag("al8~"), 42 },
    { MakeZAVTag("al8-"), 43 },
    { MakeZAVTag("al8["), 44 },
    { MakeZAVTag("al8]"), 45 },
    { MakeZAVTag("tri~"), 46 },
    { MakeZAVTag("tri-"), 47 },
    { MakeZAVTag("tri["), 48 },
    { MakeZAVTag("tri]"), 49 },
    { MakeZAVTag("tup~"), 50 },
    { MakeZAVTag("tup-"), 51 },
    { MakeZAVTag("tup["), 52 },
    { MakeZAVTag("tup]"), 53 },
    { MakeZAVTag("ped~"), 54 },
    { MakeZAVTag("ped-"), 55 },
    { MakeZAVTag("ped^"), 56 },
    { MakeZAVTag("oss~"), 57 },
    { MakeZAVTag("oss-"), 58 },
    { MakeZAVTag("oss["), 59 },
    { MakeZAVTag("oss]"), 60 },
    { MakeZAVTag("guch"), 61 },
    { MakeZAVTag("tmsg"), 62 },
    { MakeZAVTag("kysg"), 63 },
    { MakeZAVTag("repe"), 64 },
    { MakeZAVTag("arpg"), 65 },
    { MakeZAVTag("text"), 66 },
    { MakeZAVTag("chpr"), 67 },
    { MakeZAVTag("kepr"), 68 },
    { MakeZAVTag("ctrl"), 69 },
    { MakeZAVTag("bend"), 70 },
    { MakeZAVTag("meta"), 71 },
    { MakeZAVTag("sysx"), 72 },
    { MakeZAVTag("expr"), 73 },
    { MakeZAVTag("tre-"), 74 },
    { MakeZAVTag("tre~"), 75 },
    { MakeZAVTag("pchg"), 76 },
    { MakeZAVTag("pdv~"), 77 },
    { MakeZAVTag("lpv~"), 78 },
};

} // namespace

const TChunkTagOrder* GetChunkTagOrderTable(int* pnCount)
{
    // The count is optional. The returned pointer refers to static storage, so the caller must not
    // free it.
    if (pnCount)
        *pnCount = int(std::size(ChunkTagOrder));
    return ChunkTagOrder;
}

int GetTagOrder(DWORD tag)
{
    return CScoreObjectRegistry::Instance().GetOrder(tag);
}

void SortByTagOrder(CScoreObjectList& objects)
{
    const CScoreObjectRegistry& registry = CScoreObjectRegistry::Instance();
    // One lookup per object, not per comparison; null entries sort last.
    std::vector<std::pair<int, CScoreObject*>> keyed;
    keyed.reserve(objects.size());
    for (CScoreObject* pObject : objects)
        keyed.emplace_back(pObject ? registry.GetOrder(pObject->GetTag()) : INT_MAX, pObject);
    // Only the rank is compared. Comparing whole pairs would order equal ranks by address and lose
    // the order in which the objects were read. With the table's ranks, note (9), null, stem (7),
    // rest (8) becomes stem, rest, note, null.
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // keyed holds exactly one pair per slot of objects, so writing back by index only permutes the
    // pointers and leaves the list's length alone.
    for (std::size_t i = 0; i < keyed.size(); ++i)
        objects[i] = keyed[i].second;
}

} // namespace qm
