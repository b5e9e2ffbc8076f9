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
  python3 - "$work/in.wav" <<'PY'
import math, struct, sys, wave
rate = 48000
samples = [0.5 * math.exp(-t / 0.2) * math.sin(2 * math.pi * 196.0 * t) for t in (i / rate for i in range(rate // 2))]
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))
PY
  local tool=$build/plugin/quarnet_render_through_plugin format bundle status=0
  for format in VST3 LV2; do
    bundle=$build/Quarnet.$(echo "$format" | tr 'A-Z' 'a-z')
    "$tool" "$format" "$bundle" "$work/in.wav" "$work/native.wav" 128 128
    qemu-x86_64 -cpu Nehalem "$tool" "$format" "$bundle" "$work/in.wav" "$work/nehalem.wav" 128 128
    python3 - "$format" "$work/native.wav" "$work/nehalem.wav" <<'PY' || status=1
import math, struct, sys

def samples(path):
    data = open(path, "rb").read()
    position, bits, values = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            bits = struct.unpack("<H", body[14:16])[0]
        elif chunk == b"data" and bits == 32:
            values = struct.unpack("<%df" % (len(body) // 4), body)
        position += 8 + size + (size & 1)
    return values

native, emulated = samples(sys.argv[2]), samples(sys.argv[3])
if not native or not emulated or len(native) != len(emulated):
    sys.exit("%s: the renders differ in length or hold no 32-bit float samples" % sys.argv[1])
energy = sum(x * x for x in native)
difference = sum((x - y) ** 2 for x, y in zip(native, emulated))
if energy == 0.0 or not math.isfinite(difference):
    sys.exit("%s: the native render is silent or the emulated one not finite" % sys.argv[1])
db = -math.inf if difference == 0.0 else 10.0 * math.log10(difference / energy)
print("%s on an emulated Nehalem: %.1f dB from the native render" % (sys.argv[1], db))
sys.exit(0 if db <= -60.0 else "%s: beyond -60 dB" % sys.argv[1])
PY
  done
  rm -rf "$work"
  return $status
}
