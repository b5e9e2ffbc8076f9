#!/usr/bin/env bash
# Measures what each factory program costs: builds the plug-in and the render
# tool as a Release build (BUILD_DIR, default build-release), plays every
# program on one core (CORE, default 2) and writes its real-time factor with
# its oversampling factor into docs/factory-bank/cost.tsv, together with the
# processor and the load average when it ran (figures taken while other work
# runs on the machine are lower than on an idle one). Then the bank's README.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-release}
core=${CORE:-2}
out=docs/factory-bank/cost.tsv
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quarnet_render_programs
load_before=$(cut -d' ' -f1 /proc/loadavg)
# On a private virtual display, which the hosted plug-in's event loop wants.
xvfb-run -a taskset -c "$core" "$build/plugin/quarnet_render_programs" --cost "$build/Quarnet.vst3" "plugin/banks/KELM AUDIO.bank" \
  "$out"
load_after=$(cut -d' ' -f1 /proc/loadavg)
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
printf '# %s, one core, Release build, %s; load average %s before, %s after (%s cores)\n' \
  "$cpu" "$(date -u +%Y-%m-%d)" "$load_before" "$load_after" "$(nproc)" >>"$out"
/usr/bin/python3 tools/factory_bank/make_factory_bank.py
