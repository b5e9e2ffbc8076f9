#!/usr/bin/env bash
# The arm64 (aarch64) build, checked on this x86-64 Debian 12 machine with
# Debian's cross compilers and qemu-user. Run as root from a clone:
#
#   scripts/check-arm64.sh
#
# 1. installs what it needs: the arm64 architecture in dpkg, the cross
#    compilers, qemu-user and the :arm64 development packages the build links;
#    juce-modules-source:arm64 (for its juce_lv2_helper) and lilv-utils:arm64
#    (lv2apply) only unpacked into build-arm64-debs/, as neither can be
#    installed beside the build machine's copy;
# 2. cross-builds everything (plug-ins, program, tools, test suites) into
#    build-arm64/ with cmake/toolchain-aarch64-linux-gnu.cmake; the build's own
#    programs (artwork, LV2 helper, VST3 preset writer) run under qemu-aarch64;
# 3. runs, through CTest under qemu-aarch64, the suites that need no display
#    and no JACK (core, framework, DSP, amplifier, JUCE glue) and the
#    reference-output check: every factory program at every factor within
#    -60 dB of the x86 references;
# 4. builds the arm64 package into build-package-arm64/ (scripts/build-package.sh
#    with DEB_HOST_ARCH=arm64: Debian's arm64 flags, stripped, with its
#    debug-symbol package, lintian clean);
# 5. plays a strummed chord through the package's LV2 bundle with the arm64
#    lv2apply under qemu, and through the x86 build's bundle (build/) with
#    the native lv2apply: the two within -60 dB.
#
# Exits non-zero at the first step that fails. CMAKE_BUILD_PARALLEL_LEVEL and
# QUARNET_CHECK_JOBS (CTest) limit the parallel jobs (default: one per core).
# docs/arm64.md says what this covers and what it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
jobs=${QUARNET_CHECK_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
start=$SECONDS
step() { echo "=== arm64 check: $* ($((SECONDS - start)) s)"; }

[ "$(id -u)" = 0 ] || { echo "run as root: it installs packages" >&2; exit 1; }

step "installing the cross compilers, qemu-user and the arm64 libraries"
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture arm64
apt-get update
apt-get install -y --no-install-recommends crossbuild-essential-arm64 qemu-user qemu-user-binfmt cmake ninja-build pkg-config \
  dpkg-dev file lintian lilv-utils lv2-dev python3 \
  libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64 \
  libsoxr-dev:arm64 libfftw3-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libasound2-dev:arm64 \
  libjack-jackd2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64 libx11-dev:arm64 libxrandr-dev:arm64 \
  libxinerama-dev:arm64 libxcursor-dev:arm64 libxcomposite-dev:arm64 libxext-dev:arm64 libgl-dev:arm64 \
  libcurl4-openssl-dev:arm64 liblilv-0-0:arm64 libsndfile1:arm64 juce-modules-source
# The suites start arm64 programs of their own (the lock tests' second
# process), which the kernel hands to qemu only when qemu-aarch64 is
# registered with binfmt_misc. qemu-user-binfmt registers it through systemd;
# where systemd does not run (a container, a chroot), register it here.
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  /usr/lib/systemd/systemd-binfmt /usr/lib/binfmt.d/qemu-aarch64.conf
fi
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || { echo "qemu-aarch64 is not registered with binfmt_misc" >&2; exit 1; }

debs=$source/build-arm64-debs
rm -rf "$debs"
mkdir -p "$debs"
(cd "$debs" && chown _apt: . 2>/dev/null; apt-get download juce-modules-source:arm64 lilv-utils:arm64)
for deb in "$debs"/*.deb; do
  dpkg-deb -x "$deb" "$debs/root"
done
export QUARNET_JUCE_LV2_HELPER=$debs/root/usr/lib/aarch64-linux-gnu/juce/juce_lv2_helper
[ -x "$QUARNET_JUCE_LV2_HELPER" ] || { echo "no $QUARNET_JUCE_LV2_HELPER in juce-modules-source:arm64" >&2; exit 1; }

step "cross-building into build-arm64"
cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchain-aarch64-linux-gnu.cmake"
cmake --build build-arm64
for binary in build-arm64/Quarnet.lv2/Quarnet.so build-arm64/Quarnet.vst3/Contents/aarch64-linux/Quarnet.so \
  build-arm64/quarnet; do
  file -L "$binary" | grep -q 'ELF 64-bit LSB .*ARM aarch64' || { file -L "$binary"; echo "$binary is no arm64 ELF file" >&2; exit 1; }
done

step "running the suites and the reference-output check under qemu-aarch64"
ctest --test-dir build-arm64 -j "$jobs" --output-on-failure \
  -L '^((core|framework|dsp|amp|juce_ext)_tests|reference_output)$'
# The figures, for the record: every case's difference from its x86 reference.
grep -A 40 'ReferenceOutput.OnTheTargetProcessor' build-arm64/Testing/Temporary/LastTest.log |
  grep -E 'dB RMS|cases,' || true

step "building the arm64 package into build-package-arm64"
DEB_HOST_ARCH=arm64 QUARNET_PACKAGE_BUILD_DIR=build-package-arm64 scripts/build-package.sh
package=$(ls build-package-arm64/quarnet_*_arm64.deb)

step "playing a chord through the arm64 package's LV2 bundle under qemu and through the x86 build's"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quarnet_lv2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work/package"
# Each lv2apply sees its bundle and the LV2 specifications, nothing else.
for arch in arm64 x86; do
  mkdir -p "$work/lv2-$arch"
  for spec in /usr/lib/lv2/*.lv2; do
    if grep -qs 'a lv2:Specification' "$spec/manifest.ttl"; then ln -s "$spec" "$work/lv2-$arch/"; fi
  done
done
ln -s "$work/package/usr/lib/lv2/Quarnet.lv2" "$work/lv2-arm64/"
ln -s "$source/build/Quarnet.lv2" "$work/lv2-x86/"
python3 scripts/lib/renders.py chord "$work/chord.wav"
uri=urn:kelmaudio:quarnet
(cd "$work" && env -i HOME="$work" LV2_PATH="$work/lv2-x86" lv2apply -i chord.wav -o x86.wav "$uri")
(cd "$work" && env -i HOME="$work" LV2_PATH="$work/lv2-arm64" \
  qemu-aarch64 "$debs/root/usr/bin/lv2apply" -i chord.wav -o arm64.wav "$uri")
python3 scripts/lib/renders.py compare "The arm64 LV2 under qemu, against the x86 build's" \
  "$work/x86.wav" "$work/arm64.wav"

step "passed in $((SECONDS - start)) s"
