#!/usr/bin/python3
"""Pictures of how the preamplifier and the whole head sound, drawn into
docs/amp-sound/: the level transfer curve of a 1 kHz sine as its level sweeps,
the harmonic spectrum of that sine at -40 dBFS for three "Preamp Gain"
settings, three periods of the output waveform, and a guitar phrase (a plucked
low E, then an E major chord, at -12 dBFS) before and after the head. All at
four times 44.1 kHz.

Compiles render.cpp against the libraries of a built tree (default build/),
runs it and plots what it prints.

    cmake --build build --target quarnet_amp
    /usr/bin/python3 tools/amp_sound/plot.py [build folder]
"""
import os
import subprocess
import sys
import tempfile

import matplotlib
matplotlib.use('Agg')
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
OUT = os.path.join(ROOT, 'docs', 'amp-sound')
LIBS = ['amp/libquarnet_amp.a', 'dsp/libquarnet_dsp.a', 'framework/libquarnet_framework.a', 'core/libquarnet_core.a']
RATE = 176400.0
MODELS = [('preamp', 'Preamplifier'), ('head', 'Head (defaults)')]
GAINS = ['0.00', '0.50', '1.00']
COLORS = dict(zip(GAINS, ['#1b9e77', '#d95f02', '#7570b3']))


def render(build):
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, 'render')
        subprocess.run(['c++', '-std=c++17', '-O2', '-ffp-contract=off', '-I', ROOT, '-I', os.path.join(ROOT, 'tests'),
                        os.path.join(ROOT, 'tools', 'amp_sound', 'render.cpp')]
                       + [os.path.join(build, lib) for lib in LIBS] + ['-lpthread', '-o', exe], check=True)
        text = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    data = {}
    for line in text.splitlines():
        tag, *rest = line.split()
        if tag == 'levels':
            model, gain, level_in, level_out = rest
            data.setdefault(('levels', model, gain), []).append((float(level_in), float(level_out)))
        elif tag in ('harmonics', 'sine'):
            model, gain, *values = rest
            data[(tag, model, gain)] = np.array([float(v) for v in values])
        else:
            model, *values = rest
            data[(tag, model)] = np.array([float(v) for v in values])
    return data


def transfer(data):
    fig, axes = plt.subplots(1, 2, figsize=(8, 3), sharey=True)
    for ax, (model, title) in zip(axes, MODELS):
        for gain in GAINS:
            points = np.array(data[('levels', model, gain)])
            ax.plot(points[:, 0], points[:, 1], color=COLORS[gain], lw=1.3, label=gain)
        ax.plot([-70, 0], [-70, 0], color='grey', lw=0.6, ls='--')
        ax.set_title(title, fontsize=9)
        ax.set_xlabel('1 kHz input, dBFS', fontsize=8)
        ax.grid(True, lw=0.3)
        ax.tick_params(labelsize=7)
    axes[0].set_ylabel('output fundamental, dBFS', fontsize=8)
    axes[-1].legend(fontsize=7, title='Preamp Gain', title_fontsize=7, loc='lower right')
    fig.suptitle('Level transfer: the preamplifier saturates early and holds its level', fontsize=10)
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, 'transfer.png'), dpi=80)
    plt.close(fig)


def harmonics(data):
    fig, axes = plt.subplots(1, 2, figsize=(8, 3), sharey=True)
    k = np.arange(1, 21)
    for ax, (model, title) in zip(axes, MODELS):
        for i, gain in enumerate(GAINS):
            h = data[('harmonics', model, gain)]
            db = 20 * np.log10(np.maximum(h / h[0], 1e-9))
            ax.bar(k + (i - 1) * 0.27, db + 100, bottom=-100, width=0.27, color=COLORS[gain], label=gain)
        ax.set_title(title + ', 1 kHz at -40 dBFS', fontsize=9)
        ax.set_xlabel('harmonic', fontsize=8)
        ax.set_xticks(k[::2])
        ax.set_ylim(-100, 5)
        ax.grid(True, axis='y', lw=0.3)
        ax.tick_params(labelsize=7)
    axes[0].set_ylabel('dB below the fundamental', fontsize=8)
    axes[-1].legend(fontsize=7, title='Preamp Gain', title_fontsize=7, loc='upper right')
    fig.suptitle('Harmonic spectrum: even and odd harmonics from asymmetric valves', fontsize=10)
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, 'harmonics.png'), dpi=80)
    plt.close(fig)


def waveforms(data):
    fig, axes = plt.subplots(2, 2, figsize=(8, 4.6))
    for col, (model, title) in enumerate(MODELS):
        ax = axes[0][col]
        for gain in GAINS:
            y = data[('sine', model, gain)]
            ax.plot(np.arange(len(y)) / RATE * 1000, y, color=COLORS[gain], lw=1.1, label=gain)
        ax.set_title(title + ': 1 kHz at -40 dBFS', fontsize=9)
        ax.set_xlabel('ms', fontsize=8)
        ax.grid(True, lw=0.3)
        ax.tick_params(labelsize=7)
        ax = axes[1][col]
        x = data[('phraseInput', 'guitar')]
        y = data[('phrase', model)]
        t = np.arange(len(y)) * 16 / RATE
        ax.plot(t, y, color='#d95f02', lw=0.5, label='out')
        ax.plot(t, x, color='black', lw=0.4, alpha=0.8, label='guitar in')
        ax.set_title(title + ': guitar at -12 dBFS, gain 0.5', fontsize=9)
        ax.set_xlabel('s', fontsize=8)
        ax.set_ylim(-0.55, 0.55)
        ax.grid(True, lw=0.3)
        ax.tick_params(labelsize=7)
    axes[0][-1].legend(fontsize=7, title='Preamp Gain', title_fontsize=7, loc='lower right')
    axes[1][-1].legend(fontsize=7, loc='lower right')
    fig.suptitle('Output waveforms', fontsize=10)
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, 'waveforms.png'), dpi=80)
    plt.close(fig)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build'))
    data = render(build)
    os.makedirs(OUT, exist_ok=True)
    transfer(data)
    harmonics(data)
    waveforms(data)


if __name__ == '__main__':
    main()
