#!/usr/bin/python3
"""Test signals for the plug-ins' renders, and how far two renders differ.

    renders.py tone <out.wav>                write a plucked G3 (196 Hz), 16-bit
    renders.py chord <out.wav>               write a strummed G major chord, 32-bit float
    renders.py compare <label> <reference.wav> <other.wav> [<bound dB>]

compare prints the difference's energy relative to the reference's, in dB
("<label>: -75.3 dB from the reference render"), and fails when the two
differ in length, hold no 32-bit float samples, or differ by more than the
bound (default -60 dB).
"""
import math
import struct
import sys
import wave

RATE = 48000


def plucked(frequency, t):
    return math.exp(-t / 0.2) * math.sin(2 * math.pi * frequency * t)


def write(path, samples, float_samples):
    if not float_samples:
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))
        return
    # The wave module writes integer PCM only: a WAVE_FORMAT_IEEE_FLOAT file by hand.
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def samples(path):
    data = open(path, "rb").read()
    position, bits, values = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            bits = struct.unpack("<H", body[14:16])[0]
        elif chunk == b"data" and bits == 32:
            values = struct.unpack("<%df" % (len(body) // 4), body)
        position += 8 + size + (size & 1)
    return values


def compare(label, reference_path, other_path, bound):
    reference, other = samples(reference_path), samples(other_path)
    if not reference or not other or len(reference) != len(other):
        sys.exit("%s: the renders differ in length or hold no 32-bit float samples" % label)
    energy = sum(x * x for x in reference)
    difference = sum((x - y) ** 2 for x, y in zip(reference, other))
    if energy == 0.0 or not math.isfinite(difference):
        sys.exit("%s: the reference render is silent or the other one not finite" % label)
    db = -math.inf if difference == 0.0 else 10.0 * math.log10(difference / energy)
    print("%s: %.1f dB from the reference render" % (label, db))
    if db > bound:
        sys.exit("%s: beyond %.0f dB" % (label, bound))


def main(argv):
    if len(argv) == 3 and argv[1] == "tone":
        write(argv[2], [0.5 * plucked(196.0, i / RATE) for i in range(RATE // 2)], False)
    elif len(argv) == 3 and argv[1] == "chord":
        # G major strummed down, 15 ms between strings, a second long.
        notes = [98.0, 123.47, 146.83, 196.0, 246.94, 392.0]
        signal = []
        for i in range(RATE):
            t = i / RATE
            signal.append(0.12 * sum(plucked(f, t - 0.015 * k) for k, f in enumerate(notes) if t >= 0.015 * k))
        write(argv[2], signal, True)
    elif len(argv) in (5, 6) and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4], float(argv[5]) if len(argv) == 6 else -60.0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
