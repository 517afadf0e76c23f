/*
 * Supplies the reading and writing halves of the undoable value changes of arcs, slurs, dynamics
 * spanners, trills and tempo spanners. Each constructor hands its data and the new value to the
 * template base, which calls Read at once to keep the old value and calls Apply with the new one
 * at every run. The inverse is the same operation with the two exchanged, so whatever Read returns
 * is what an undo passes to Apply. Only the arc point change also merges with later operations.
 */
#include "editing/spannervalueoperations.h"

#include "score/symbols/accelerandochunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/trillchunk.h"

namespace qm {

// --- Arc points ----------------------------------------------------------------------------------

COpArcChangePoint::COpArcChangePoint(CArcChunkData* pData, int nIndex, const TArcPoint& point)
    : CSpannerValueOperation(pData, { nIndex, point })
{
    SetMergeKind(MERGE_POINT);
}

// The index is taken from the new value and handed back with the point, so the inverse writes to
// the same point of the arc.
TIndexedArcPoint COpArcChangePoint::Read(const CArcChunkData& data, const TIndexedArcPoint& value)
{
    return { value.nIndex, data.GetPoint(value.nIndex) };
}

void COpArcChangePoint::Apply(CArcChunkData& data, const TIndexedArcPoint& value)
{
    data.SetPointDirect(value.nIndex, value.point);
}

// The later change must begin exactly where this one ended. Moving point 2 from P to Q and then
// from Q to R qualifies; a later change of point 1, or one whose old point is not Q, stays
// separate.
bool COpArcChangePoint::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpArcChangePoint*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_old.nIndex == m_new.nIndex
        && pLater->m_old.point == m_new.point;
}

// Only the new value is taken over. After P to Q and Q to R the operation holds P to R, so one
// undo goes straight back to P.
bool COpArcChangePoint::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPoint = dynamic_cast<const COpArcChangePoint*>(pLater.get());
    if (!pPoint)
        return false;
    m_new = pPoint->m_new;
    return true;
}

// --- Slur extension ------------------------------------------------------------------------------

COpSlurExtendDurationValue::COpSlurExtendDurationValue(CSlurChunkData* pData, int nPercent, bool bOn)
    : CSpannerValueOperation(pData, { nPercent, bOn ? 1 : 0 })
{
}

TValuePair COpSlurExtendDurationValue::Read(const CSlurChunkData& data, const TValuePair& /*value*/)
{
    return { data.GetExtendDuration(), data.IsExtendMarked() ? 0 : 1 };
}

void COpSlurExtendDurationValue::Apply(CSlurChunkData& data, const TValuePair& value)
{
    data.SetExtendDuration(value.nFirst, value.nSecond != 0);
}

} // namespace qm

namespace qm {

// --- Dynamics begin and end ----------------------------------------------------------------------

COpDynamicsBeginEndPermill::COpDynamicsBeginEndPermill(CRelativeDynamicChunkData* pData, int nBegin, int nEnd)
    : CSpannerValueOperation(pData, { nBegin, nEnd })
{
}

TValuePair COpDynamicsBeginEndPermill::Read(
    const CRelativeDynamicChunkData& data, const TValuePair& /*value*/)
{
    return { data.GetBeginPermill(), data.GetEndPermill() };
}

// Both ends are written at every run, so an operation meant to change only the begin must carry
// the present end too.
void COpDynamicsBeginEndPermill::Apply(CRelativeDynamicChunkData& data, const TValuePair& value)
{
    data.SetBeginPermill(value.nFirst);
    data.SetEndPermill(value.nSecond);
}

} // namespace qm

namespace qm {

// --- Trill accidental and value ------------------------------------------------------------------

COpTrillChangeAccdt::COpTrillChangeAccdt(CTrillChunkData* pData, int nAccidental)
    : CSpannerValueOperation(pData, nAccidental)
{
}

int COpTrillChangeAccdt::Read(const CTrillChunkData& data, int /*nValue*/)
{
    return data.GetAccidental();
}

void COpTrillChangeAccdt::Apply(CTrillChunkData& data, int nValue)
{
    data.SetAccidentalDirect(nValue);
}

COpTrillChangeValue::COpTrillChangeValue(CTrillChunkData* pData, int nValue)
    : CSpannerValueOperation(pData, nValue)
{
}

// The whole stored word, not only the value bits: undo must give back what was there.
int COpTrillChangeValue::Read(const CTrillChunkData& data, int /*nValue*/)
{
    return data.GetStoredValue();
}

void COpTrillChangeValue::Apply(CTrillChunkData& data, int nValue)
{
    data.SetValue(nValue);
}

} // namespace qm

namespace qm {

// --- Tempo spanner begin and end -----------------------------------------------------------------

COpAccelBeginEndValues::COpAccelBeginEndValues(CAccelerandoChunkData* pData, int nBegin, int nEnd)
    : CSpannerValueOperation(pData, { nBegin, nEnd })
{
}

TValuePair COpAccelBeginEndValues::Read(const CAccelerandoChunkData& data, const TValuePair& /*value*/)
{
    return { data.GetBegin(), data.GetEnd() };
}

// As with the dynamics pair, begin and end are written together and come back together on undo.
void COpAccelBeginEndValues::Apply(CAccelerandoChunkData& data, const TValuePair& value)
{
    data.SetBegin(value.nFirst);
    data.SetEnd(value.nSecond);
}

} // namespace qm
