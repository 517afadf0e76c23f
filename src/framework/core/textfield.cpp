/*
 * Stores text in fixed-size fields by zeroing the field first, then copying what fits ahead of a
 * final zero byte.
 */
#include "framework/core/textfield.h"

#include <cstring>

namespace qm {

std::size_t Utf8CutLength(const char* lpszText, std::size_t nLength, std::size_t nMaxBytes)
{
    if (nLength <= nMaxBytes)
        return nLength;
    std::size_t nCut = nMaxBytes;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its lead byte:
    // "aé" (3 bytes) cut to 2 gives 1.
    while (nCut > 0 && (static_cast<unsigned char>(lpszText[nCut]) & 0xC0) == 0x80)
        --nCut;
    return nCut;
}

void CopyToTextField(char* pField, std::size_t nSize, const char* lpszText)
{
    if (!pField || nSize == 0)
        return;
    std::memset(pField, 0, nSize);
    if (!lpszText)
        return;
    const std::size_t nLength = Utf8CutLength(lpszText, strnlen(lpszText, nSize), nSize - 1);
    std::memcpy(pField, lpszText, nLength);
}

} // namespace qm
