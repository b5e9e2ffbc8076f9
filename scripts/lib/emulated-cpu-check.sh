# Sourced by build-package.sh: check_plugins_on_emulated_cpus <build folder>
#
# The package's plug-in libraries, as built (with the package's flags, link-time
# optimisation included when asked for), render the same on a processor
# without AVX as natively: each bundle plays a plucked tone through the
# render tool, natively and under qemu-x86_64 -cpu Nehalem (Debian's
# qemu-user), and the two outputs must agree within -60 dB of the native
# one's RMS. An AVX instruction outside the x86-64-v3 kernels would be an
# illegal instruction there.
check_plugins_on_emulated_cpus() {
  local build=$1 work
  command -v qemu-x86_64 > /dev/null || { echo "qemu-x86_64 (qemu-user) is needed for the check" >&2; return 1; }
  cmake --build "$build" --target quarnet_render_through_plugin -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  work=$(mktemp -d)
  python3 scripts/lib/renders.py tone "$work/in.wav"
  local tool=$build/plugin/quarnet_render_through_plugin format bundle status=0
  for format in VST3 LV2; do
    bundle=$build/Quarnet.$(echo "$format" | tr 'A-Z' 'a-z')
    "$tool" "$format" "$bundle" "$work/in.wav" "$work/native.wav" 128 128
    qemu-x86_64 -cpu Nehalem "$tool" "$format" "$bundle" "$work/in.wav" "$work/nehalem.wav" 128 128
    python3 scripts/lib/renders.py compare "$format on an emulated Nehalem" "$work/native.wav" "$work/nehalem.wav" ||
      status=1
  done
  rm -rf "$work"
  return $status
}
