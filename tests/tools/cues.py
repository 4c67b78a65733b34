#!/usr/bin/python3
"""Tells which of the program's cues a capture of SDL's disk audio driver holds, in order.

Usage: cues.py CAPTURE SOUNDS_DIR [--verbose]
Prints one name per line: the stem of each wave file of SOUNDS_DIR found in the capture
("opennote", "savenote", "closenote"), or "tone <Hz, to 10 Hz>" / "unknown" for any other audible stretch.
With --verbose each line also gives where the sound starts and how much of it was heard.
Exit status: 0 the capture was read (it may hold nothing); 2 a file could not be read.

The program opens its device as signed 16-bit little-endian mono at 44100 Hz and its wave
files are in that very format, so SDL hands their samples to the driver unchanged: a cue is
found by the exact bytes of its opening, and a cue cut short by the next sound still counts.
"""
import array
import os
import sys
import wave

RATE = 44100
AUDIBLE = 328  # 1% of full scale; the idle device writes zeros
SIGNATURE_SAMPLES = 256
MAX_GAP = RATE // 500  # a tone's own zero crossings dip below the level for a sample or two
SHORTEST = RATE // 1000  # stretches under a millisecond are clicks, not sounds


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def read_capture(path):
    samples = array.array("h")
    with open(path, "rb") as capture:
        data = capture.read()
    samples.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def read_cue(path):
    with wave.open(path, "rb") as cue:
        if cue.getsampwidth() != 2 or cue.getnchannels() != 1 or cue.getframerate() != RATE:
            fail(f"{path}: not 16-bit mono at {RATE} Hz; the exact match would not hold")
        samples = array.array("h")
        samples.frombytes(cue.readframes(cue.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    first = next((i for i, s in enumerate(samples) if s != 0), None)
    last = next((i for i in range(len(samples) - 1, -1, -1) if samples[i] != 0), None)
    if first is None:
        fail(f"{path}: holds only silence")
    return samples[first : last + 1]


def find_cue(capture, capture_bytes, name, cue):
    """Every place where the cue starts, with the number of its samples heard unchanged."""
    signature = cue[: min(SIGNATURE_SAMPLES, len(cue))].tobytes()
    found = []
    at = capture_bytes.find(signature)
    while at != -1:
        if at % 2 == 0:
            start = at // 2
            played = 0
            limit = min(len(cue), len(capture) - start)
            while played < limit and capture[start + played] == cue[played]:
                played += 1
            found.append({"name": name, "start": start, "played": played, "length": len(cue)})
        at = capture_bytes.find(signature, at + 1)
    return found


def audible_spans(capture):
    spans = []
    begin = None
    quiet = 0
    for index, sample in enumerate(capture):
        if -AUDIBLE < sample < AUDIBLE:
            if begin is not None:
                quiet += 1
                if quiet > MAX_GAP:
                    spans.append((begin, index - quiet + 1))
                    begin = None
        else:
            if begin is None:
                begin = index
            quiet = 0
    if begin is not None:
        spans.append((begin, len(capture) - quiet))
    return [span for span in spans if span[1] - span[0] >= SHORTEST]


def describe_other(capture, begin, end):
    """A pure tone changes sign at an even pace; anything else is "unknown"."""
    crossings = []
    for index in range(begin + 1, end):
        if (capture[index - 1] < 0) != (capture[index] < 0):
            crossings.append(index)
    if len(crossings) < 4:
        return {"name": "unknown", "start": begin, "played": end - begin, "length": end - begin}
    intervals = [b - a for a, b in zip(crossings, crossings[1:])]
    mean = sum(intervals) / len(intervals)
    spread = max(abs(i - mean) for i in intervals)
    if spread <= max(2.0, 0.1 * mean):
        # To the nearest 10 Hz: the estimate from crossings is good to a few hertz.
        frequency = round(RATE / (2 * mean), -1)
        return {"name": f"tone {frequency:.0f}", "start": begin, "played": end - begin, "length": end - begin}
    return {"name": "unknown", "start": begin, "played": end - begin, "length": end - begin}


def sounds_heard(capture, cues):
    capture_bytes = capture.tobytes() if sys.byteorder == "little" else None
    if capture_bytes is None:
        swapped = array.array("h", capture)
        swapped.byteswap()
        capture_bytes = swapped.tobytes()
    heard = []
    for name, cue in cues.items():
        heard.extend(find_cue(capture, capture_bytes, name, cue))
    covered = [(h["start"], h["start"] + h["played"]) for h in heard]
    for begin, end in audible_spans(capture):
        # A stretch that a found cue explains is that cue (or the cue and its successor).
        if any(b <= begin < e or begin <= b < end for b, e in covered):
            continue
        heard.append(describe_other(capture, begin, end))
    heard.sort(key=lambda h: h["start"])
    return heard


def main():
    arguments = [a for a in sys.argv[1:] if a != "--verbose"]
    verbose = "--verbose" in sys.argv[1:]
    if len(arguments) != 2:
        fail("usage: cues.py CAPTURE SOUNDS_DIR [--verbose]")
    capture_path, sounds_dir = arguments
    try:
        capture = read_capture(capture_path)
        cues = {
            os.path.splitext(entry)[0]: read_cue(os.path.join(sounds_dir, entry))
            for entry in sorted(os.listdir(sounds_dir))
            if entry.endswith(".wav")
        }
    except OSError as error:
        fail(f"cannot read: {error}")
    if not cues:
        fail(f"no wave files in {sounds_dir}")
    for sound in sounds_heard(capture, cues):
        if verbose:
            print(f"{sound['name']} at {1000 * sound['start'] / RATE:.0f} ms, "
                  f"{sound['played']} of {sound['length']} samples heard")
        else:
            print(sound["name"])


if __name__ == "__main__":
    main()
