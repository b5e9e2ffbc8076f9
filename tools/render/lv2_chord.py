#!/usr/bin/env python3
"""A guitar chord for lv2apply, and how far two renderings of it lie apart.

  lv2_chord.py write <input.wav>
      an E major chord struck at sample 0 (48 kHz, stereo, 32-bit float, 1 s)
  lv2_chord.py compare <reference.wav> <other.wav> <limit in dB>
      prints the difference's level against the reference's, in dB, and ends
      with status 1 when it is above the limit (or the files differ in shape)

Used by scripts/check-debian-13.sh to compare the LV2 built on one Debian
release with the one built on another, each a fresh instance.
"""
import sys

import numpy as np
from scipy.io import wavfile

RATE = 48000


def chord():
    t = np.arange(RATE) / RATE
    # E2 B2 E3 G#3 B3 E4, each string a little later, decaying as a plucked one.
    notes = [82.41, 123.47, 164.81, 207.65, 246.94, 329.63]
    signal = np.zeros_like(t)
    for k, f in enumerate(notes):
        start = k * 0.004
        s = np.where(t >= start, t - start, 0.0)
        partials = sum(np.sin(2 * np.pi * f * n * s) / n ** 1.5 for n in range(1, 6))
        signal += np.where(t >= start, partials * np.exp(-s * 3.0), 0.0)
    signal *= 0.25 / np.max(np.abs(signal))
    return np.stack([signal, signal], axis=1).astype(np.float32)


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        wavfile.write(argv[2], RATE, chord())
        return 0
    if len(argv) == 5 and argv[1] == "compare":
        _, reference = wavfile.read(argv[2])
        _, other = wavfile.read(argv[3])
        limit = float(argv[4])
        if reference.shape != other.shape:
            print("the renderings differ in shape: %s and %s" % (reference.shape, other.shape))
            return 1
        reference = reference.astype(np.float64)
        difference = other.astype(np.float64) - reference
        power = np.sum(reference ** 2)
        if power == 0.0:
            print("the reference rendering is silent")
            return 1
        residual = np.sum(difference ** 2)
        level = -np.inf if residual == 0.0 else 10 * np.log10(residual / power)
        print("difference: %s dB against the reference (limit %g dB)"
              % ("-inf (bit for bit)" if residual == 0.0 else "%.1f" % level, limit))
        return 0 if level <= limit else 1
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
