/*
 * Looks for a blob by running a fresh CStemEndTracer per call and copying its state, direction and
 * rectangle out. Both probes read the image and parameters through stored pointers, which must
 * outlive the probe.
 */
#include "recognition/analysis/markprobe.h"

#include "recognition/analysis/stemendtracer.h"
#include "recognition/detect/locstaveparams.h"

namespace qm {
namespace {

// Reads what the trace left in the tracer, so it runs only after a trace succeeded.
bool MarkProbeAnswer(const CStemEndTracer& tracer, int& nKind, int& nSide, CRect& found)
{
    nKind = tracer.nState;
    nSide = tracer.bUpward;
    found = tracer.rect;
    return true;
}

} // namespace

TMarkProbe::TMarkProbe(const CRleImage* pImage, const TLocStaveParams* pStaveParams)
    : pRle(pImage)
    , pParams(pStaveParams)
{
}

bool TMarkProbe::ProbeAtStem(
    const TShortRect& box, const CRect& stem, int nDirection, int& nKind, int& nSide, CRect& found)
{
    if (!pRle || !pParams || !pParams->trace)
        return false;
    CStemEndTracer tracer(pRle, pParams->trace);
    // On failure nKind, nSide and found keep the caller's values, as with the null checks above.
    if (!tracer.TraceFromStem(stem, CRect(box.left, box.top, box.right, box.bottom), nDirection))
        return false;
    return MarkProbeAnswer(tracer, nKind, nSide, found);
}

bool TMarkProbe::ProbeBox(const TShortRect& box, int& nKind, int& nSide, CRect& found)
{
    if (!pRle || !pParams || !pParams->trace)
        return false;
    CStemEndTracer tracer(pRle, pParams->trace);
    if (!tracer.TraceBothEnds(CRect(box.left, box.top, box.right, box.bottom), 0, 0))
        return false;
    return MarkProbeAnswer(tracer, nKind, nSide, found);
}

} // namespace qm
