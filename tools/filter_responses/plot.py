#!/usr/bin/python3
"""Pictures of the tone stack's and the power-amplifier filter's magnitude
responses as their knobs sweep, drawn into docs/filter-responses/.

Compiles prototypes.cpp against the libraries of a built tree (default
build/), runs it, and evaluates each analog prototype |N(j w) / D(j w)|.

    cmake --build build --target quarnet_amp
    /usr/bin/python3 tools/filter_responses/plot.py [build folder]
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
OUT = os.path.join(ROOT, 'docs', 'filter-responses')
LIBS = ['amp/libquarnet_amp.a', 'dsp/libquarnet_dsp.a', 'framework/libquarnet_framework.a', 'core/libquarnet_core.a']


def prototypes(build):
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, 'prototypes')
        subprocess.run(['c++', '-std=c++17', '-O1', '-ffp-contract=off', '-I', ROOT,
                        os.path.join(ROOT, 'tools', 'filter_responses', 'prototypes.cpp')]
                       + [os.path.join(build, lib) for lib in LIBS] + ['-lpthread', '-o', exe], check=True)
        text = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in text.splitlines():
        name, knob, position, *coefficients = line.split()
        c = np.array([float(x) for x in coefficients])
        half = len(c) // 2
        rows.setdefault((name, knob), []).append((float(position), c[:half], c[half:]))
    return rows


def magnitude_db(den, num, f):
    s = 2j * np.pi * f
    return 20 * np.log10(np.abs(np.polyval(num[::-1], s) / np.polyval(den[::-1], s)))


def draw(rows, name, knobs, title, filename):
    f = np.logspace(np.log10(20), np.log10(20000), 400)
    fig, axes = plt.subplots(1, len(knobs), figsize=(3.4 * len(knobs), 2.8), sharey=True)
    colors = plt.cm.viridis(np.linspace(0, 0.9, 5))
    for ax, knob in zip(axes, knobs):
        for (position, den, num), color in zip(rows[(name, knob)], colors):
            ax.semilogx(f, magnitude_db(den, num, f), color=color, lw=1.2, label=f'{position:g}')
        ax.set_title(f'{knob} 0 to 1', fontsize=9)
        ax.set_xlabel('Hz', fontsize=8)
        ax.grid(True, which='both', lw=0.3)
        ax.tick_params(labelsize=7)
    axes[0].set_ylabel('dB', fontsize=8)
    axes[-1].legend(fontsize=7, loc='best', title='knob', title_fontsize=7)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, filename), dpi=80)
    plt.close(fig)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build'))
    rows = prototypes(build)
    os.makedirs(OUT, exist_ok=True)
    draw(rows, 'tonestack', ['bass', 'middle', 'treble'],
         'Tone stack (other knobs at the middle, volume full)', 'tonestack.png')
    draw(rows, 'poweramp', ['depth', 'presence'],
         'Power-amplifier filter (other knobs at the middle)', 'poweramp-filter.png')


if __name__ == '__main__':
    main()
