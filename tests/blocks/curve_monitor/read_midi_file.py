#!/usr/bin/python3
"""Reads a standard MIDI file with python3-mido, an independent reader, and prints what it
holds: a header line "type <t> tracks <n> division <d>", then one line per event of every
track, "<absolute tick> <kind> <hex bytes or text>". Exits with 1 when the file does not parse."""

import sys

try:
    import mido
except ImportError:
    print("python3-mido is not installed")
    sys.exit(2)

try:
    midi = mido.MidiFile(sys.argv[1])
except Exception as error:  # any parse failure is the answer
    print("unreadable: %s" % error)
    sys.exit(1)

print("type %d tracks %d division %d" % (midi.type, len(midi.tracks), midi.ticks_per_beat))
for track in midi.tracks:
    tick = 0
    for message in track:
        tick += message.time
        if message.is_meta:
            text = getattr(message, "name", None) or getattr(message, "text", None) or ""
            print(("%d meta-%s %s" % (tick, message.type, text)).rstrip())
        else:
            print("%d %s %s" % (tick, message.type, " ".join("%02X" % b for b in message.bytes())))
