#!/usr/bin/env bash
# Plays every program of the factory bank through the built plug-in and draws
# their spectra: builds Quarnet.vst3 and the render tool in the build folder
# (BUILD_DIR, default build), writes the WAV files into the folder given
# (default build/factory-bank-audio; they are too large for the repository)
# and the contact sheet into docs/factory-bank/spectra.png. Exit status 1
# when a program's output peak is not finite or outside -24..-3 dBFS.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
audio=${1:-$build/factory-bank-audio}
cmake --build "$build" --target quarnet_render_programs
status=0
"$build/plugin/quarnet_render_programs" "$build/Quarnet.vst3" "plugin/banks/KELM AUDIO.bank" "$audio" || status=$?
/usr/bin/python3 tools/render/plot_spectra.py "$audio" docs/factory-bank
exit "$status"
