#include "score/symbols/arcchunk.h"

#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

#include <cstdint>

namespace qm {

CArcChunkData::CArcChunkData(DWORD tag, DWORD id)
    : CLongChunkData(tag, id)
{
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
    static const TArcPoint kNoPoint;
    return nIndex >= 0 && nIndex < POINT_COUNT ? m_points[std::size_t(nIndex)] : kNoPoint;
}

void CArcChunkData::SetPointDirect(int nIndex, const TArcPoint& point)
{
    if (nIndex >= 0 && nIndex < POINT_COUNT)
        m_points[std::size_t(nIndex)] = point;
}

} // namespace qm
