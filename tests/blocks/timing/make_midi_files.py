#!/usr/bin/python3
"""Writes the standard MIDI files the player's tests play, with python3-mido (an independent
writer), into the folder given as the only argument. Beside each NAME.mid it writes NAME.txt:
one line per channel or system-exclusive event, "<seconds> <hex bytes>", the event's time in
seconds as mido works it out from the file's ticks and tempo changes."""
import sys
from pathlib import Path

import mido

TPQ = 480


def notes(channel, start_note, count, step_ticks, program=None):
    track = mido.MidiTrack()
    if program is not None:
        track.append(mido.Message('program_change', channel=channel, program=program, time=0))
    for k in range(count):
        # a run of same-status messages: mido writes them with running status
        track.append(mido.Message('note_on', channel=channel, note=start_note + k, velocity=64 + k, time=step_ticks if k else 0))
        track.append(mido.Message('note_on', channel=channel, note=start_note + k, velocity=0, time=step_ticks // 2))
    track.append(mido.Message('control_change', channel=channel, control=7, value=100, time=7))
    track.append(mido.MetaMessage('end_of_track', time=0))
    return track


def expectations(mid):
    # mido's own playback order and clock: tracks merged, tempo changes of every track applied
    lines, seconds = [], 0.0
    for msg in mid:
        seconds += msg.time
        if not msg.is_meta:
            lines.append('%.9f %s' % (seconds, msg.hex()))
    return '\n'.join(lines) + '\n'


def save(folder, name, mid):
    mid.save(str(folder / (name + '.mid')))
    (folder / (name + '.txt')).write_text(expectations(mid))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)

    # type 0: one track, text and tempo meta events among channel messages and a SysEx
    t0 = notes(0, 60, 12, 240, program=5)
    t0.insert(0, mido.MetaMessage('track_name', name='melody', time=0))
    t0.insert(1, mido.MetaMessage('set_tempo', tempo=500000, time=0))
    t0.insert(3, mido.Message('sysex', data=[0x7e, 0x7f, 0x09, 0x01], time=0))
    save(folder, 'type0', mido.MidiFile(type=0, ticks_per_beat=TPQ, tracks=[t0]))

    # type 1: a tempo track that slows to 80 BPM halfway, and two instrument tracks
    tempo = mido.MidiTrack([mido.MetaMessage('set_tempo', tempo=500000, time=0),
                            mido.MetaMessage('set_tempo', tempo=750000, time=TPQ * 4),
                            mido.MetaMessage('end_of_track', time=0)])
    save(folder, 'type1', mido.MidiFile(type=1, ticks_per_beat=TPQ,
                                        tracks=[tempo, notes(1, 48, 10, 480), notes(9, 36, 16, 120)]))

    # a file cut off in the middle of its track
    whole = (folder / 'type0.mid').read_bytes()
    (folder / 'truncated.mid').write_bytes(whole[:len(whole) * 2 // 3])

    # a tempo change of 0 microseconds per quarter note (written by hand: mido refuses it)
    zero = mido.MidiTrack([mido.Message('note_on', channel=0, note=60, velocity=90, time=0),
                           mido.MetaMessage('set_tempo', tempo=1, time=TPQ),
                           mido.Message('note_off', channel=0, note=60, velocity=0, time=TPQ),
                           mido.MetaMessage('end_of_track', time=0)])
    mido.MidiFile(type=0, ticks_per_beat=TPQ, tracks=[zero]).save(str(folder / 'tempo0.mid'))
    data = bytearray((folder / 'tempo0.mid').read_bytes())
    at = data.index(bytes([0xff, 0x51, 0x03, 0x00, 0x00, 0x01]))
    data[at + 5] = 0
    (folder / 'tempo0.mid').write_bytes(bytes(data))


if __name__ == '__main__':
    main()
