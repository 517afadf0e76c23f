/*
 * Keeps the four points of a cubic arc, moves them to and from the score stream and reshapes the
 * curve. Edits go through ChangePoint, which hands the new point to a recording transaction or
 * else stores it at once with SetPointDirect; the bulge, slope, end height and deletion methods
 * build on it. Reading and writing must keep the same order, base fields first and then x before y
 * for each point.
 */
#include "score/symbols/arcchunk.h"

#include "editing/edittransaction.h"
#include "editing/spannervalueoperations.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qm {

CArcChunkData::CArcChunkData(DWORD tag, DWORD id)
    : CLongChunkData(tag, id)
{
    // Points 0 and 3 stay at (0, 0). The negative control heights make IsBelow true for a new arc.
    m_points[1] = { 1200, -256 };
    m_points[2] = { 1200, -256 };
}

void CArcChunkData::Read(CZAVReader& reader)
{
    CLongChunkData::Read(reader);
    for (TArcPoint& point : m_points) {
        point.x = int(std::int32_t(reader.ReadU32()));
        point.y = int(std::int32_t(reader.ReadU32()));
    }
    // An end height without a staff bit gets the own-staff bit, so 0x200 becomes 0x08000200; one
    // with a mask bit set stays as read. Points 1 and 2 are left out because their heights are
    // relative.
    for (int nEnd : { 0, 3 }) {
        int& y = m_points[std::size_t(nEnd)].y;
        if ((y & HEIGHT_STAFF_MASK) == 0)
            y |= HEIGHT_OWN_STAFF;
    }
}

void CArcChunkData::WriteBody(CZAVWriter& writer)
{
    CLongChunkData::WriteBody(writer);
    for (const TArcPoint& point : m_points) {
        writer.Write(DWORD(point.x), 4);
        writer.Write(DWORD(point.y), 4);
    }
}

const TArcPoint& CArcChunkData::GetPoint(int nIndex) const
{
    // An index outside 0 to 3 yields this shared (0, 0) point, so the returned reference stays
    // valid.
    static const TArcPoint kNoPoint;
    return nIndex >= 0 && nIndex < POINT_COUNT ? m_points[std::size_t(nIndex)] : kNoPoint;
}

void CArcChunkData::SetPointDirect(int nIndex, const TArcPoint& point)
{
    if (nIndex >= 0 && nIndex < POINT_COUNT)
        m_points[std::size_t(nIndex)] = point;
}

void CArcChunkData::ChangePoint(CEditTransaction* pTransaction, int nIndex, const TArcPoint& point)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpArcChangePoint>(this, nIndex, point));
    else
        SetPointDirect(nIndex, point);
}

void CArcChunkData::SetBulge(CEditTransaction* pTransaction, bool bUp)
{
    for (int nIndex : { 1, 2 }) {
        const TArcPoint& point = GetPoint(nIndex);
        const int y = std::abs(point.y);
        ChangePoint(pTransaction, nIndex, { point.x, bUp ? y : -y });
    }
}

void CArcChunkData::AdjustControlHeights(CEditTransaction* pTransaction)
{
    const int a = GetStartHeight();
    const int b = GetEndHeight();
    const auto setY = [&](int nIndex, int y) {
        ChangePoint(pTransaction, nIndex, { GetPoint(nIndex).x, y });
    };
    if (std::abs(a - b) < 512) {
        setY(1, GetPoint(1).y < 0 ? -512 : 512);
        setY(2, GetPoint(2).y < 0 ? -512 : 512);
    }
    // Widened to 64 bits because heights can carry high staff bits, and tripling their difference
    // could overflow int. Ends at 0 and 1024 with point 1 not negative give a rise of 768, so
    // point 1 gets 768 and point 2 gets 375.
    const int nRise = int((std::int64_t(b) - a) * 3 / 4);
    if (b < a) {
        if (GetPoint(1).y < 0) {
            setY(1, nRise);
            setY(2, -375);
        } else {
            setY(2, -nRise);
            setY(1, 375);
        }
    } else if (a < b) {
        if (GetPoint(1).y >= 0) {
            setY(1, nRise);
            setY(2, 375);
        } else {
            setY(2, -nRise);
            setY(1, -375);
        }
    }
}

void CArcChunkData::ChangeEndHeight(CEditTransaction* pTransaction, bool bStart, int nHeight)
{
    const int nIndex = bStart ? 0 : 3;
    ChangePoint(pTransaction, nIndex, { GetPoint(nIndex).x, nHeight });
}

void CArcChunkData::RecordPointsForDelete(CEditTransaction* pTransaction)
{
    for (int nIndex = 0; nIndex < POINT_COUNT; ++nIndex) {
        const TArcPoint point = GetPoint(nIndex);
        ChangePoint(pTransaction, nIndex, point);
    }
}

} // namespace qm
