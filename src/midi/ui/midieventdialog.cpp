#include "midi/ui/midieventdialog.h"

namespace qm {

namespace {

INT_PTR g_nAnswer = IDCANCEL;
bool g_bLastOfferedDelete = false;

} // namespace

CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent* pEvent, CWnd* pParentWnd, bool bShowDelete)
    : CDialog(IDD, pParentWnd)
    , m_pEvent(pEvent)
    , m_bShowDelete(bShowDelete)
{
}

INT_PTR CMidiEventDialog::DoModal()
{
    g_bLastOfferedDelete = m_bShowDelete;
    return g_nAnswer;
}

void CMidiEventDialog::SetAnswerForTests(INT_PTR nAnswer)
{
    g_nAnswer = nAnswer;
}

bool CMidiEventDialog::LastOfferedDelete()
{
    return g_bLastOfferedDelete;
}

} // namespace qm
