#!/usr/bin/python3
"""Draws the aliasing spectra written by quarnet_measure_aliasing.

    plot_aliasing.py <folder with the spectra> <docs folder>

One panel per factory program: the output spectrum for the sine near 1, 3
and 5 kHz (-6 dBFS in, 48 kHz, 2^16 points, Blackman-Harris), in dB against
the fundamental, with the measured aliasing; one picture, aliasing.png, in
the docs folder. Everything that is not a harmonic's peak is aliasing.
"""

import glob
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "render"))
from plot_spectra import save_sheet, sheet  # noqa: E402

RATE = 48000.0
TONES = (1000, 3000, 5000)
COLOURS = {1000: "C0", 3000: "C2", 5000: "C3"}


def read(path):
    with open(path, encoding="utf-8") as f:
        name, factor, bin_, figure = f.readline()[2:].rstrip("\n").split("\t")
        db = np.array([float(line) for line in f])
    return name, factor, int(bin_), float(figure), db


def peaks(db, width=16):
    """The largest value of each group of bins: a readable line that keeps
    every peak."""
    n = len(db) // width * width
    return db[:n].reshape(-1, width).max(axis=1), width


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    folder, docs = sys.argv[1], sys.argv[2]
    programs = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.txt"))):
        name, factor, bin_, figure, db = read(path)
        tone = int(os.path.splitext(path)[0].rsplit("-", 1)[1])
        programs.setdefault(name, {"factor": factor})[tone] = (bin_, figure, db)
    if not programs:
        print("no spectra in %s" % folder)
        return 1
    names = sorted(programs, key=str.lower)
    fig, axes = sheet(len(names))
    for ax, name in zip(axes, names):
        entry = programs[name]
        figures = []
        for tone in TONES:
            if tone not in entry:
                continue
            bin_, figure, db = entry[tone]
            line, width = peaks(db)
            f = (np.arange(len(line)) * width + width / 2) * RATE / (2 * (len(db) - 1))
            ax.plot(f / 1000.0, line, color=COLOURS[tone], linewidth=0.8, label="%d kHz" % (tone // 1000))
            figures.append("%.0f" % figure)
        ax.set_title("%s (%s): %s dB" % (name, entry["factor"], " / ".join(figures)), fontsize=8)
        ax.grid(True, alpha=0.3)
        ax.set_xlim(0, 20)
        ax.set_ylim(-160, 5)
    save_sheet(fig, axes, len(names), "kHz", "lower right",
               "Factory programs as shipped: output spectrum of a -6 dBFS sine near 1, 3 and 5 kHz, dB against "
               "the fundamental (title: aliasing at 1 / 3 / 5 kHz)", os.path.join(docs, "aliasing.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
