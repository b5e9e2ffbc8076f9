#!/usr/bin/env bash
# Times Quarnet against guitarix's gx_amp (Debian's guitarix-lv2), the free
# peer: builds the plug-ins and the timing tool as a Release build (BUILD_DIR,
# default build-release) and runs tools/render/CompareWithPeer.cpp on one core
# (CORE, default 2), both plug-ins alternately, at blocks 1, 8, 16, 32, 128 and
# 512 and factors 2x, 4x and 8x, 60 s of plucked tone, 5 rounds, medians.
# Arguments go to the tool, e.g.
#
#     tools/render/compare_with_peer.sh --seconds 3 --blocks 1,8,16 --factors 2
#     tools/render/compare_with_peer.sh --prepared 4096     # Quarnet prepared for 4096 frames
#
# QUARNET_FORMAT=LV2 hosts Quarnet.lv2 instead of Quarnet.vst3; PEER_BUNDLE
# names another peer bundle. Figures taken while other work runs on the
# machine are lower than on an idle one; the load average is printed with them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-release}
core=${CORE:-2}
peer=${PEER_BUNDLE:-/usr/lib/lv2/gx_amp.lv2}
bundle=$build/Quarnet.vst3
[ "${QUARNET_FORMAT:-VST3}" = LV2 ] && bundle=$build/Quarnet.lv2
if [ ! -f "$peer/manifest.ttl" ]; then
  echo "no peer bundle at $peer (Debian's guitarix-lv2)" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quarnet_compare_with_peer
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
printf '%s, core %s, Release build; load average %s\n' "$cpu" "$core" "$(cut -d' ' -f1-3 /proc/loadavg)"
# The hosted plug-ins want an X display for JUCE's event loop: a private
# virtual one.
xvfb-run -a taskset -c "$core" "$build/plugin/quarnet_compare_with_peer" "$@" "$bundle" "plugin/banks/KELM AUDIO.bank" "$peer"
printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
