#!/bin/bash
# Builds, for Windows x86-64, the libraries Debian has no MinGW-w64 build of:
# libpng, libjpeg-turbo, FFTW (single precision, with its thread library),
# soxr and GoogleTest/GoogleMock, from Debian 12's source packages at the
# versions pinned below, into a cache folder the cross build reads
# (cmake/toolchain-x86_64-w64-mingw32.cmake):
#
#   scripts/build-windows-deps.sh [FOLDER]
#
# FOLDER defaults to $QUARNET_WINDOWS_DEPS, else build-windows-deps/ in the
# source tree. A library already built at its pinned version is skipped, so a
# second run costs nothing. Run as root the first time: it installs the
# cross compiler and tools and adds Debian's source archive (deb-src) to APT
# when it is missing.
#
# Checked: apt-get source takes each file at the hash that the signed archive
# index lists, and dpkg-source unpacks the .dsc only when the tarballs match
# its checksums (and applies Debian's patches). zlib is Debian's own Windows
# build (libz-mingw-w64-dev); GoogleTest is Debian's googletest source in
# /usr/src/googletest.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:-${QUARNET_WINDOWS_DEPS:-$root/build-windows-deps}}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix=$deps/prefix
jobs=${QUARNET_JOBS:-4}
toolchain=$root/cmake/toolchain-x86_64-w64-mingw32.cmake

# Debian 12's versions; libpng's security update first, the point release's
# version where the security archive's source is not reachable.
png_versions="1.6.39-2+deb12u6 1.6.39-2+deb12u5"
jpeg_version="1:2.1.5-2"
fftw_version="3.3.10-1"
soxr_version="0.1.3-4"

say() { printf '%s\n' "build-windows-deps: $*" >&2; }

# --- What the build needs from Debian ---------------------------------------
# install_packages PACKAGE...: installs what is missing (as root).
install_packages() {
  [ $# -gt 0 ] || return 0
  [ "$(id -u)" = 0 ] || { say "needs $* (run as root once)"; exit 1; }
  say "installing $*"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y --no-install-recommends "$@" >&2
}
needed_packages=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || needed_packages+=(g++-mingw-w64-x86-64-posix)
command -v x86_64-w64-mingw32-windres >/dev/null || needed_packages+=(binutils-mingw-w64-x86-64)
command -v dpkg-source >/dev/null || needed_packages+=(dpkg-dev)
command -v cmake >/dev/null || needed_packages+=(cmake)
command -v make >/dev/null || needed_packages+=(make)
[ -f /usr/src/googletest/CMakeLists.txt ] || needed_packages+=(googletest)
install_packages ${needed_packages[@]+"${needed_packages[@]}"}

# deb-src for Debian 12's archives, once.
have_source_index() { apt-cache showsrc fftw3 2>/dev/null | grep -q '^Package: fftw3'; }
if ! have_source_index; then
  [ "$(id -u)" = 0 ] || { say "APT has no deb-src entry for Debian's archive (run as root once)"; exit 1; }
  say "adding Debian 12's source archives to APT"
  cat > /etc/apt/sources.list.d/quarnet-debian-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update >&2
  have_source_index || { say "no source index after apt-get update"; exit 1; }
fi

mkdir -p "$deps/src" "$deps/build" "$deps/stamps" "$prefix"

# fetch SOURCE VERSION: downloads and unpacks one source package; prints its
# folder.
fetch() {
  local source=$1 version=$2 upstream folder
  upstream=${version#*:}
  upstream=${upstream%-*}
  folder=$deps/src/$source-$upstream
  if [ ! -f "$folder/.unpacked-$version" ]; then
    # Explicit returns: callers test the result, which turns set -e off.
    (cd "$deps/src" && apt-get source --download-only "$source=$version" >&2) || return 1
    rm -rf "$folder"
    (cd "$deps/src" && dpkg-source --require-strong-checksums -x "${source}_${version#*:}.dsc" "$folder" >&2) ||
      return 1
    touch "$folder/.unpacked-$version" || return 1
  fi
  printf '%s\n' "$folder"
}

# cmake_build NAME SOURCE_FOLDER [CMAKE OPTIONS...]: a static Release build
# installed into the prefix.
cmake_build() {
  local name=$1 source_dir=$2
  shift 2
  rm -rf "$deps/build/$name"
  cmake -S "$source_dir" -B "$deps/build/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUARNET_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$deps/build/$name" -j"$jobs" >&2
  cmake --install "$deps/build/$name" >&2
  rm -rf "$deps/build/$name"
}

# keep_licence NAME SOURCE_FOLDER: the package's licence terms (Debian's
# copyright file) for the installer, which ships them.
keep_licence() {
  mkdir -p "$prefix/share/licences"
  cp "$2/debian/copyright" "$prefix/share/licences/$1.txt"
}

# built NAME VERSION: whether NAME is built at VERSION (and so skipped).
built() { [ -f "$deps/stamps/$1-${2//:/_}" ]; }
mark_built() { rm -f "$deps/stamps/$1-"*; touch "$deps/stamps/$1-${2//:/_}"; }

# --- libjpeg-turbo ------------------------------------------------------------
if ! built libjpeg "$jpeg_version"; then
  folder=$(fetch libjpeg-turbo "$jpeg_version")
  say "building libjpeg-turbo $jpeg_version"
  # No SIMD: it needs nasm, and JUCE only decodes the odd JPEG image. Its
  # own GNUInstallDirs takes a relative library folder from the current one.
  cmake_build libjpeg "$folder" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
  # JUCE's loader includes the library inside a namespace of its own and
  # uses that namespace's boolean, with JPEG_INTERNALS (so jpegint.h):
  # jconfig.h leaves boolean out once Windows' rpcndr.h is read, as it
  # always is by then, which left the namespace without it.
  sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1  /* always: JUCE includes this inside a namespace of its own */|' \
    "$prefix/include/jconfig.h"
  grep -q '^#if 1  /\* always' "$prefix/include/jconfig.h" || { say "jconfig.h's boolean guard is not where expected"; exit 1; }
  cp "$folder/jpegint.h" "$prefix/include/"
  keep_licence libjpeg-turbo "$folder"
  mark_built libjpeg "$jpeg_version"
fi

# --- FFTW, single precision -------------------------------------------------
if ! built fftw3f "$fftw_version"; then
  folder=$(fetch fftw3 "$fftw_version")
  say "building FFTW $fftw_version (single precision)"
  # As Debian builds its single precision for amd64 (debian/rules): its own
  # configure, with --enable-sse --enable-avx and the thread library, so only
  # the SIMD codelets are compiled for their instruction set and FFTW picks
  # them at run time by the processor's features. (FFTW's CMake build would
  # compile the whole library with -mavx.) What differs from Debian: static
  # libraries, no OpenMP, MPI or Fortran; --with-our-malloc, FFTW's own aligned
  # allocation for Windows (MinGW has neither memalign nor posix_memalign);
  # CFLAGS as Debian's optimisation (-O2; left empty, FFTW's configure would
  # add -ffast-math and -mtune=native); and the assembler writes the aligned
  # vector moves as unaligned ones: MinGW's GCC keeps 32-byte AVX locals on a
  # stack it aligns to 16 bytes only (GCC bug 54412).
  rm -rf "$deps/build/fftw3f"
  mkdir -p "$deps/build/fftw3f"
  (cd "$deps/build/fftw3f" &&
    "$folder/configure" --host=x86_64-w64-mingw32 --build="$(gcc -dumpmachine)" --prefix="$prefix" \
      CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -Wa,-muse-unaligned-vector-move" \
      --enable-single --enable-sse --enable-avx --enable-threads --with-our-malloc \
      --disable-shared --enable-static --disable-fortran --disable-doc >&2 &&
    make -j"$jobs" >&2 && make install >&2)
  grep -q '^#define HAVE_AVX 1' "$deps/build/fftw3f/config.h" || { say "FFTW was configured without AVX"; exit 1; }
  rm -rf "$deps/build/fftw3f"
  keep_licence FFTW "$folder"
  mark_built fftw3f "$fftw_version"
fi

# --- soxr ---------------------------------------------------------------------
if ! built soxr "$soxr_version"; then
  folder=$(fetch libsoxr "$soxr_version")
  say "building soxr $soxr_version"
  cmake_build soxr "$folder" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  # soxr installs a .pc file only for Unix builds; the cross build finds it
  # through pkg-config as on Linux.
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: ${soxr_version%-*}
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF
  keep_licence soxr "$folder"
  mark_built soxr "$soxr_version"
fi

# --- GoogleTest and GoogleMock ----------------------------------------------
gtest_version=$(dpkg-query -W -f '${Version}' googletest)
if ! built googletest "$gtest_version"; then
  say "building GoogleTest $gtest_version"
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  mark_built googletest "$gtest_version"
fi

# --- libpng -----------------------------------------------------------------
# zlib: Debian's Windows build.
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || install_packages libz-mingw-w64-dev
png_version=
for version in $png_versions; do
  if built libpng "$version"; then png_version=$version; break; fi
done
if [ -z "$png_version" ]; then
  for version in $png_versions; do
    if folder=$(fetch libpng1.6 "$version"); then png_version=$version; break; fi
    say "libpng1.6 $version is not reachable"
  done
  [ -n "$png_version" ] || { say "no pinned libpng1.6 version could be fetched"; exit 1; }
  say "building libpng $png_version"
  cmake_build libpng "$folder" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=ON -Dld-version-script=OFF
  keep_licence libpng "$folder"
  mark_built libpng "$png_version"
fi

# --- pkg-config files that follow their folder ------------------------------
# The libraries' own .pc files name the folder they were built in: a cache
# folder copied or moved elsewhere would point the build at a path that is
# gone. Each path below the prefix is written relative to the .pc file
# itself, on every run, so that a cache made before this step follows too.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  [ -f "$pc" ] || continue
  sed -E -i 's#/[^[:space:]"]*/prefix(/|$|[[:space:]])#${pcfiledir}/../..\1#g' "$pc"
done

say "ready in $deps"
