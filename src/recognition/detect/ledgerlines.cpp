#include "recognition/detect/ledgerlines.h"

namespace qm {

void FindLedgerLineGroups(CLocPage& /*page*/, int /*x0*/, int /*x1*/, bool /*bAbove*/,
    const TLocStaveParams& /*params*/, std::vector<TLedgerGroup>& /*groups*/)
{
}

} // namespace qm
