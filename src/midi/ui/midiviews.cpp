#include "midi/ui/midiviews.h"

namespace qm {

IMPLEMENT_DYNCREATE(CMidiOverView, CMidiViewBase)
IMPLEMENT_DYNCREATE(CMidiPianoRoll, CMidiViewBase)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiFormView)
IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

} // namespace qm
