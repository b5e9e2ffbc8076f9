#!/usr/bin/env bash
# Plays every program of the factory bank through the built plug-in and
# measures it: builds Quarnet.vst3 and the tools in the build folder
# (BUILD_DIR, default build), writes the WAV files and the aliasing spectra
# into the folder given (default build/factory-bank-audio; they are too large
# for the repository), the figures (loudness, peak, band balance, aliasing)
# and the pictures (spectra.png, aliasing.png) into docs/factory-bank/, and
# then the bank's README with those figures. Exit status 1 when a program's
# output is not finite, peaks above -1 dBFS or aliases above the limits.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
audio=${1:-$build/factory-bank-audio}
bank="plugin/banks/KELM AUDIO.bank"
docs=docs/factory-bank
cmake --build "$build" --target quarnet_render_programs quarnet_measure_aliasing
# The hosted plug-in wants an X display for JUCE's event loop: a private
# virtual one, so no other display (nor its going away) matters.
status=0
xvfb-run -a "$build/plugin/quarnet_render_programs" "$build/Quarnet.vst3" "$bank" "$audio" "$docs/loudness.tsv" || status=$?
xvfb-run -a "$build/plugin/quarnet_measure_aliasing" "$build/Quarnet.vst3" "$bank" "$docs/aliasing.tsv" "$audio/aliasing" ||
  status=$?
/usr/bin/python3 tools/render/plot_spectra.py "$audio" "$docs"
/usr/bin/python3 tools/measure/plot_aliasing.py "$audio/aliasing" "$docs"
/usr/bin/python3 tools/factory_bank/make_factory_bank.py
exit "$status"
