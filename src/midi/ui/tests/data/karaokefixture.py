#!/usr/bin/python3
"""Writes a Standard MIDI File with lyrics for the karaoke view's tests, made with python3-mido.

  karaokefixture.py FILE

Format 1, division 480, 4/4: a conductor track and two sung tracks. The first sings "Hel-", "lo",
"world", "_" in bar 1, nothing in bar 2 and "end" in bar 3; the second "Oh" and "yes" on beats 1
and 3 of bar 1 and nothing after.
"""
import sys

import mido

DIVISION = 480


def _track(name, events):
    """A MidiTrack from (absolute tick, message) pairs in order."""
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('track_name', name=name, time=0))
    now = 0
    for tick, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    return track


def _sung(channel, key, lyrics, end):
    events = []
    for tick, text in lyrics:
        events.append((tick, mido.MetaMessage('lyrics', text=text)))
        events.append((tick, mido.Message('note_on', channel=channel, note=key, velocity=90)))
        events.append((tick + 400, mido.Message('note_off', channel=channel, note=key, velocity=64)))
    events.append((end, mido.MetaMessage('end_of_track')))
    return events


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bar = 4 * DIVISION
    song = mido.MidiFile(type=1, ticks_per_beat=DIVISION)
    song.tracks.append(_track('Conductor', [
        (0, mido.MetaMessage('set_tempo', tempo=500000)),
        (0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
        (3 * bar, mido.MetaMessage('end_of_track'))]))
    song.tracks.append(_track('Voice', _sung(0, 64, [
        (0, 'Hel-'), (480, 'lo'), (960, 'world'), (1440, '_'), (2 * bar, 'end')], 3 * bar)))
    song.tracks.append(_track('Echo', _sung(1, 57, [(0, 'Oh'), (960, 'yes')], 3 * bar)))
    song.save(sys.argv[1])


if __name__ == '__main__':
    main()
