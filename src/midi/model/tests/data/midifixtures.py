#!/usr/bin/python3
"""Standard MIDI File fixtures and checks for the MIDI file tests, made with python3-mido.

  midifixtures.py make DIR        writes DIR/mido1.mid (format 1, three tracks) and DIR/mido0.mid
                                  (its format 0 merge)
  midifixtures.py dump FILE [--merged]
                                  prints the file's events as lines "T<track> <tick> <event>",
                                  sorted within each track; --merged puts every track into T0
  midifixtures.py render FILE     renders FILE with timidity and checks that the sound lasts as
                                  long as the tempo map says, within one second

Dumped events are normalised as the MIDI document keeps them: a note is one line with its onset,
channel, key, velocity, offset and release velocity (note-ons of velocity 0 end a note with release
velocity 64; overlapping notes of one key end last-in first-out); End of Track is left out; meta
events are their type and data bytes; system-exclusive data is shown without F0 and F7.
"""
import os
import subprocess
import sys
import tempfile
import wave

import mido

DIVISION = 96


def _track(events):
    """A MidiTrack from (absolute tick, message) pairs in order."""
    track = mido.MidiTrack()
    last = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        track.append(msg.copy(time=tick - last))
        last = tick
    return track


def make(folder):
    bar68 = DIVISION * 3
    conductor = [
        (0, mido.MetaMessage('sequence_number', number=258)),
        (0, mido.MetaMessage('track_name', name='Conductor')),
        (0, mido.MetaMessage('copyright', text='(c) 2026')),
        (0, mido.MetaMessage('smpte_offset', frame_rate=25, hours=1, minutes=2, seconds=3, frames=4,
                             sub_frames=5)),
        (0, mido.MetaMessage('sequencer_specific', data=[0x00, 0x21, 0x09])),
        (0, mido.MetaMessage('set_tempo', tempo=500000)),
        (0, mido.MetaMessage('time_signature', numerator=6, denominator=8, clocks_per_click=120)),
        (0, mido.MetaMessage('key_signature', key='Cm')),
        (bar68 * 2, mido.MetaMessage('set_tempo', tempo=400000)),
        (bar68 * 2, mido.MetaMessage('marker', text='B')),
        (bar68 * 2, mido.MetaMessage('cue_marker', text='tutti')),
        (bar68 * 4, mido.MetaMessage('time_signature', numerator=2, denominator=4, clocks_per_click=24)),
        (bar68 * 4, mido.MetaMessage('set_tempo', tempo=600000)),
    ]
    melody = [
        (0, mido.MetaMessage('track_name', name='Melody')),
        (0, mido.Message('program_change', channel=0, program=73)),
        (0, mido.Message('control_change', channel=0, control=7, value=100)),
        (0, mido.Message('control_change', channel=0, control=39, value=21)),
        (0, mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01])),
        (0, mido.MetaMessage('lyrics', text='la ')),
        (0, mido.Message('note_on', channel=0, note=72, velocity=90)),
        (DIVISION, mido.Message('note_off', channel=0, note=72, velocity=40)),
        (DIVISION, mido.MetaMessage('lyrics', text='glo-')),
        (DIVISION, mido.Message('note_on', channel=0, note=74, velocity=80)),
        # A note across the bar line of 6/8.
        (DIVISION * 2, mido.Message('pitchwheel', channel=0, pitch=-4096)),
        (DIVISION * 3, mido.Message('pitchwheel', channel=0, pitch=0)),
        (DIVISION * 4, mido.Message('note_on', channel=0, note=74, velocity=0)),
        # Overlapping notes of one key: the later one ends first.
        (DIVISION * 4, mido.Message('note_on', channel=0, note=76, velocity=70)),
        (DIVISION * 5, mido.Message('note_on', channel=0, note=76, velocity=60)),
        (DIVISION * 6, mido.Message('note_off', channel=0, note=76, velocity=64)),
        (DIVISION * 7, mido.Message('note_off', channel=0, note=76, velocity=64)),
        (DIVISION * 7, mido.MetaMessage('text', text='end of verse')),
        (bar68 * 4, mido.Message('program_change', channel=0, program=40)),
        (bar68 * 4, mido.Message('aftertouch', channel=0, value=33)),
        (bar68 * 4, mido.Message('note_on', channel=0, note=67, velocity=100)),
        (bar68 * 4 + DIVISION * 2, mido.Message('note_off', channel=0, note=67, velocity=64)),
    ]
    bass = [
        (0, mido.MetaMessage('track_name', name='Bass')),
        (0, mido.Message('program_change', channel=1, program=32)),
        (0, mido.Message('control_change', channel=1, control=10, value=30)),
        (0, mido.Message('control_change', channel=1, control=64, value=127)),
        (0, mido.Message('note_on', channel=1, note=36, velocity=100)),
        (bar68 * 2, mido.Message('note_off', channel=1, note=36, velocity=64)),
        (bar68 * 2, mido.Message('control_change', channel=1, control=64, value=0)),
        (bar68 * 2, mido.Message('polytouch', channel=1, note=36, value=12)),
        (bar68 * 2, mido.Message('note_on', channel=1, note=43, velocity=100)),
        (bar68 * 3, mido.Message('note_on', channel=1, note=43, velocity=0)),
        (bar68 * 3, mido.Message('note_on', channel=9, note=38, velocity=110)),
        (bar68 * 3 + 10, mido.Message('note_off', channel=9, note=38, velocity=64)),
        (bar68 * 4 + DIVISION * 2, mido.Message('pitchwheel', channel=1, pitch=8191)),
        (bar68 * 5, mido.Message('pitchwheel', channel=1, pitch=-8192)),
    ]
    midi1 = mido.MidiFile(type=1, ticks_per_beat=DIVISION)
    for events in (conductor, melody, bass):
        midi1.tracks.append(_track(events))
    midi1.save(os.path.join(folder, 'mido1.mid'))
    midi0 = mido.MidiFile(type=0, ticks_per_beat=DIVISION)
    midi0.tracks.append(mido.merge_tracks(midi1.tracks))
    midi0.save(os.path.join(folder, 'mido0.mid'))


def _hex(values):
    return ' '.join('%02X' % v for v in values)


def _lines(track):
    lines = []
    pending = {}
    tick = 0
    for msg in track:
        tick += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            note = [tick, msg.channel, msg.note, msg.velocity, tick, 0]
            pending.setdefault((msg.channel, msg.note), []).append(note)
            lines.append(note)
        elif msg.type in ('note_on', 'note_off'):
            stack = pending.get((msg.channel, msg.note))
            if stack:
                note = stack.pop()
                note[4] = tick
                note[5] = 64 if msg.type == 'note_on' else msg.velocity
        elif msg.type == 'control_change':
            lines.append('%08d cc %d %d %d' % (tick, msg.channel, msg.control, msg.value))
        elif msg.type == 'program_change':
            lines.append('%08d pc %d %d' % (tick, msg.channel, msg.program))
        elif msg.type == 'pitchwheel':
            lines.append('%08d pb %d %d' % (tick, msg.channel, msg.pitch))
        elif msg.type == 'aftertouch':
            lines.append('%08d cp %d %d' % (tick, msg.channel, msg.value))
        elif msg.type == 'polytouch':
            lines.append('%08d kp %d %d %d' % (tick, msg.channel, msg.note, msg.value))
        elif msg.type == 'sysex':
            lines.append('%08d sysex %s' % (tick, _hex(msg.data)))
        elif msg.type == 'end_of_track':
            continue
        elif msg.is_meta:
            raw = msg.bytes()
            lines.append('%08d meta %02X %s' % (tick, raw[1], _hex(raw[3:])))
    out = []
    for line in lines:
        if isinstance(line, list):
            line = '%08d note %d %d %d %08d %d' % tuple(line)
        out.append(line.rstrip())
    return sorted(out)


def dump(path, merged):
    midi = mido.MidiFile(path)
    tracks = [mido.merge_tracks(midi.tracks)] if merged else midi.tracks
    for index, track in enumerate(tracks):
        for line in _lines(track):
            print('T%d %s' % (index, line))


def render(path):
    midi = mido.MidiFile(path)
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, 'out.wav')
        result = subprocess.run(['timidity', '-c', '/etc/timidity/timgm6mb.cfg', '-Ow', '-o', out, path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0 or not os.path.exists(out):
            print(result.stdout)
            return 1
        with wave.open(out) as sound:
            seconds = sound.getnframes() / sound.getframerate()
    if abs(seconds - midi.length) > 1:
        print('rendered %.2f s, tempo map %.2f s' % (seconds, midi.length))
        return 1
    print('ok %.2f %.2f' % (seconds, midi.length))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == 'make':
        make(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == 'dump':
        dump(argv[2], '--merged' in argv[3:])
        return 0
    if len(argv) >= 3 and argv[1] == 'render':
        return render(argv[2])
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
