#!/usr/bin/env bash
# Installs every package the build, the tests and the program need, on Debian 12
# (bookworm: JUCE 7.0.5, GCC 12, clang 14, Ardour 7) and on Debian 13 (trixie:
# JUCE 8.0.6, GCC 14, clang 19, Ardour 8): the names that differ between
# releases are read from what apt finds on the release it runs on.
# Safe to run again, and asks nothing (jackd2's question on real-time
# priorities keeps its default). jackd2 brings jackd, and jack_lsp (on Debian 13
# in jack-example-tools), with which
# a test proves that the program's tests stay off a running JACK server.
# dpkg-dev and file build the Debian package (scripts/build-package.sh);
# lintian and desktop-file-utils check it. lv2-dev (the LV2 schemas and
# lv2_validate) and sordi (its sord_validate) check the LV2 bundle's Turtle
# files; jalv loads its presets as a host does. guitarix-lv2 holds gx_amp,
# the free peer that tools/render/compare_with_peer.sh times the plug-in
# against. qemu-user runs the plug-ins and the amplifier on emulated
# processors (one without AVX) in the tests and before a package is packed.
# lilv-utils (lv2apply, lv2info) play and read the LV2 bundle as LV2 hosts
# do; strace shows that a plug-in without a window opens no display. ardour
# (Ardour 7 or 8 and its headless Lua session, ardour7-lua or ardour8-lua)
# lists and loads the VST3's factory presets as a musician's host does. lld
# links the build's programs and plug-ins several times faster than the
# default linker.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
# The sanitizers' runtime comes with the release's default clang, in a package
# named after its major version (clang 14 on Debian 12, clang 19 on Debian 13).
clang_major=$(apt-cache depends clang | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
if [ -z "$clang_major" ]; then
  echo "install-deps.sh: apt finds no clang-<version> that clang depends on" >&2
  exit 1
fi
# jack_lsp came with jackd2 up to Debian 12; from Debian 13 on it is in
# jack-example-tools, which jackd2 there recommends (and which Debian 12's
# jackd2 cannot be installed beside).
jack_tools=()
if apt-cache depends jackd2 | grep -q 'Recommends: jack-example-tools$'; then
  jack_tools=(jack-example-tools)
fi
apt-get install -y --no-install-recommends "${jack_tools[@]}" \
  build-essential cmake ninja-build ccache pkg-config clang "libclang-rt-$clang_major-dev" lld \
  libgtest-dev libgmock-dev libbenchmark-dev \
  juce-modules-source libsoxr-dev libfftw3-dev libpng-dev libjpeg-dev \
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev \
  libgl-dev libcurl4-openssl-dev \
  python3 python3-numpy python3-scipy python3-matplotlib python3-sympy \
  xvfb xauth xdotool x11-utils openbox imagemagick locales jackd2 \
  dpkg-dev file lintian desktop-file-utils lv2-dev sordi jalv guitarix-lv2 qemu-user \
  lilv-utils strace ardour

# A comma-decimal locale for the tests that prove number text ignores the
# host's setlocale().
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
