#include "midi/ui/midiview.h"

#include "shell/quavermont4app.h"

namespace qm {

IMPLEMENT_DYNCREATE(CMidiScrView, CScrView)
IMPLEMENT_DYNAMIC(CMidiFormView, CFormView)
IMPLEMENT_DYNCREATE(CMidiViewBase, CMidiScrView)

void MidiViewActivated()
{
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->SwitchMainTab(kViewKindMidi, false);
}

void CMidiScrView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CScrView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        MidiViewActivated();
}

void CMidiFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        MidiViewActivated();
}

} // namespace qm
