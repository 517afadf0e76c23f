// Writes a row of parameter editors back into their MIDI event: shared by the event list's
// in-place editors and the event dialog.
#pragma once

namespace qm {

class CMidiParam;
class CMidiTrackEvent;
class CWnd;

// Reads every editor into its parameter (text a parameter cannot take leaves its value) and
// applies each modified parameter to the event in the MIDI document's edit context, so the caller's
// open undo group records it. Both arrays hold ten slots by parameter index; null slots are
// skipped. True when the event changed, a change of a note's channel, pitch or velocity included.
bool ApplyEventParams(CMidiTrackEvent* pEvent, CMidiParam* const* pParams, CWnd* const* pEditors);
// Destroys the ten editors and deletes the ten parameters, leaving every slot null; each editor goes
// before its parameter, so that no editor handler runs on a deleted one.
void DestroyParamEditors(CMidiParam** pParams, CWnd** pEditors);

} // namespace qm
