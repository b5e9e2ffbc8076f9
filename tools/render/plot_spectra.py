#!/usr/bin/python3
"""Draws the spectra of the factory programs rendered by quarnet_render_programs.

    plot_spectra.py <folder with the WAV files> <docs folder>

For every program: the long-term average spectrum of its output (left
channel) over the whole test signal, with the dry signal's for reference,
its integrated loudness (from loudness.tsv in the docs folder, written by
the render tool) and its peak level; one contact sheet, spectra.png, in the
docs folder. The programs are drawn at the level they play at, not
normalised, so the curves compare as the ear does.
"""

import glob
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.io import wavfile  # noqa: E402
from scipy.signal import welch  # noqa: E402


def read(path):
    rate, data = wavfile.read(path)
    x = data.astype(np.float64)
    if data.dtype == np.int16:
        x /= 32768.0
    elif data.dtype == np.int32:
        # 24-bit files arrive left-aligned in 32 bits.
        x /= 2147483648.0
    if x.ndim == 2:
        x = x[:, 0]
    return rate, x


# Sixth-octave bands from 40 Hz to 20 kHz: a readable line, a small picture.
BANDS = 40.0 * 2.0 ** (np.arange(0, 9 * 6 + 1) / 6.0)


def spectrum_db(rate, x):
    """Power per Hz averaged over sixth-octave bands, in dB."""
    f, p = welch(x, fs=rate, nperseg=8192)
    centres, levels = [], []
    for low, high in zip(BANDS[:-1], BANDS[1:]):
        inside = (f >= low) & (f < high)
        if np.any(inside):
            centres.append(np.sqrt(low * high))
            levels.append(10.0 * np.log10(max(np.mean(p[inside]), 1e-20)))
    return np.array(centres), np.array(levels)


def file_stem(name):
    """The render tool's file name for a program."""
    return "".join(c.lower() if c.isalnum() else "-" for c in name)


def loudness_of(docs):
    path = os.path.join(docs, "loudness.tsv")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if "\t" in line]
    return {file_stem(r[0]): float(r[1]) for r in rows[1:]}


def sheet(count, columns=3):
    """A contact sheet of `count` panels that share their axes."""
    rows = (count + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=(4.0 * columns, 2.6 * rows), sharex=True, sharey=True)
    return fig, np.atleast_1d(axes).ravel()


def save_sheet(fig, axes, count, xlabel, legend_at, title, path, columns=3):
    """Blanks the unused panels, labels the sheet and writes it as a small PNG."""
    for ax in axes[count:]:
        ax.axis("off")
    for ax in axes[-columns:]:
        ax.set_xlabel(xlabel, fontsize=8)
    axes[0].legend(fontsize=7, loc=legend_at)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fig.savefig(path, dpi=70)
    print("wrote %s" % path)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    audio, docs = sys.argv[1], sys.argv[2]
    files = sorted(p for p in glob.glob(os.path.join(audio, "*.wav")) if os.path.basename(p) != "dry.wav")
    if not files:
        print("no rendered programs in %s" % audio)
        return 1
    loudness = loudness_of(docs)
    rate, dry = read(os.path.join(audio, "dry.wav"))
    fd, sd = spectrum_db(rate, dry)

    fig, axes = sheet(len(files))
    for ax, path in zip(axes, files):
        r, x = read(path)
        f, s = spectrum_db(r, x)
        peak = 20.0 * np.log10(max(np.max(np.abs(x)), 1e-12))
        stem = os.path.splitext(os.path.basename(path))[0]
        name = stem.replace("-", " ")
        ax.semilogx(fd, sd, color="0.6", linewidth=1.0, label="dry")
        ax.semilogx(f, s, color="C0", linewidth=1.4, label="program")
        lufs = "%.1f LUFS, " % loudness[stem] if stem in loudness else ""
        ax.set_title("%s (%speak %.1f dBFS)" % (name, lufs, peak), fontsize=9)
        ax.grid(True, which="both", alpha=0.3)
        ax.set_xlim(40, 20000)
        ax.set_ylim(-130, -40)
    save_sheet(fig, axes, len(files), "Hz", "lower left",
               "Factory programs at the level they play: long-term spectrum of plucked low E, chord and "
               "palm-muted riff (-12 dBFS in, 48 kHz), dB per Hz in sixth-octave bands",
               os.path.join(docs, "spectra.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
