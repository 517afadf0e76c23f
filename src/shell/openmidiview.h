// Opening a MIDI view of a score document: the registered document template of the view kind
// makes and initialises a frame, and the new view gets its part and track.
#pragma once

namespace qm {

class CMidiPart;
class CMidiTrack;
class CQuavermont4Doc;
class CView;

// The view kinds: 0 piano roll, 1 event list, 2 overview, 3 karaoke. The new view, null when the
// kind has no template or no frame could be made.
CView* OpenMidiView(CQuavermont4Doc* pDocument, int nKind, CMidiPart* pPart, CMidiTrack* pTrack);

} // namespace qm
