// TRecogRect: the rectangle of a page image from which recognition built an object, with the index
// of that image in its part's image list (-1: none).
#pragma once

#include "framework/core/rect.h"
#include "framework/io/zavwriter.h"

#include <cstdint>

namespace qm {

class CZAVReader;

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
    // The same inside a run of a record's fields, which it takes at most STORED_BYTES of.
    [[gnu::always_inline]] void Write(CZAVFieldRun& run) const
    {
        // The index is stored in 16 bits; one that does not fit is stored as "no rectangle".
        if (m_nImage < INT16_MIN || m_nImage > INT16_MAX || m_nImage == -1) {
            run.Write(DWORD(-1), 2);
            return;
        }
        run.Write(DWORD(m_nImage), 2);
        run.Write(DWORD(m_rect.left), 4);
        run.Write(DWORD(m_rect.right), 4);
        run.Write(DWORD(m_rect.top), 4);
        run.Write(DWORD(m_rect.bottom), 4);
    }
    static constexpr int STORED_BYTES = 18;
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
