// Barline columns of systems. The bar-line pass asks for the columns of a system to be reconciled
// each time it has searched a system's last staff; until the barline location aligns them, the
// bars stay as each staff found them.
#include "recognition/run/recogpage.h"

namespace qm {

int CRecogPage::ReconcileBarlineColumns(TStaffParamTable* /*pStaffParams*/, TBarEntry* /*pBarTable*/)
{
    return 1;
}

} // namespace qm

namespace qm {

int CRecogPage::FindSystemBars(TStaffParamTable* pStaffParams, TBarEntry* pBarTable)
{
    // Until the barline location aligns the columns of a system, the bars stay as each staff
    // found them.
    ReconcileBarlineColumns(pStaffParams, pBarTable);
    return 1;
}

} // namespace qm
