// CArcChunkData: the common data of the spanners drawn as one cubic curve (slur, tie): four points,
// each an (x, y) pair stored after the spanner fields. Point 0 y and point 3 y are the start and end
// heights, points 1 and 2 the control points relative to them, point 3 x the total length.
// CArcChunk is the common segment base. The editing hooks record COpArcChangePoint when the
// transaction records and set the points directly otherwise.
#pragma once

#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"

#include <array>

namespace qm {

struct TArcPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const TArcPoint& other) const { return x == other.x && y == other.y; }
};

class CArcChunkData : public CLongChunkData
{
public:
    static constexpr int POINT_COUNT = 4;
    // Staff reference bits of a height; a height without them lies on the own staff.
    static constexpr int HEIGHT_STAFF_MASK = 0x2F000000;
    static constexpr int HEIGHT_OWN_STAFF = 0x08000000;

    // Points 1 and 2 at (1200, -256).
    CArcChunkData(DWORD tag, DWORD id);

    // The spanner fields, then the four points, each x then y.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;

    const TArcPoint& GetPoint(int nIndex) const;
    void SetPointDirect(int nIndex, const TArcPoint& point);
    // The curve bulges below the line through its ends.
    bool IsBelow() const { return m_points[1].y < 0; }
    int GetStartHeight() const { return m_points[0].y; }
    int GetEndHeight() const { return m_points[3].y; }

    // One point, recorded when the transaction records.
    void ChangePoint(CEditTransaction* pTransaction, int nIndex, const TArcPoint& point);
    // Points 1 and 2 keep x; their y becomes +|y| (up) or -|y|.
    void SetBulge(CEditTransaction* pTransaction, bool bUp);
    // The control heights follow the slope between the two ends (three quarters of the rise on the
    // side that climbs, 375 on the other, at least 512 when the ends lie within 512).
    void AdjustControlHeights(CEditTransaction* pTransaction);
    // The start (bStart) or end height; x is kept.
    void ChangeEndHeight(CEditTransaction* pTransaction, bool bStart, int nHeight);
    // The arc's part of a deletion: every point is recorded as it stands (so that undo restores
    // it), or stored again directly.
    void RecordPointsForDelete(CEditTransaction* pTransaction);

private:
    std::array<TArcPoint, POINT_COUNT> m_points {};
};

class CArcChunk : public CLongChunk
{
public:
    using CLongChunk::CLongChunk;
};

} // namespace qm
