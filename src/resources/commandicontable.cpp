/*
 * Finds image ids by binary search in constant tables, so the rows of each table must stand in
 * ascending order of nKey. Rows of the command icon table that share a key are the sets of that
 * key, and a set index picks one of them. The column or image index is checked before an ids array
 * is read, and 0 is the answer when nothing matches.
 */
#include "resources/commandicontable.h"

#include "resources/resourcetabledata.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

std::pair<const resdata::IconSetEntry*, const resdata::IconSetEntry*> CommandIconSetsOfKey(
    const resdata::IconSetEntry* pTable, std::size_t nCount, int nKey)
{
    // equal_range compares row with key and key with row, so it needs both overloads.
    struct Less
    {
        bool operator()(const resdata::IconSetEntry& entry, int key) const { return entry.nKey < key; }
        bool operator()(int key, const resdata::IconSetEntry& entry) const { return key < entry.nKey; }
    };
    return std::equal_range(pTable, pTable + nCount, nKey, Less());
}

UINT CommandIconSliderImageId(
    const resdata::SliderImageEntry* pTable, std::size_t nCount, UINT nSliderKey, int nIndex)
{
    if (nIndex < 0 || nIndex >= kSliderImageCount)
        return 0;
    const resdata::SliderImageEntry* last = pTable + nCount;
    const auto* it = std::lower_bound(pTable, last, nSliderKey,
        [](const resdata::SliderImageEntry& entry, UINT key) { return entry.nKey < key; });
    // lower_bound stops at the first row whose key is not smaller, which may belong to a greater
    // key or be the end.
    if (it == last || it->nKey != nSliderKey)
        return 0;
    return it->ids[nIndex];
}

} // namespace

UINT GetCommandImageId(int nKey, int nColumn, int nSetIndex, bool bSquare)
{
    if (nColumn < 0 || nColumn >= kIconColumnCount)
        return 0;
    if (bSquare) {
        const auto square
            = CommandIconSetsOfKey(resdata::SquareIconTable, resdata::SquareIconTableSize, nKey);
        // A key without a square row falls through to its ordinary sets.
        if (square.first != square.second)
            return square.first->ids[nColumn];
    }
    const auto sets = CommandIconSetsOfKey(resdata::CommandIconTable, resdata::CommandIconTableSize, nKey);
    const auto nSets = sets.second - sets.first;
    if (nSets == 0)
        return 0;
    // With two sets, index 5 gives row 1 and index -1 gives row 0. The clamp needs nSets to be at
    // least 1, hence the return above.
    const auto k = std::clamp<std::ptrdiff_t>(nSetIndex, 0, nSets - 1);
    return sets.first[k].ids[nColumn];
}

UINT GetLightThemeSliderImageId(UINT nSliderKey, int nIndex)
{
    return CommandIconSliderImageId(
        resdata::light::SliderImageTable, resdata::light::SliderImageTableSize, nSliderKey, nIndex);
}

UINT GetDarkThemeSliderImageId(UINT nSliderKey, int nIndex)
{
    return CommandIconSliderImageId(
        resdata::dark::SliderImageTable, resdata::dark::SliderImageTableSize, nSliderKey, nIndex);
}

} // namespace qm
