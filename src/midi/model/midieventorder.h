// The orders of the MIDI document's lists. Each is a less-than of two pointers; lists keep equal
// elements in the order they entered them. At one time: note-offs and program changes first, then
// sustain changes (lower value first), then every other event, End of Track last. Every order here
// is a strict weak ordering, so stable sorting and ordered insertion agree.
#pragma once

namespace qm {

class CMidiInstrument;
class CMidiMeasure;
class CMidiTrackEvent;

// The event list of a measure: by played tick, then the equal-time rule.
bool MidiMeasureOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// By written tick, then the equal-time rule without the sustain order.
bool MidiMeasureOrderWritten(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// The equal-time rule alone (a strictly before b at one time).
bool MidiEqualTimeLess(const CMidiTrackEvent* a, const CMidiTrackEvent* b, bool bSustainByValue);
// Events of note groups and styles: system index, tick, equal-time rule; null events last.
bool MidiGroupEventOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// Notes by key, then system index and tick, then the equal-time rule.
bool MidiPitchOrder(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// Measures by system index, then the higher track number first.
bool MidiMeasureRenderOrder(const CMidiMeasure* a, const CMidiMeasure* b);
// Instruments: bound ones first (by part, staff, voice slot), then by port and channel.
bool MidiInstrumentOrder(const CMidiInstrument* a, const CMidiInstrument* b);

} // namespace qm
