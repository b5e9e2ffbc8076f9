#!/usr/bin/env bash
# Sets the Windows build beside the Linux build on this machine:
#
#   tools/render/compare_with_windows.sh [sound] [speed]     (both when none is named)
#
# sound  every factory program rendered at 2x, 4x and 8x through the Windows
#        VST3 under Wine (quarnet_render_programs built for Windows) and
#        through the Linux VST3 (the same tool built for Linux), on the same
#        input: each pair may differ by no more than -60 dB (the difference's
#        energy relative to the Linux render's, scripts/lib/renders.py).
#        Prints the worst pair of each factor.
# speed  the amplifier's time per block, through each VST3 as a host calls
#        it (quarnet_compare_with_peer, Quarnet alone: "American Clean",
#        60 s of plucked low E, median of 5 rounds of this thread's CPU time,
#        which Wine counts in steps of 10 ms; three runs of each build for
#        each block size and factor, alternately, the best one's)
#        at 2x, 4x and 8x in blocks of 32, 128 and 512, both builds on one
#        core (CORE, default 7): Windows' time under Wine may be at most 10 %
#        above Linux's (SPEED_BOUND, default 1.10).
#
# Builds what it runs: the Linux Release build in BUILD_DIR (default
# build-release) and the cross build in WINDOWS_BUILD_DIR (default
# build-windows; configured as scripts/check-windows.sh does when it is not
# yet, with QUARNET_WINDOWS_DEPS, default build-windows-deps). Wine runs in a
# prefix of the check's own (a new Windows user) on a private X server. The
# renders and logs stay in a temporary folder, named at the end; exit status
# non-zero when a comparison fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=$(realpath -m "${BUILD_DIR:-build-release}")
windows_build=$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")
deps=$(realpath -m "${QUARNET_WINDOWS_DEPS:-build-windows-deps}")
jobs=${QUARNET_JOBS:-3}
core=${CORE:-7}
speed_bound=${SPEED_BOUND:-1.10}
bank="plugin/banks/KELM AUDIO.bank"
python=/usr/bin/python3
source "$root/scripts/lib/private-display.sh"

what=("$@")
[ ${#what[@]} -gt 0 ] || what=(sound speed)
for each in "${what[@]}"; do
  case $each in
    sound | speed) ;;
    *) echo "usage: $0 [sound] [speed]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/quarnet-compare-with-windows.XXXXXX)
cleanup() { stop_private_display; }
trap cleanup EXIT

echo "building the Linux tools in $build and the Windows tools in $windows_build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/configure-linux.log" 2>&1 ||
  { tail -20 "$work/configure-linux.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target quarnet_render_programs quarnet_compare_with_peer >"$work/build-linux.log" 2>&1 ||
  { grep -E 'error|FAILED' "$work/build-linux.log" | head -20; exit 1; }
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
  cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake -DQUARNET_WINDOWS_DEPS="$deps" \
    >"$work/configure-windows.log" 2>&1 || { tail -20 "$work/configure-windows.log"; exit 1; }
fi
cmake --build "$windows_build" -j"$jobs" --target quarnet_render_programs quarnet_compare_with_peer \
  >"$work/build-windows.log" 2>&1 || { grep -E 'error|FAILED' "$work/build-windows.log" | head -20; exit 1; }

# JUCE's message loop wants a display on both systems: one of the check's own.
PRIVATE_DISPLAY_GLX=1 start_private_display "$work"

# A Linux path as the Windows programs see it (Wine maps / to Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
wine_in_prefix() { "$root/scripts/wine-run.sh" --prefix "$work/prefix" "$@"; }
# JUCE 7.0.5's VST3 hosting on Windows loads the module file, not its bundle
# folder.
windows_vst3=$(windows_path "$windows_build/Quarnet.vst3/Contents/x86_64-win/Quarnet.vst3")

status=0

sound() {
  local factor file name label line db worst worst_name failed=0
  for factor in 2 4 8; do
    "$build/plugin/quarnet_render_programs" --factor "$factor" "$build/Quarnet.vst3" "$bank" "$work/linux-${factor}x" \
      >"$work/render-linux-${factor}x.log" 2>&1 ||
      { echo "the Linux render at ${factor}x failed" >&2; cat "$work/render-linux-${factor}x.log" >&2; return 1; }
    wine_in_prefix "$windows_build/plugin/quarnet_render_programs.exe" --factor "$factor" \
      "$windows_vst3" "$(windows_path "$root/$bank")" \
      "$(windows_path "$work/windows-${factor}x")" >"$work/render-windows-${factor}x.log" 2>&1 ||
      { echo "the Windows render at ${factor}x failed" >&2; cat "$work/render-windows-${factor}x.log" >&2; return 1; }
  done
  echo "difference of each Windows render from the Linux one (dB of the Linux render's energy):"
  for factor in 2 4 8; do
    worst=-inf
    worst_name=
    for file in "$work/linux-${factor}x"/*.wav; do
      name=$(basename "$file" .wav)
      [ "$name" = dry ] && continue
      label="${factor}x $name"
      if ! line=$("$python" scripts/lib/renders.py compare "$label" "$file" "$work/windows-${factor}x/$name.wav" -60 2>&1); then
        echo "$line" >&2
        failed=1
        continue
      fi
      echo "  $line"
      db=$(printf '%s\n' "$line" | sed -n 's/.*: \(-\?[0-9.inf]*\) dB from.*/\1/p')
      if [ "$worst" = -inf ] || { [ "$db" != -inf ] && awk -v a="$db" -v b="$worst" 'BEGIN { exit !(a > b) }'; }; then
        worst=$db
        worst_name=$name
      fi
    done
    [ -f "$work/windows-${factor}x/dry.wav" ] || { echo "no Windows renders at ${factor}x" >&2; failed=1; }
    echo "worst at ${factor}x: $worst dB ($worst_name)"
  done
  return $failed
}

# The tool's lines "<block> <factor>x <median>x (...)" as "<block> <factor> <median>".
medians() { sed -n 's/^ *\([0-9][0-9]*\) *\([0-9]\)x  *\([0-9.][0-9.]*\)x .*/\1 \2 \3/p' "$1"; }

# "<block>/<factor> <median>" with the higher median of the logs' for each.
best_medians() {
  local log
  for log in "$@"; do medians "$log"; done |
    awk '{ key = $1 "/" $2; if (!(key in best) || $3 > best[key]) best[key] = $3 } END { for (k in best) print k, best[k] }' | sort
}

speed() {
  local options=(--seconds 60 --rounds 5) pass block factor
  echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), core $core; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  # Each block size and factor three times for each build, alternately: a
  # run that other work on the machine slowed shows as the lower of a
  # build's three, and both builds meet the same spell of the machine's load.
  for block in 32 128 512; do
    for factor in 2 4 8; do
      for pass in 1 2 3; do
        taskset -c "$core" "$build/plugin/quarnet_compare_with_peer" "${options[@]}" --blocks "$block" --factors "$factor" \
          "$build/Quarnet.vst3" "$bank" >"$work/speed-linux-$block-$factor-$pass.log" 2>&1 ||
          { echo "the Linux timing failed" >&2; cat "$work/speed-linux-$block-$factor-$pass.log" >&2; return 1; }
        taskset -c "$core" "$root/scripts/wine-run.sh" --prefix "$work/prefix" \
          "$windows_build/plugin/quarnet_compare_with_peer.exe" "${options[@]}" --blocks "$block" --factors "$factor" \
          "$windows_vst3" "$(windows_path "$root/$bank")" >"$work/speed-windows-$block-$factor-$pass.log" 2>&1 ||
          { echo "the Windows timing failed" >&2; cat "$work/speed-windows-$block-$factor-$pass.log" >&2; return 1; }
      done
    done
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  # Real-time factors are seconds of audio per second of CPU: Windows' time
  # per block over Linux's is Linux's factor over Windows'.
  join <(best_medians "$work"/speed-linux-*.log) <(best_medians "$work"/speed-windows-*.log) |
    sort -t/ -k1,1n -k2,2n |
    awk -v bound="$speed_bound" '
      BEGIN { printf "%6s %6s %14s %14s %8s\n", "block", "factor", "Linux (x rt)", "Wine (x rt)", "ratio"; failed = 0 }
      {
        split($1, key, "/"); ratio = $2 / $3
        flag = ratio > bound ? "  ABOVE " bound : ""
        if (ratio > bound) failed = 1
        printf "%6d %5dx %14.2f %14.2f %8.3f%s\n", key[1], key[2], $2, $3, ratio, flag
        rows++
      }
      END { if (rows != 9) { print "expected 9 timings, found " rows > "/dev/stderr"; failed = 1 }; exit failed }'
}

for each in "${what[@]}"; do
  echo "=== $each"
  "$each" || status=1
done
echo "renders and logs in $work"
exit $status
