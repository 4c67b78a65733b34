#!/usr/bin/env python3
"""Writes the three cues of the note editor: opennote.wav, savenote.wav and closenote.wav.

Each is 16-bit PCM, mono, 44100 Hz, under half a second, made of soft bell-like notes.

Pitches (fundamentals; every note also carries a quiet partial an octave up):
  opennote   E5 659.26 Hz, then A5 880.00 Hz: rising; the A5 rings longest and dominates.
  savenote   one D6 bell, 1174.66 Hz.
  closenote  G5 783.99 Hz, then C5 523.25 Hz: falling; the C5 rings longest and dominates.
No two notes share a fundamental and the dominant pitches lie a third or more apart, so a
recording of the program's output tells the cues apart by pitch alone (the tests rely on it).

Run from anywhere: python3 sounds/make_sounds.py
"""

import math
import os
import struct
import wave

RATE = 44100
PEAK = 0.45  # of full scale: clearly audible, far from clipping
ATTACK_S = 0.004  # a raised-cosine onset this long starts every note without a click
RELEASE_S = 0.025  # and every note fades to exact zero over its last 25 ms

E5, A5, D6, G5, C5 = 659.26, 880.00, 1174.66, 783.99, 523.25


def note(frequency, start_s, length_s, level, decay_s):
    """A bell-like note: a fast onset, an exponential decay, a final fade to silence."""
    count = int(length_s * RATE)
    attack = int(ATTACK_S * RATE)
    release = int(RELEASE_S * RATE)
    samples = []
    for i in range(count):
        t = i / RATE
        envelope = level * math.exp(-t / decay_s)
        if i < attack:
            envelope *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
        if i >= count - release:
            envelope *= 0.5 - 0.5 * math.cos(math.pi * (count - 1 - i) / release)
        # The octave partial dies away faster than the fundamental, as a struck bell's does.
        partial = 0.18 * math.exp(-t / (decay_s * 0.4))
        phase = 2 * math.pi * frequency * t
        samples.append(envelope * (math.sin(phase) + partial * math.sin(2 * phase)))
    return int(start_s * RATE), samples


def mix(notes):
    """Adds the notes into one track scaled so its loudest sample is PEAK of full scale."""
    total = max(start + len(samples) for start, samples in notes)
    track = [0.0] * total
    for start, samples in notes:
        for i, value in enumerate(samples):
            track[start + i] += value
    loudest = max(abs(value) for value in track)
    return [value * PEAK / loudest for value in track]


def write_wave(path, track):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(value * 32767)) for value in track))


CUES = {
    "opennote": [note(E5, 0.00, 0.16, 0.6, 0.08), note(A5, 0.11, 0.30, 1.0, 0.12)],
    "savenote": [note(D6, 0.00, 0.22, 1.0, 0.07)],
    "closenote": [note(G5, 0.00, 0.16, 0.6, 0.08), note(C5, 0.11, 0.30, 1.0, 0.12)],
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, notes in CUES.items():
        write_wave(os.path.join(here, name + ".wav"), mix(notes))


if __name__ == "__main__":
    main()
