// TRecogRect: the rectangle of a page image from which recognition built an object, with the index
// of that image in its part's image list (-1: none).
#pragma once

#include "framework/core/rect.h"

namespace qm {

class CZAVReader;
class CZAVWriter;

struct TRecogRect
{
    TRecogRect() = default;
    TRecogRect(const CRect& rect, int nImage)
        : m_rect(rect)
        , m_nImage(nImage)
    {
    }

    // Record form: image index as int16; unless it is -1, left, right, top and bottom as int32.
    void Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;
    // A rectangle with index -1 changes nothing; this one, when it has index -1, becomes a copy of
    // the other; otherwise the union of both keeps this index.
    void Union(const TRecogRect& other);

    bool IsSet() const { return m_nImage != -1; }
    bool operator==(const TRecogRect& other) const
    {
        return m_nImage == other.m_nImage && m_rect == other.m_rect;
    }
    bool operator!=(const TRecogRect& other) const { return !(*this == other); }

    CRect m_rect { 0, 0, 0, 0 };
    int m_nImage = -1;
};

} // namespace qm
