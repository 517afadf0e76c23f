// CEndingPassRecord: which passes of an enclosing repeat a bar plays in, for the unfolding of the
// play order: a pass mask (bit n: the bar plays in pass n; all bits when it lies in no ending),
// the passes whose ending repeats itself, and how often that inner repeat plays.
#pragma once

namespace qm {

class CEndingPassRecord
{
public:
    void Reset()
    {
        m_nPassMask = -1;
        m_nInnerMask = 0;
        m_nRepeatCount = 0;
    }
    // Rewrites the pass mask for a repeat nested in the outer passes 0 to nPasses - 1: an outer
    // pass in the outer mask becomes max(repeat count, 2) passes (the first played when the pass
    // mask has it, the others when the inner mask has it), any other outer pass stays one pass.
    // With fewer than one pass the mask becomes 0.
    void Expand(int nOuterMask, int nPasses);

    int m_nPassMask = -1;
    int m_nInnerMask = 0;
    int m_nRepeatCount = 0;
};

} // namespace qm
