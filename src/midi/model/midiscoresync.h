// Building a MIDI document from its score and keeping it in step with score edits: the document's
// parts mirror the score parts, its systems the bar columns, its tracks the main staves, its
// measures the staff measures, and the chunks of a measure become events (midichunkevents.h) or
// note groups. The process-wide switch lets score notes reach their MIDI partners; transcription
// from MIDI back into the score switches it off while it writes.
#pragma once

namespace qm {

class CLongChunkData;

class CDurationChunk;
class CKeySignatureChunk;
class CMeasure;
class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiLyricText;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class CNoteBaseChunk;
class CNoteChunk;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CVerticalEventChunk;

// Switches the note synchronisation on; off at program start.
void EnableScoreSync();
void DisableScoreSync();
bool IsScoreSyncEnabled();

// Clears the document and builds it from the score: the base tempo from the score's default
// tempo, one part per score part (with the score part's id, at its index), the automatic drum
// track on the score's drum part. False, the document cleared, for a score without parts or a
// part that could not be built.
bool BuildMidiFromScore(CScore& score, CMidi& midi);
// Puts the automatic drum track on the MIDI part of the score's drum part, filled again, when some
// pattern of the score's drum track has hits; otherwise no part has one.
void UpdateMidiDrumPart(CScore& score, CMidi& midi);
// Resets the MIDI part, links it to the score part, makes one system per bar column and one track
// per main staff (ossia staves get none) after the part's first track.
bool BuildMidiPart(CPart& scorePart, CMidiPart& midiPart);
// One measure per staff measure, each synchronised; empty measures for the part's further
// systems; the staff's spanners update their groups; the end of track at the last system's end.
bool BuildMidiTrack(CStaff& staff, CMidiTrack& track);

// Structural additions after the score object was inserted.
CMidiPart* AddMidiPart(CPart& scorePart, CMidi& midi);
CMidiTrack* AddMidiTrack(CStaff& staff, CMidiPart& midiPart);
CMidiSystem* AddMidiSystem(CSystem& column, CMidiPart& midiPart);
CMidiMeasure* AddMidiMeasure(CMeasure& measure, CMidiSystem& system);

// The note group of a sounding spanner ('acc-', 'cre-', 'dyn-', 'gli-', 'slu-', 'tri-', and the
// two-note tremolo, whose group plays its strokes) brought up to date with its notes; the data
// makes its group with itself, so none is missing here. Other kinds: nothing.
void EnsureSpannerGroup(CLongChunkData* pData);

// The bar column's meter, bar count and full-length flag reach the system (and the following
// systems up to the next own meter); a bound part moves its tracks' end-of-track events.
void ApplyBarToMidiSystem(const CSystem* pColumn, CMidiSystem* pSystem);
// After a meter edit or a new system: every system of the part carries a time-signature event
// exactly where its meter differs from the one before (the first always), and every track's
// end-of-track event stands at the part's end.
void RepairMeterEvents(CMidiPart& midiPart);
// The key signature's accidentals (minus for flats, plus for sharps) as the track's key there.
void ApplyKeySignatureToMidi(const CKeySignatureChunk* pKey, CMidiMeasure* pMeasure);
// Converts every chunk of the measure, then processes the part's render queue with note groups.
bool SyncMeasureToMidi(CMeasure& measure, CMidiMeasure& midiMeasure);
// Creates or updates the MIDI note of a note head (see the file comment); with the sync switch
// off the given note comes back unchanged; null without measure or head.
CMidiNote* SyncNoteToMidi(CNoteBaseChunk* pHead, CMidiMeasure* pMeasure, CMidiNote* pNote);
// An event of voice slot 0-3 plays on the instrument of that voice of its track's staff; any other
// slot, a track without staff or a voice without instrument keeps its instrument.
void TakeStaffVoiceInstrument(CMidiTrackEvent* pEvent, const CMidiMeasure* pMeasure, int nVoice);
// Re-derives an event from the chunk it mirrors; null when it mirrors none or the switch is off.
CMidiTrackEvent* ResyncEventFromScore(CMidiTrackEvent* pEvent);
// The lyric event of a vertical event's verse: made, updated or (for an empty syllable) deleted;
// "_" alone sings nothing, any other text carries its separator unless that is "-" or "_".
CMidiLyricText* SyncLyric(
    CVerticalEventChunk& event, int nVerse, CMidiMeasure& measure, CMidiLyricText* pExisting);
// The lyric event of the event's first verse in the MIDI measure of its measure, when it has one;
// the event's lyric event afterwards (null when none).
CMidiLyricText* SyncFirstVerseToMidi(CVerticalEventChunk& event);
// The tempo event of a tempo mark takes the mark's time and tempo again.
void ResyncTempoEvent(CMidiTempo* pTempo);
// Ties the MIDI notes of two tied heads when they are of one pitch and adjacent.
void LinkTiedNotes(CNoteBaseChunk* pHead, CNoteBaseChunk* pTiedTo);
void UnlinkTieFrom(CNoteBaseChunk* pHead);
// The second starts exactly where the first ends, in one measure or at the start of the next.
bool IsTieContinuation(const CMidiNote* pFirst, const CMidiNote* pSecond);
// The played duration of a duration chunk in the measure's ticks (cut at the measure end) and its
// start tick.
long long GetMidiTimes(const CDurationChunk& chunk, const CMidiMeasure& measure, long long& start);
// Ticks of a note value (4 = quarter) with dots, count times, at a number of ticks per quarter.
long long NoteValueToTicks(int nValue, int nDots, long long count);
long long NoteValuesFromQuarters(long long count, int nValue, int nDots);

} // namespace qm
