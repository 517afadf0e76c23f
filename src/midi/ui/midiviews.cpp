/*
 * Supplies the run-time class data that lets MFC create CMidiKaraokeView dynamically.
 */
#include "midi/ui/midiviews.h"

namespace qm {

IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

} // namespace qm
