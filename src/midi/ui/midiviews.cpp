#include "midi/ui/midiviews.h"

#include "midi/ui/midiframe.h"

namespace qm {

IMPLEMENT_DYNCREATE(CMidiControllersView, CMidiViewBase)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiFormView)
IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

void CMidiControllersView::SetTrack(CMidiTrack* pTrack)
{
    CMidiPerTrackView::SetTrack(pTrack);
    SyncPanePartner(this, &CMidiFrame::SyncPart);
}

} // namespace qm
