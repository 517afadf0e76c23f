#include "recognition/analysis/markprobe.h"

namespace qm {

TMarkProbe::TMarkProbe(const CRleImage* pImage, const TLocStaveParams* pStaveParams)
    : pRle(pImage)
    , pParams(pStaveParams)
{
}

bool TMarkProbe::ProbeAtStem(const TShortRect& /*box*/, const CRect& /*stem*/, int /*nDirection*/,
    int& /*nKind*/, int& /*nSide*/, CRect& /*found*/)
{
    return false;
}

bool TMarkProbe::ProbeBox(const TShortRect& /*box*/, int& /*nKind*/, int& /*nSide*/, CRect& /*found*/)
{
    return false;
}

} // namespace qm
