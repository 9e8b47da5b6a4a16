#!/usr/bin/env python3
"""Synthesises the six built-in click sounds (Click1.wav .. Click6.wav): short decaying tones
and noise bursts, 16-bit mono at 44.1 kHz. Run from the repository root:
    python3 tools/make_clicks.py
"""
import math
import random
import struct
import wave
from pathlib import Path

RATE = 44100
OUT = Path("resources/Resources/Assets/Audio")


def tone(freq, ms, decay_ms, noise=0.0, seed=1):
    rng = random.Random(seed)
    n = int(RATE * ms / 1000)
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 1000.0 / decay_ms)
        attack = min(1.0, i / 20.0)   # 20 samples in, so the click starts without a step
        s = (1.0 - noise) * math.sin(2 * math.pi * freq * t) + noise * (rng.random() * 2 - 1)
        yield 0.8 * attack * env * s


SOUNDS = [
    tone(1760, 40, 8),                 # high wood
    tone(880, 50, 10),                 # low wood
    tone(2637, 30, 5),                 # bright tick
    tone(3000, 25, 4, noise=0.7),      # hat-like tick
    tone(440, 80, 18, noise=0.2),      # soft knock
    tone(1320, 60, 12, noise=0.4, seed=6),  # rim
]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for index, samples in enumerate(SOUNDS, start=1):
        frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
        with wave.open(str(OUT / f"Click{index}.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(frames)


if __name__ == "__main__":
    main()
