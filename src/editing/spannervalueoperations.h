// The value changes of spanner kinds: a control point of an arc (slur or tie), the extended
// duration of a slur, the begin and end of a dynamics spanner or a tempo spanner, the accidental and
// the value of a trill. Each addresses its data like the other spanner data operations (part, staff,
// the data's id at level 4), finds it at every run, keeps the old and the new value and is undone by
// itself with the two exchanged. Runs of point changes of one arc merge.
#pragma once

#include "editing/operation.h"
#include "score/symbols/arcchunk.h"

#include <memory>

namespace qm {

class CAccelerandoChunkData;
class CLongChunkData;
class CRelativeDynamicChunkData;
class CSlurChunkData;
class CTrillChunkData;

// Fills levels 0 and 2 from the data's staff and level 4 from the data.
void SetSpannerDataPath(CScoreAtomOperation& operation, CLongChunkData* pData);
// The data of a data operation on its resolved staff, null when either is missing.
CLongChunkData* FindSpannerDataOf(const CScoreAtomOperation& operation);

// TDerived supplies static Read (data, new value) -> old value and Apply (data, value).
template <class TDerived, class TData, class TValue> class CSpannerValueOperation : public CScoreAtomOperation
{
public:
    CSpannerValueOperation(TData* pData, const TValue& value)
        : CScoreAtomOperation(0)
        , m_new(value)
        , m_old(pData ? TDerived::Read(*pData, value) : TValue {})
    {
        SetSpannerDataPath(*this, pData);
    }
    bool Do() override
    {
        if (!EnsureResolved())
            return false;
        auto* pData = dynamic_cast<TData*>(FindSpannerDataOf(*this));
        if (!pData)
            return false;
        TDerived::Apply(*pData, m_new);
        return true;
    }
    std::unique_ptr<COperation> CreateInverse() const override
    {
        std::unique_ptr<TDerived> pInverse(new TDerived());
        CopyPathTo(*pInverse);
        pInverse->SetMergeKind(GetMergeKind());
        pInverse->m_new = m_old;
        pInverse->m_old = m_new;
        return pInverse;
    }
    const TValue& GetOldValue() const { return m_old; }
    const TValue& GetNewValue() const { return m_new; }

protected:
    CSpannerValueOperation()
        : CScoreAtomOperation(0)
    {
    }
    TValue m_new {};
    TValue m_old {};
};

// Two values set together (begin and end, or a value and a flag).
struct TValuePair
{
    int nFirst = 0;
    int nSecond = 0;
    bool operator==(const TValuePair& other) const
    {
        return nFirst == other.nFirst && nSecond == other.nSecond;
    }
};

struct TIndexedArcPoint
{
    int nIndex = 0;
    TArcPoint point;
};

// One of the four points of an arc; a later change of the same point that starts where this one
// ended merges into it.
class COpArcChangePoint : public CSpannerValueOperation<COpArcChangePoint, CArcChunkData, TIndexedArcPoint>
{
public:
    COpArcChangePoint(CArcChunkData* pData, int nIndex, const TArcPoint& point);
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;
    static TIndexedArcPoint Read(const CArcChunkData& data, const TIndexedArcPoint& value);
    static void Apply(CArcChunkData& data, const TIndexedArcPoint& value);

    // The inverse is built from an empty one.
    COpArcChangePoint() = default;
};

// The slur's extension percent (first) and whether it is on (second).
class COpSlurExtendDurationValue
    : public CSpannerValueOperation<COpSlurExtendDurationValue, CSlurChunkData, TValuePair>
{
public:
    COpSlurExtendDurationValue(CSlurChunkData* pData, int nPercent, bool bOn);
    static TValuePair Read(const CSlurChunkData& data, const TValuePair& value);
    static void Apply(CSlurChunkData& data, const TValuePair& value);

    // The inverse is built from an empty one.
    COpSlurExtendDurationValue() = default;
};

// Begin and end per mille of a hairpin or crescendo text.
class COpDynamicsBeginEndPermill
    : public CSpannerValueOperation<COpDynamicsBeginEndPermill, CRelativeDynamicChunkData, TValuePair>
{
public:
    COpDynamicsBeginEndPermill(CRelativeDynamicChunkData* pData, int nBegin, int nEnd);
    static TValuePair Read(const CRelativeDynamicChunkData& data, const TValuePair& value);
    static void Apply(CRelativeDynamicChunkData& data, const TValuePair& value);

    // The inverse is built from an empty one.
    COpDynamicsBeginEndPermill() = default;
};

// Begin and end percent of a tempo spanner.
class COpAccelBeginEndValues
    : public CSpannerValueOperation<COpAccelBeginEndValues, CAccelerandoChunkData, TValuePair>
{
public:
    COpAccelBeginEndValues(CAccelerandoChunkData* pData, int nBegin, int nEnd);
    static TValuePair Read(const CAccelerandoChunkData& data, const TValuePair& value);
    static void Apply(CAccelerandoChunkData& data, const TValuePair& value);

    // The inverse is built from an empty one.
    COpAccelBeginEndValues() = default;
};

class COpTrillChangeAccdt : public CSpannerValueOperation<COpTrillChangeAccdt, CTrillChunkData, int>
{
public:
    COpTrillChangeAccdt(CTrillChunkData* pData, int nAccidental);
    static int Read(const CTrillChunkData& data, int nValue);
    static void Apply(CTrillChunkData& data, int nValue);

    // The inverse is built from an empty one.
    COpTrillChangeAccdt() = default;
};

// Both values are the trill's whole stored word, so an undo gives back the bits above its notes
// per quarter as well.
class COpTrillChangeValue : public CSpannerValueOperation<COpTrillChangeValue, CTrillChunkData, int>
{
public:
    COpTrillChangeValue(CTrillChunkData* pData, int nValue);
    static int Read(const CTrillChunkData& data, int nValue);
    static void Apply(CTrillChunkData& data, int nValue);

    // The inverse is built from an empty one.
    COpTrillChangeValue() = default;
};

} // namespace qm
