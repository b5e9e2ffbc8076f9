#!/usr/bin/env bash
# Builds the Debian package of Quarnet from this tree:
# build-package/quarnet_<version>_<arch>.deb (amd64 here), holding everything the project's
# install rules put in place below /usr (the VST3 and LV2 plug-ins in
# /usr/lib, the program /usr/bin/quarnet, the pictures and the factory bank
# in /usr/share/Kelm Audio/Quarnet, the desktop entry, icons, manual page and
# copyright file), binaries stripped, its dependencies computed from the
# binaries by dpkg-shlibdeps; beside it the debug-symbol package
# quarnet-dbgsym_<version>_<arch>.ddeb. Before packing an x86 package, the
# plug-ins render on an emulated processor without AVX as they do natively
# (lib/emulated-cpu-check.sh). Checks both packages as the tests check the
# build tree's package (tests/packaging/package_check.sh: complete, lintian
# clean) and prints their paths.
#
# QUARNET_PACKAGE_BUILD_DIR names another build folder than build-package;
# CMAKE_BUILD_PARALLEL_LEVEL limits the compiler jobs (default: one per core).
# DEB_HOST_ARCH=arm64 cross-builds the arm64 package (quarnet_<version>_arm64.deb
# in build-package-arm64) with cmake/toolchain-aarch64-linux-gnu.cmake and
# Debian's flags for arm64 (scripts/check-arm64.sh installs what that needs).
set -euo pipefail
cd "$(dirname "$0")/.."
build_arch=$(dpkg-architecture -qDEB_BUILD_ARCH)
host_arch=${DEB_HOST_ARCH:-$build_arch}
cross=()
if [ "$host_arch" = "$build_arch" ]; then
  build=${QUARNET_PACKAGE_BUILD_DIR:-build-package}
else
  export DEB_HOST_ARCH=$host_arch
  toolchain=cmake/toolchain-$(dpkg-architecture -a "$host_arch" -qDEB_HOST_GNU_TYPE 2>/dev/null).cmake
  [ -f "$toolchain" ] || { echo "no toolchain file $toolchain for $host_arch" >&2; exit 1; }
  cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain")
  build=${QUARNET_PACKAGE_BUILD_DIR:-build-package-$host_arch}
fi
# Debian's compiler and linker flags, as its own packages are built, with
# every hardening feature (bind-now too, which bookworm leaves out by default)
# and its debugging information, but the project's code optimised as the
# Release build optimises it (CMake's Release flags, -O3): dpkg's -O2 is taken
# out, so that the packaged amplifier runs as fast as the Release build's,
# with the same output bits.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
export DEB_CFLAGS_MAINT_STRIP=-O2 DEB_CXXFLAGS_MAINT_STRIP=-O2
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUARNET_TESTS=OFF -DQUARNET_BENCHMARKS=OFF "${cross[@]}"
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# The check on an x86 processor without AVX, for the x86 package alone.
if [ "$host_arch" = amd64 ]; then
  . scripts/lib/emulated-cpu-check.sh
  check_plugins_on_emulated_cpus "$build"
fi
rm -f "$build"/quarnet_*.deb "$build"/quarnet-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/quarnet_*.deb)
tests/packaging/package_check.sh --package "$package" . "$build/package-check"
echo "Built $package and $(ls "$build"/quarnet-dbgsym_*.ddeb)"
