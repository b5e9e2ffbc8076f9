#!/usr/bin/python3
"""Writes the factory bank "KELM AUDIO" (plugin/banks/KELM AUDIO.bank).

Each program is voiced here by what a guitarist reaches for first: the amp
settings, then an impedance curve, EQ curve and cabinet that suit it (model
numbers as listed in docs/impulse-responses/README.md). The file is written
in the form the plug-in itself writes bank files (one line of JSON, numbers
with six decimals), so a bank saved again by the editor changes only what the
user changed.

    make_factory_bank.py           write the bank file
    make_factory_bank.py --check   exit 1 when the committed file differs
"""

import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BANK_FILE = os.path.join(ROOT, "plugin", "banks", "KELM AUDIO.bank")
BANK_NAME = "KELM AUDIO"
# The application version number of 1.0.0, as banks record it.
APPLICATION_VERSION = "1.0.0"
BANK_VERSION = 65536

# The processor's parameters in index order with their defaults.
PARAMETERS = [
    ("Input Level", 0.5), ("Noise Gate Threshold", 0.0), ("Overdrive Status", 0.0),
    ("Overdrive Boost", 0.0), ("Overdrive Low", 0.0), ("Preamp Status", 1.0), ("Preamp Mode", 0.0),
    ("Preamp Gain", 0.5), ("Preamp Bass", 0.5), ("Preamp Mids", 0.5), ("Preamp Treble", 0.5),
    ("Preamp Volume", 0.5), ("Poweramp Status", 1.0), ("Poweramp Input Gain", 0.833),
    ("Poweramp Volume", 0.5), ("Poweramp Depth", 0.5), ("Poweramp Presence", 0.5),
    ("Poweramp Feedback", 1.0), ("Poweramp Sag", 0.0), ("Poweramp Resonance", 0.0),
    ("Poweramp Bias", 0.5), ("Poweramp Tubes Type", 0.0), ("Poweramp Output Level", 0.5),
    ("Parameter 23", 0.5), ("Eq Status", 0.0), ("Impedance Curve Status", 1.0),
    ("Impedance Curve Model", 0.0), ("Eq Curve Status", 1.0), ("Eq Curve Model", 0.0),
    ("Cabinet Status", 1.0), ("Cabinet Model", 0.0), ("Cab L HPF", 0.0), ("Cab L LPF", 1.0),
    ("Cab L Resonance", 0.0), ("Cab R HPF", 0.0), ("Cab R LPF", 1.0), ("Cab R Resonance", 0.0),
    ("Output Level", 0.5),
]
NAMES = [name for name, _ in PARAMETERS]

# The built-in responses by model number (docs/impulse-responses/README.md).
IMPEDANCE_NAMES = [
    "1x12 open back, EL84 pair", "4x12 closed back 16 ohm (25 W), EL34 pair", "4x12 closed back (V30), EL34 pair",
    "2x12 open back alnico, EL34 pair", "1x12 open back ceramic, 6L6 pair", "4x10 open back 2 ohm, 6L6 pair",
    "2x12 closed back 16 ohm, KT88 pair", "1x15 open back, 6L6 quartet", "1x10 small combo, single-ended 6V6",
]
EQ_NAMES = ["Flat", "Mid scoop", "Mid boost", "Bright", "Dark", "Warm", "Deep", "Presence", "Tight", "Vintage",
            "British", "American", "Modern"]
CABINET_NAMES = [
    "1x12 open-back American combo", "1x10 small combo", "2x12 open-back alnico", "4x12 closed back in a room",
    "1x8 practice combo", "4x10 open back", "4x12 closed back (V30)", "4x12 closed back (25 W)",
    "2x12 closed back", "1x12 closed back", "4x12 closed back (V30), one mic", "2x10 open-back combo",
    "4x12 closed back (25 W), on the cap", "1x15 open-back combo", "2x12 open back, British",
    "4x12 closed back (25 W), ribbon mic", "4x12 closed back (25 W), close", "4x12 closed back, condenser at 30 cm",
    "2x12 closed back, condenser at 50 cm", "1x10 small combo, bright", "4x12 slant (25 W)",
    "1x12 open-back British combo (alnico)",
]
IMPEDANCE_MODELS = len(IMPEDANCE_NAMES)
EQ_MODELS = len(EQ_NAMES)
CABINET_MODELS = len(CABINET_NAMES)
DOCS_FILE = os.path.join(ROOT, "docs", "factory-bank", "README.md")
VALVES = {"EL34": 0.0, "6L6": 0.5, "KT88": 1.0}
ROUTINGS = ("Mono", "Mono/Stereo", "Stereo")


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def selector(k, count):
    """A value on the host's 0.01 grid inside choice k's band."""
    v = round((k + 0.5) / count, 2)
    chosen = min(int(f32(f32(count) * f32(v))), count - 1)
    assert chosen == k, (k, count, v)
    return v


def hpf(hz):
    """Cab HPF position for a corner in Hz (20..500 Hz)."""
    return round((hz - 20.0) / 480.0, 2)


def lpf(hz):
    """Cab LPF position for a corner in Hz (1..22 kHz)."""
    return round((hz - 1000.0) / 21000.0, 2)


def gate(db):
    """Noise-gate threshold position for a threshold in dB (-90..0)."""
    return round((db + 90.0) / 90.0, 2)


def program(name, routing="Mono", valves="EL34", impedance=0, eq=0, cabinet=0, cab_hpf=60.0, cab_lpf=9000.0,
            right_hpf=None, right_lpf=None, resonance=0.0, **amp):
    """The program's values: the defaults, then the voicing."""
    values = dict(PARAMETERS)
    values.update({
        "Poweramp Tubes Type": VALVES[valves],
        "Impedance Curve Model": selector(impedance, IMPEDANCE_MODELS),
        "Eq Curve Model": selector(eq, EQ_MODELS),
        "Cabinet Model": selector(cabinet, CABINET_MODELS),
        "Cab L HPF": hpf(cab_hpf), "Cab L LPF": lpf(cab_lpf), "Cab L Resonance": resonance,
        "Cab R HPF": hpf(right_hpf if right_hpf is not None else cab_hpf),
        "Cab R LPF": lpf(right_lpf if right_lpf is not None else cab_lpf), "Cab R Resonance": resonance,
    })
    for key, value in amp.items():
        values[key.replace("_", " ")] = value
    assert set(values) == set(NAMES), set(values) ^ set(NAMES)
    assert routing in ROUTINGS
    return {"name": name, "values": values, "routing": routing, "valves": valves, "impedance": impedance, "eq": eq,
            "cabinet": cabinet}


# Impedance curves: 0 1x12 EL84, 1 4x12 25 W EL34, 2 4x12 V30 EL34, 3 2x12
# alnico EL34, 4 1x12 ceramic 6L6, 5 4x10 6L6, 6 2x12 closed KT88, 7 1x15 6L6,
# 8 1x10 6V6. EQ curves: 0 Flat, 1 Mid scoop, 2 Mid boost, 3 Bright, 4 Dark,
# 5 Warm, 6 Deep, 7 Presence, 8 Tight, 9 Vintage, 10 British, 11 American,
# 12 Modern. Cabinets: see docs/impulse-responses/README.md.
PROGRAMS = [
    program("American Clean", routing="Mono/Stereo", valves="6L6", impedance=4, eq=11, cabinet=0,
            cab_hpf=70.0, cab_lpf=11000.0, right_lpf=9500.0, resonance=0.2,
            Preamp_Gain=0.25, Preamp_Bass=0.55, Preamp_Mids=0.4, Preamp_Treble=0.65,
            Poweramp_Depth=0.45, Poweramp_Presence=0.6, Poweramp_Sag=0.1, Output_Level=0.19),
    program("Jazz Box Warm", valves="6L6", impedance=7, eq=5, cabinet=13, cab_hpf=50.0, cab_lpf=6500.0,
            resonance=0.3, Preamp_Gain=0.2, Preamp_Bass=0.6, Preamp_Mids=0.55, Preamp_Treble=0.3,
            Poweramp_Presence=0.35, Poweramp_Depth=0.55, Output_Level=0.32),
    program("Edge of Break-Up", valves="EL34", impedance=3, eq=9, cabinet=2, cab_hpf=70.0, cab_lpf=8500.0,
            resonance=0.2, Preamp_Gain=0.5, Preamp_Bass=0.5, Preamp_Mids=0.6, Preamp_Treble=0.55,
            Poweramp_Volume=0.6, Poweramp_Feedback=0.8, Poweramp_Sag=0.25, Output_Level=0.2),
    program("Chime Twang", valves="6L6", impedance=8, eq=3, cabinet=19, cab_hpf=90.0, cab_lpf=10000.0,
            Preamp_Gain=0.35, Preamp_Bass=0.4, Preamp_Mids=0.45, Preamp_Treble=0.75,
            Poweramp_Presence=0.65, Poweramp_Sag=0.15, Output_Level=0.12),
    program("Blues Crunch", valves="6L6", impedance=5, eq=5, cabinet=5, cab_hpf=70.0, cab_lpf=7500.0,
            resonance=0.15, Overdrive_Status=1.0, Preamp_Gain=0.55, Preamp_Bass=0.5, Preamp_Mids=0.65,
            Preamp_Treble=0.5, Poweramp_Sag=0.3, Noise_Gate_Threshold=gate(-75.0), Output_Level=0.28),
    program("Classic Rock Crunch", valves="EL34", impedance=1, eq=10, cabinet=12, cab_hpf=80.0, cab_lpf=7000.0,
            Preamp_Gain=0.65, Preamp_Bass=0.5, Preamp_Mids=0.65, Preamp_Treble=0.6,
            Poweramp_Presence=0.55, Poweramp_Feedback=0.7, Poweramp_Sag=0.2, Noise_Gate_Threshold=gate(-72.0), Output_Level=0.2),
    program("Plexi Roar", valves="EL34", impedance=1, eq=9, cabinet=16, cab_hpf=80.0, cab_lpf=7000.0,
            Overdrive_Status=1.0, Preamp_Gain=0.75, Preamp_Bass=0.45, Preamp_Mids=0.7, Preamp_Treble=0.65,
            Poweramp_Volume=0.65, Poweramp_Presence=0.65, Poweramp_Feedback=0.5, Poweramp_Sag=0.35,
            Noise_Gate_Threshold=gate(-68.0), Output_Level=0.17),
    program("High Gain Lead", routing="Mono/Stereo", valves="EL34", impedance=2, eq=7, cabinet=6,
            cab_hpf=90.0, cab_lpf=6500.0, right_lpf=6000.0, Overdrive_Status=1.0, Overdrive_Boost=1.0,
            Preamp_Mode=1.0, Preamp_Gain=0.85, Preamp_Bass=0.5, Preamp_Mids=0.6, Preamp_Treble=0.55,
            Poweramp_Presence=0.6, Poweramp_Sag=0.2, Noise_Gate_Threshold=gate(-62.0), Output_Level=0.21),
    program("Tight Modern Rhythm", valves="KT88", impedance=6, eq=8, cabinet=10, cab_hpf=100.0, cab_lpf=6500.0,
            Overdrive_Status=1.0, Overdrive_Boost=1.0, Preamp_Mode=1.0, Preamp_Gain=0.8, Preamp_Bass=0.55,
            Preamp_Mids=0.4, Preamp_Treble=0.6, Poweramp_Depth=0.6, Poweramp_Presence=0.55,
            Noise_Gate_Threshold=gate(-58.0), Output_Level=0.19),
    program("Scooped Metal", valves="KT88", impedance=6, eq=1, cabinet=7, cab_hpf=100.0, cab_lpf=7000.0,
            Overdrive_Status=1.0, Overdrive_Boost=1.0, Preamp_Mode=1.0, Preamp_Gain=0.9, Preamp_Bass=0.6,
            Preamp_Mids=0.25, Preamp_Treble=0.65, Poweramp_Depth=0.65, Poweramp_Presence=0.6,
            Noise_Gate_Threshold=gate(-55.0), Output_Level=0.27),
    program("Wide Ambient Clean", routing="Mono/Stereo", valves="6L6", impedance=4, eq=6, cabinet=3,
            cab_hpf=60.0, cab_lpf=12000.0, right_hpf=80.0, right_lpf=9000.0, resonance=0.25,
            Preamp_Gain=0.3, Preamp_Bass=0.5, Preamp_Mids=0.45, Preamp_Treble=0.6, Poweramp_Sag=0.1, Output_Level=0.33),
]

# Each program's Output Level brings a plucked guitar at -12 dBFS out near
# -12 dBFS (tools/render/render_factory_bank.sh prints what each would need).

# The program selected when the bank is loaded.
DEFAULT_PROGRAM = 0


def number(x):
    """A double as the plug-in writes it: "%f", and "0" for zero."""
    return "0" if x == 0.0 else "%f" % f32(x)


def text(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def obj(members):
    return "{ " + ", ".join(text(k) + " : " + v for k, v in members) + " }"


def array(elements):
    return "[ " + ", ".join(elements) + " ]"


def program_document(p):
    values = p["values"]
    parameters = [obj([(n, number(values[n]))]) for n in NAMES]
    return obj([
        ("Model", "null"),
        ("Name", text(p["name"])),
        ("Attributes", obj([("Read Only", "false"), ("Copyable", "true"), ("Bank", text(BANK_NAME)),
                            ("Version", str(BANK_VERSION))])),
        ("Parameters", array(parameters)),
        # The order the plug-in's metadata map gives these three keys.
        ("Metadata", obj([("Routing", text(p["routing"])), ("Cab1IRPath", "null"), ("Cab2IRPath", "null")])),
    ])


def bank_document():
    names = [p["name"] for p in PROGRAMS]
    assert len(set(n.lower() for n in names)) == len(names)
    assert 8 <= len(PROGRAMS) <= 12
    for p in PROGRAMS:
        for n in NAMES:
            assert 0.0 <= p["values"][n] <= 1.0, (p["name"], n)
            assert p["values"][n] == round(p["values"][n], 3), (p["name"], n)
    # The plug-in keeps a bank's programs in name order.
    ordered = sorted(PROGRAMS, key=lambda p: p["name"].lower())
    current = ordered.index(PROGRAMS[DEFAULT_PROGRAM])
    return obj([
        ("Name", text(BANK_NAME)),
        ("Application", obj([("Name", text("Quarnet")), ("Vendor", text("Kelm Audio")),
                             ("Version", text(APPLICATION_VERSION))])),
        ("Attributes", obj([("Read Only", "false"), ("Version", str(BANK_VERSION))])),
        ("Programs", array([program_document(p) for p in ordered])),
        ("Default Program", str(current)),
    ])


def knob(v):
    return "%.2f" % v


def docs_document():
    lines = [
        "# Factory bank \"KELM AUDIO\"",
        "",
        "Written by tools/factory_bank/make_factory_bank.py together with the bank file",
        "plugin/banks/KELM AUDIO.bank, which the install script copies into the Banks folder",
        "when the user has no bank of that name. `tools/render/render_factory_bank.sh` plays",
        "every program through the built plug-in (plucked low E, strummed chord, palm-muted",
        "riff at -12 dBFS) and draws their spectra into spectra.png beside this file.",
        "",
        "| program | routing | valves | gain | drive | gate | impedance curve | EQ curve | cabinet |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for p in sorted(PROGRAMS, key=lambda p: p["name"].lower()):
        v = p["values"]
        drive = "off"
        if v["Overdrive Status"] >= 0.5:
            drive = "boost" if v["Overdrive Boost"] >= 0.5 else "on"
        gate_db = "off" if v["Noise Gate Threshold"] == 0.0 else "%.0f dB" % (v["Noise Gate Threshold"] * 90 - 90)
        lines.append("| %s | %s | %s | %s | %s | %s | %d %s | %d %s | %d %s |" % (
            p["name"], p["routing"], p["valves"], knob(v["Preamp Gain"]), drive, gate_db,
            p["impedance"], IMPEDANCE_NAMES[p["impedance"]], p["eq"], EQ_NAMES[p["eq"]],
            p["cabinet"], CABINET_NAMES[p["cabinet"]]))
    lines.append("")
    lines.append("The bank opens on \"%s\"." % PROGRAMS[DEFAULT_PROGRAM]["name"])
    lines.append("")
    return "\n".join(lines)


def main():
    outputs = [(BANK_FILE, bank_document()), (DOCS_FILE, docs_document())]
    if "--check" in sys.argv[1:]:
        stale = 0
        for path, document in outputs:
            with open(path, encoding="utf-8") as f:
                if f.read() != document:
                    print("%s differs from what %s writes" % (path, os.path.basename(__file__)))
                    stale += 1
        if stale == 0:
            print("%s is up to date (%d programs)" % (BANK_FILE, len(PROGRAMS)))
        return 1 if stale else 0
    for path, document in outputs:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(document)
        print("wrote %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
