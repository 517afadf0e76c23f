// The colour flags a symbol draws with (see CScorePainter::GetDrawColor).
#pragma once

namespace qm {

// Those its caller passed (active staff, black, paper, ...) with the symbol's own selection and
// hidden marks set.
inline int SymbolColourFlags(int nFlags, bool bSelected, bool bHidden)
{
    return nFlags | (bSelected ? 1 : 0) | (bHidden ? 0x10 : 0);
}

} // namespace qm
