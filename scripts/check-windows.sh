#!/bin/bash
# The Windows check, run as root on Debian 12 from a clone:
#
#   scripts/check-windows.sh
#
# Installs what it needs (scripts/install-deps.sh, MinGW-w64, Wine, NSIS),
# builds the Windows dependencies (scripts/build-windows-deps.sh, cached in
# build-windows-deps/), cross-builds into build-windows/, checks that the VST3
# and the program are 64-bit Windows files importing only Windows' own DLLs,
# runs the test suites under Wine through CTest, runs Steinberg's validator
# and pluginval for Windows on the VST3 (../shared/validators/windows, or
# $QUARNET_WINDOWS_VALIDATORS), builds the installer and installs and
# uninstalls it silently in a fresh Wine prefix, checking every file. Each
# step's result and time are printed at the end; the exit status is non-zero
# when one failed. Each check is a function run by step (see the list of
# steps at the end): a new check is one function and one line there.
#
# QUARNET_WINDOWS_DEPS: the dependencies' folder (build-windows-deps/);
# QUARNET_JOBS: parallel compile and test jobs (3); CORE: the one core the
# speed step pins both builds to (7), best a core nothing else runs on (the
# step compares two timings, and a shared core's load lands on them unevenly).
#
# What it cannot check: sound devices (there is no sound card; Windows Audio
# and DirectSound are only listed), ASIO and AAX (their SDKs are not here),
# and a real Windows machine (Wine stands in for one).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${QUARNET_JOBS:-3}
build=$root/build-windows
deps=${QUARNET_WINDOWS_DEPS:-$root/build-windows-deps}
validators=${QUARNET_WINDOWS_VALIDATORS:-$root/../shared/validators/windows}
work=$(mktemp -d /tmp/quarnet-check-windows.XXXXXX)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export QUARNET_WINDOWS_DEPS=$deps

summary=()
failed=0
started=$SECONDS

# step NAME COMMAND...: runs one step, notes its result and time.
step() {
  local name=$1 start=$SECONDS result=passed
  shift
  echo "=== $name"
  if ! "$@"; then
    result=FAILED
    failed=$((failed + 1))
  fi
  summary+=("$(printf '%-34s %-7s %5ds' "$name" "$result" $((SECONDS - start)))")
  echo "=== $name: $result"
  [ "$result" = passed ]
}

# in_prefix PREFIX COMMAND...: a Windows program in a Wine prefix of its own.
in_prefix() {
  local prefix=$1
  shift
  "$root/scripts/wine-run.sh" --prefix "$prefix" "$@"
}

# wait_for DEADLINE_SECONDS DESCRIPTION COMMAND...: checks again until the
# command succeeds; fails when the deadline passes.
wait_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then
      echo "gave up waiting for $what" >&2
      return 1
    fi
    sleep 0.2
  done
}

install_packages() {
  [ "$(id -u)" = 0 ] || { echo "run as root: it installs packages" >&2; return 1; }
  ./scripts/install-deps.sh >"$work/install-deps.log" 2>&1 || { tail -20 "$work/install-deps.log"; return 1; }
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y --no-install-recommends \
    g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 nsis \
    icoutils googletest dpkg-dev xvfb xauth xdotool imagemagick >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; return 1; }
}

build_deps() {
  ./scripts/build-windows-deps.sh "$deps" 2>"$work/deps.log" || { tail -30 "$work/deps.log"; return 1; }
}

cross_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake -DQUARNET_WINDOWS_DEPS="$deps" \
    >"$work/configure.log" 2>&1 || { tail -30 "$work/configure.log"; return 1; }
  cmake --build "$build" -j"$jobs" >"$work/build.log" 2>&1 || { grep -E 'error|FAILED' "$work/build.log" | head -40; return 1; }
}

# Windows' own DLLs, which every Windows x86-64 system has.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|winmm|ws2_32|wsock32|imm32|shlwapi|version|wininet|msvcrt|dwmapi|uuid|rpcrt4|crypt32|setupapi|dsound|avrt|opengl32|winspool\.drv|dxgi|d2d1|dwrite|d3d11|dcomp|shcore|iphlpapi|netapi32|secur32|userenv|bcrypt|ntdll|mfplat|mf|mfreadwrite|mfuuid|winhttp|powrprof|usp10|propsys|uxtheme|api-ms-win-[a-z0-9-]+)\.dll$'

check_binaries() {
  local ok=0 file dll
  for file in "$build/Quarnet.vst3/Contents/x86_64-win/Quarnet.vst3" "$build/Quarnet.exe"; do
    # Read whole before grep -q: its early exit would fail objdump's pipe (pipefail).
    if ! grep -q 'file format pei-x86-64' <<<"$(x86_64-w64-mingw32-objdump -f "$file")"; then
      echo "$file is no 64-bit Windows file" >&2
      ok=1
      continue
    fi
    while read -r dll; do
      if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
        echo "$file imports $dll, which is not Windows' own" >&2
        ok=1
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
    echo "$(basename "$file"): $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
  done
  # A GUI program: no console window opens with it.
  grep -q 'Subsystem.*(Windows GUI)' <<<"$(x86_64-w64-mingw32-objdump -p "$build/Quarnet.exe")" ||
    { echo "Quarnet.exe is not a GUI program" >&2; ok=1; }
  return $ok
}

# The suites under Wine. The JUCE suites' windows need a display for Wine:
# one Xvfb server for the whole run (Wine's desktop lives as long as its
# server). Prints passed, skipped and failed per suite (a test's CTest
# label; entries without one, the build's own checks, count as "other").
run_tests() {
  (cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest -j"$jobs" --output-on-failure --timeout 1800 --output-junit "$work/ctest.xml") >"$work/ctest.log" 2>&1
  local result=$?
  (cd "$build" && ctest --show-only=json-v1) >"$work/ctest-tests.json" 2>/dev/null
  python3 - "$work/ctest-tests.json" "$work/ctest.xml" <<'PYTHON'
import collections, json, sys, xml.etree.ElementTree as ET
labels = {}
for test in json.load(open(sys.argv[1]))["tests"]:
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels[test["name"]] = prop["value"][0]
counts = collections.defaultdict(collections.Counter)
for case in ET.parse(sys.argv[2]).getroot().iter("testcase"):
    status = case.get("status", "run")
    if case.find("failure") is not None or case.find("error") is not None or status == "fail":
        state = "failed"
    elif case.find("skipped") is not None or status in ("notrun", "disabled"):
        state = "skipped"
    else:
        state = "passed"
    counts[labels.get(case.get("name"), "other")][state] += 1
print("%-22s %7s %7s %7s" % ("suite", "passed", "skipped", "failed"))
for suite in sorted(counts):
    c = counts[suite]
    print("%-22s %7d %7d %7d" % (suite, c["passed"], c["skipped"], c["failed"]))
PYTHON
  grep -E 'tests passed|tests failed|\(Failed\)|\(Timeout\)|Not Run|\*\*\*Exception' "$work/ctest.log" | tail -40
  return $result
}

# A prefix whose common data folder holds the factory bank, as after the
# installation, for the validators' runs. Its first session (cmd, without a
# display) is over before this returns: a program started under an X server
# while that session still ran would join its desktop, which was made without
# a display and so has no graphics driver; such a program can make no window
# (pluginval then hung at its scan: JUCE's hidden message window was never
# made, and the messages its other threads posted went nowhere).
installed_prefix() {
  local prefix=$1
  in_prefix "$prefix" cmd /c exit >/dev/null 2>&1
  WINEPREFIX=$prefix "$wineserver" -w
  mkdir -p "$prefix/drive_c/ProgramData/Kelm Audio/Quarnet/Banks"
  cp "plugin/banks/KELM AUDIO.bank" "$prefix/drive_c/ProgramData/Kelm Audio/Quarnet/Banks/"
}

vst3_validator() {
  [ -f "$validators/vst3-validator.exe" ] || { echo "no $validators/vst3-validator.exe: skipped"; return 0; }
  installed_prefix "$work/prefix-vst3-validator"
  in_prefix "$work/prefix-vst3-validator" "$validators/vst3-validator.exe" -e "$build/Quarnet.vst3" \
    >"$work/vst3-validator.log" 2>&1
  local result=$?
  grep -E '^Result|tests (passed|failed)' "$work/vst3-validator.log" | tail -3
  [ $result = 0 ] && grep -q ' 0 tests failed' "$work/vst3-validator.log"
}

pluginval() {
  [ -f "$validators/pluginval.exe" ] || { echo "no $validators/pluginval.exe: skipped"; return 0; }
  installed_prefix "$work/prefix-pluginval"
  xvfb-run -a "$root/scripts/wine-run.sh" --prefix "$work/prefix-pluginval" "$validators/pluginval.exe" \
    --strictness-level 10 --timeout-ms 300000 --validate "$build/Quarnet.vst3" >"$work/pluginval.log" 2>&1
  local result=$?
  grep -E '^Starting test|!!! Test|\*\*\* FAILED' "$work/pluginval.log" | tail -40
  [ $result = 0 ] && ! grep -qE '!!! Test|\*\*\* FAILED' "$work/pluginval.log"
}

build_installer() {
  installer=$(./scripts/build-windows-installer.sh "$build" "$deps" 2>"$work/installer.log") ||
    { tail -20 "$work/installer.log"; return 1; }
  echo "$installer ($(du -h "$installer" | cut -f1))"
}

# Installs silently into a fresh prefix, checks every file, starts the
# program as a new user, uninstalls silently and checks that only the user's
# files are left.
install_and_uninstall() {
  local prefix=$work/prefix-installer ok=0 file
  local c=$prefix/drive_c
  in_prefix "$prefix" cmd /c exit >/dev/null 2>&1
  in_prefix "$prefix" "$installer" /S || { echo "the installer failed" >&2; return 1; }
  # A silent installer returns before its work is done under Wine's start:
  # the uninstaller appears last.
  wait_for 120 "the installation" test -f "$c/Program Files/Quarnet/Uninstall.exe" || return 1
  local installed=(
    "Program Files/Quarnet/Quarnet.exe"
    "Program Files/Quarnet/Licences/Quarnet.txt"
    "Program Files/Quarnet/Licences/JUCE.txt"
    "Program Files/Quarnet/Licences/VST3-SDK.txt"
    "Program Files/Quarnet/Licences/FFTW.txt"
    "Program Files/Quarnet/Licences/soxr.txt"
    "Program Files/Quarnet/Licences/libpng.txt"
    "Program Files/Quarnet/Licences/libjpeg-turbo.txt"
    "Program Files/Quarnet/Licences/zlib.txt"
    "Program Files/Quarnet/Licences/MinGW-w64-runtime.txt"
    "Program Files/Common Files/VST3/Quarnet.vst3/Contents/x86_64-win/Quarnet.vst3"
    "ProgramData/Kelm Audio/Quarnet/Resources/Quarnet.rsc"
    "ProgramData/Kelm Audio/Quarnet/Banks/KELM AUDIO.bank"
    "ProgramData/Microsoft/Windows/Start Menu/Programs/Quarnet.lnk"
  )
  for file in "${installed[@]}"; do
    [ -f "$c/$file" ] || { echo "not installed: C:\\$file" >&2; ok=1; }
  done
  ls "$c/ProgramData/VST3 Presets/Kelm Audio/Quarnet/"*.vstpreset >/dev/null 2>&1 ||
    { echo "no factory presets in C:\\ProgramData\\VST3 Presets\\Kelm Audio\\Quarnet" >&2; ok=1; }
  cmp -s "$build/Quarnet.exe" "$c/Program Files/Quarnet/Quarnet.exe" || { echo "Quarnet.exe differs" >&2; ok=1; }

  # A bank of the user's own, which the uninstaller must leave.
  local user_banks="$c/users/$(id -un)/Documents/Kelm Audio/Quarnet/Banks"
  mkdir -p "$user_banks"
  echo '{}' > "$user_banks/MINE.bank"

  in_prefix "$prefix" "C:\\Program Files\\Quarnet\\Uninstall.exe" /S || { echo "the uninstaller failed" >&2; return 1; }
  # The uninstaller copies itself away and runs from there: wait for its end.
  wait_for 120 "the uninstallation" bash -c "[ ! -e \"$c/Program Files/Quarnet\" ]" || ok=1
  local left
  left=$(cd "$c" && find "Program Files/Quarnet" "Program Files/Common Files/VST3/Quarnet.vst3" "ProgramData/Kelm Audio" \
    "ProgramData/VST3 Presets" "ProgramData/Microsoft/Windows/Start Menu/Programs/Quarnet.lnk" 2>/dev/null)
  [ -z "$left" ] || { echo "left behind by the uninstaller:" >&2; echo "$left" >&2; ok=1; }
  [ -f "$user_banks/MINE.bank" ] || { echo "the uninstaller removed the user's bank" >&2; ok=1; }
  return $ok
}

# The steps, in order. A step that the next ones need stops them when it
# fails (the cross build, the installer).
step "packages" install_packages
step "Windows dependencies" build_deps
if step "cross build" cross_build; then
  step "64-bit Windows files, system DLLs" check_binaries
  step "test suites under Wine" run_tests
  step "Steinberg's validator (Windows)" vst3_validator
  step "pluginval, strictness 10 (Windows)" pluginval
  # The sound and speed against the Linux build (a Linux Release tree in
  # build-release, built the first time), and the program for a new user.
  step "same sound as Linux, every program at 2x/4x/8x" env BUILD_DIR="$root/build-release" WINDOWS_BUILD_DIR="$build" QUARNET_JOBS="$jobs" "$root/tools/render/compare_with_windows.sh" sound
  step "same speed as Linux, one core" env BUILD_DIR="$root/build-release" WINDOWS_BUILD_DIR="$build" QUARNET_JOBS="$jobs" "$root/tools/render/compare_with_windows.sh" speed
  step "the program as a new Windows user" "$root/tests/standalone/program/windows_first_start.sh" "$build/Quarnet.exe" "$build/resources/Quarnet.rsc" "$work/program"
  if step "installer" build_installer; then
    step "silent install and uninstall" install_and_uninstall
  fi
fi

echo
echo "=== Windows check: logs in $work"
printf '%s\n' "${summary[@]}"
echo "total $((SECONDS - started)) s"
[ $failed = 0 ]
