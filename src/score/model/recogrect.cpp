/*
 * Loads, stores and merges image rectangles, where image index -1 means that no coordinates follow
 * or count.
 */
#include "score/model/recogrect.h"

#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

#include <cstdint>

namespace qm {

void TRecogRect::Read(CZAVReader& reader)
{
    std::int16_t nImage = -1;
    reader.Read(nImage, 2);
    m_nImage = nImage;
    m_rect = CRect(0, 0, 0, 0);
    // Write stores nothing after an index of -1, so reading on would eat the bytes of the next
    // field.
    if (m_nImage == -1)
        return;
    std::int32_t nLeft = 0;
    std::int32_t nRight = 0;
    std::int32_t nTop = 0;
    std::int32_t nBottom = 0;
    reader.Read(nLeft, 4);
    reader.Read(nRight, 4);
    reader.Read(nTop, 4);
    reader.Read(nBottom, 4);
    // The record holds right before top, while the constructor takes top before right.
    m_rect = CRect(nLeft, nTop, nRight, nBottom);
}

void TRecogRect::Write(CZAVWriter& writer) const
{
    CZAVFieldRun run(writer, STORED_BYTES);
    Write(run);
}

void TRecogRect::Union(const TRecogRect& other)
{
    if (other.m_nImage == -1)
        return;
    if (m_nImage == -1) {
        *this = other;
        return;
    }
    CRect united;
    united.UnionRect(&m_rect, &other.m_rect);
    m_rect = united;
}

} // namespace qm
