#include "recognition/detect/accidentalshapes.h"

namespace qm {

int MeasureSharp(
    CRecogPage& /*page*/, const TShortRect& /*box*/, int /*y*/, int /*H*/, std::int16_t* /*pWork*/)
{
    return 0;
}

int MeasureNatural(
    CRecogPage& /*page*/, const TShortRect& /*box*/, int /*y*/, int /*H*/, std::int16_t* /*pWork*/)
{
    return 0;
}

int MeasureFlat(
    CRecogPage& /*page*/, const TShortRect& /*box*/, int /*y*/, int /*H*/, std::int16_t* /*pWork*/)
{
    return 0;
}

} // namespace qm
