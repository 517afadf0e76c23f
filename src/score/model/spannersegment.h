// TSpannerSegment: what every spanner segment class shares over its segment base (CLongChunk or a
// kind's base such as the arc's): it answers its data's id, forwards deletion to its data, knows
// whether it is the data's first or last segment, and leaves the data's segment list when it goes.
// The data calls ForgetData before it goes itself.
#pragma once

#include "score/model/longchunkdata.h"

namespace qm {

template <class TSegmentBase> class TSpannerSegment : public TSegmentBase
{
public:
    TSpannerSegment(DWORD tag, CLongChunkData* pData, DWORD id)
        : TSegmentBase(tag, id)
        , m_pData(pData)
    {
    }
    ~TSpannerSegment() override
    {
        if (m_pData)
            m_pData->OnSegmentRemoved(this);
    }

    DWORD GetId() const override { return m_pData ? m_pData->GetObjectId() : this->GetObjectId(); }
    bool Delete(CEditTransaction* pTransaction) override
    {
        return m_pData && m_pData->Delete(pTransaction, 0);
    }
    CLongChunkData* GetData() const override { return m_pData; }
    bool IsFirstSegment() const override { return m_pData && m_pData->StemSpannerIsFirstAnchor(this); }
    bool IsLastSegment() const override { return m_pData && m_pData->IsLastAnchor(this); }
    int GetBasePitch() const override { return m_pData ? m_pData->GetBasePitch() : 0; }
    void ForgetData() { m_pData = nullptr; }

private:
    CLongChunkData* m_pData;
};

} // namespace qm
