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
    "2x12 open back alnico, EL84 quartet", "1x12 closed back ceramic, 6L6 pair", "4x10 open back 2 ohm, 6L6 pair",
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


OVERSAMPLING = {2: 0.0, 4: 0.5, 8: 1.0}


def program(name, routing="Mono", valves="EL34", impedance=0, eq=0, cabinet=0, cab_hpf=60.0, cab_lpf=9000.0,
            right_hpf=None, right_lpf=None, resonance=0.0, oversampling=4, promise="", voicing="", **amp):
    """The program's values: the defaults, then the voicing."""
    values = dict(PARAMETERS)
    values.update({
        "Parameter 23": OVERSAMPLING[oversampling],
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
            "cabinet": cabinet, "promise": promise, "voicing": voicing}


# Impedance curves: 0 1x12 EL84, 1 4x12 25 W EL34, 2 4x12 V30 EL34, 3 2x12
# alnico EL84, 4 1x12 closed ceramic 6L6, 5 4x10 6L6, 6 2x12 closed KT88,
# 7 1x15 6L6, 8 1x10 6V6. EQ curves: 0 Flat, 1 Mid scoop, 2 Mid boost,
# 3 Bright, 4 Dark, 5 Warm, 6 Deep, 7 Presence, 8 Tight, 9 Vintage,
# 10 British, 11 American, 12 Modern. Cabinets: see
# docs/impulse-responses/README.md.
#
# Why each is voiced as it is: VOICING_NOTES below (written into the README).
PROGRAMS = [
    program("American Clean", routing="Mono/Stereo", valves="6L6", impedance=5, eq=4, cabinet=5,
            cab_hpf=45.0, cab_lpf=6500.0, right_lpf=6000.0, resonance=1.0,
            Input_Level=0.0, Preamp_Gain=0.0, Preamp_Bass=1.0, Preamp_Mids=0.2, Preamp_Treble=0.25,
            Poweramp_Depth=0.7, Poweramp_Presence=0.3, Poweramp_Resonance=0.8, Poweramp_Sag=0.1, Output_Level=0.579,
            promise="clean, full lows, scooped mids",
            voicing="Blackface-style clean: input 12 dB down and the gain at 0 so a hard pluck stays clean, "
                    "bass full up, mids scooped and the treble low against the preamp's bright low-gain voice, "
                    "through the open-back 4x10 and its 6L6 load."),
    program("Jazz Box Warm", valves="6L6", impedance=7, eq=5, cabinet=13, cab_hpf=40.0, cab_lpf=5000.0,
            resonance=1.0, Input_Level=0.0, Preamp_Gain=0.0, Preamp_Bass=1.0, Preamp_Mids=0.2, Preamp_Treble=0.0,
            Poweramp_Presence=0.3, Poweramp_Depth=0.8, Poweramp_Resonance=0.6, Output_Level=0.659,
            promise="clean, round and dark",
            voicing="Round, dark clean for neck pickups: treble low, the warm EQ's low-mid lift and the 1x15's "
                    "deep bass, mids low, top rolled off at 5 kHz."),
    program("Edge of Break-Up", valves="EL34", impedance=3, eq=5, cabinet=8, cab_hpf=45.0, cab_lpf=6500.0,
            resonance=0.4, oversampling=8, Input_Level=0.5, Preamp_Gain=0.05, Preamp_Bass=1.0,
            Preamp_Mids=0.45, Preamp_Treble=0.2, Poweramp_Volume=0.6, Poweramp_Feedback=0.6, Poweramp_Sag=0.25,
            Poweramp_Resonance=0.2, Output_Level=0.319,
            promise="clean when picked softly, gritty when dug in",
            voicing="Clean when picked softly, gritty when dug in: full input, gain just off 0, some sag, "
                    "through a 30 W 2x12 with the warm EQ."),
    program("Chime Twang", valves="EL34", impedance=3, eq=3, cabinet=2, cab_hpf=45.0, cab_lpf=7000.0,
            resonance=1.0, Input_Level=0.0, Preamp_Gain=0.0, Preamp_Bass=1.0, Preamp_Mids=0.0, Preamp_Treble=0.1,
            Poweramp_Presence=0.3, Poweramp_Feedback=0.4, Poweramp_Resonance=0.8, Poweramp_Sag=0.15,
            Output_Level=0.629,
            promise="clean, bright, a top that rings",
            voicing="Bright, glassy clean: the alnico 2x12's chime and the bright EQ over mids turned right "
                    "down, the speaker resonance keeping the low strings full and the top left open to 7 kHz."),
    program("Blues Crunch", valves="6L6", impedance=5, eq=2, cabinet=5, cab_hpf=60.0, cab_lpf=6000.0,
            resonance=0.2, oversampling=8, Overdrive_Status=1.0, Preamp_Gain=0.2, Preamp_Bass=0.5,
            Preamp_Mids=0.7, Preamp_Treble=0.45, Poweramp_Presence=0.4, Poweramp_Sag=0.3,
            Noise_Gate_Threshold=gate(-75.0), Output_Level=0.230,
            promise="crunch, mid hump, soft attack",
            voicing="Tweed-style crunch: the pedal's mid hump into a lightly driven preamp, mid-boost EQ and a "
                    "4x10, sag for a soft attack."),
    program("Classic Rock Crunch", valves="EL34", impedance=1, eq=0, cabinet=8, cab_hpf=45.0, cab_lpf=6000.0,
            oversampling=8, Preamp_Gain=0.3, Preamp_Bass=0.7, Preamp_Mids=0.9, Preamp_Treble=0.5,
            Poweramp_Depth=0.8, Poweramp_Presence=0.5, Poweramp_Feedback=0.6, Poweramp_Sag=0.2,
            Noise_Gate_Threshold=gate(-72.0),
            Output_Level=0.231,
            promise="crunch, mids pushed, chords keep their body",
            voicing="British crunch for chords and riffs: EL34s, the mids pushed from the preamp, the bass and "
                    "the power amp's depth up, the flat EQ and a closed-back 2x12 so the chords keep their body."),
    program("Plexi Roar", valves="EL34", impedance=1, eq=9, cabinet=16, cab_hpf=55.0, cab_lpf=6500.0,
            oversampling=8, Preamp_Gain=0.7, Preamp_Bass=0.8, Preamp_Mids=0.75, Preamp_Treble=0.6,
            Poweramp_Volume=0.65, Poweramp_Depth=0.8, Poweramp_Presence=0.6, Poweramp_Feedback=0.5,
            Poweramp_Sag=0.35, Noise_Gate_Threshold=gate(-68.0), Output_Level=0.142,
            promise="cranked, thick, mid-forward",
            voicing="A cranked plexi: the preamp driven hard on its own, bass and the power amp's depth up for a "
                    "thick low end under the mid-forward roar, the vintage EQ's rounded top, power-amp sag."),
    program("High Gain Lead", routing="Mono/Stereo", valves="EL34", impedance=2, eq=2, cabinet=15,
            cab_hpf=120.0, cab_lpf=4500.0, right_lpf=4200.0, oversampling=8, Preamp_Mode=1.0, Preamp_Gain=0.9,
            Preamp_Bass=0.3, Preamp_Mids=0.9, Preamp_Treble=0.5, Poweramp_Presence=0.3, Poweramp_Sag=0.2,
            Noise_Gate_Threshold=gate(-62.0), Output_Level=0.275,
            promise="saturated, singing, mids forward, smooth top",
            voicing="Saturated, singing lead: the preamp's second mode near full gain, mids forward with the "
                    "mid-boost EQ for single notes, a ribbon-miked 4x12 and the top rolled off at 4.5 kHz, the "
                    "lows cut at 120 Hz, gated below -62 dB."),
    program("Tight Modern Rhythm", valves="KT88", impedance=6, eq=8, cabinet=10, cab_hpf=100.0, cab_lpf=4000.0,
            oversampling=8, Preamp_Mode=1.0, Preamp_Gain=0.9, Preamp_Bass=0.55, Preamp_Mids=0.45,
            Preamp_Treble=0.55, Poweramp_Depth=0.6, Poweramp_Presence=0.25, Noise_Gate_Threshold=gate(-58.0),
            Output_Level=0.210,
            promise="saturated, tight lows, upper-mid bite",
            voicing="Tight, percussive palm mutes: KT88s, the tight EQ's cut below 160 Hz and the 100 Hz "
                    "high-pass keep the low E firm, a single-miked V30 4x12 for bite, the top rolled off at "
                    "4 kHz, the gate stops each mute."),
    program("Scooped Metal", valves="KT88", impedance=6, eq=1, cabinet=17, cab_hpf=120.0, cab_lpf=3500.0,
            oversampling=8, Preamp_Mode=1.0, Preamp_Gain=0.95, Preamp_Bass=0.35, Preamp_Mids=0.5,
            Preamp_Treble=0.3, Poweramp_Depth=0.5, Poweramp_Presence=0.15, Noise_Gate_Threshold=gate(-55.0),
            Output_Level=0.331,
            promise="saturated, scooped mids, deep but tight",
            voicing="Scooped metal rhythm: full gain, mids down with the mid-scoop EQ but not hollowed out, "
                    "a V30 4x12 heard at 30 cm, lows tight from 120 Hz, the top rolled off at 3.5 kHz, hard "
                    "gate."),
    program("Wide Ambient Clean", routing="Mono/Stereo", valves="6L6", impedance=4, eq=6, cabinet=3,
            cab_hpf=40.0, cab_lpf=10000.0, right_hpf=60.0, right_lpf=8000.0, resonance=0.8,
            Input_Level=0.15, Preamp_Gain=0.0, Preamp_Bass=1.0, Preamp_Mids=0.45, Preamp_Treble=0.2,
            Poweramp_Sag=0.1, Output_Level=0.549,
            promise="clean, wide, deep",
            voicing="Wide, deep clean for pads and delays: a 4x12 heard from a metre in a room, the deep EQ, "
                    "the right side voiced a little darker for width."),
]

VOICING_NOTES = [
    "The preamplifier is a high-gain design: even at \"Preamp Gain\" 0 it distorts a",
    "guitar at full level (12 % for a -12 dBFS tone), and at small signals its response",
    "rises by about 16 dB from 100 Hz to 2 kHz (the gain control's treble path about",
    "13 dB, the cathode-biased stages the rest, 14 dB at 40 Hz). So the clean programs",
    "run the input 12 dB down with the gain at 0, and put the lows back with the bass",
    "control, the speaker resonance of the power amplifier and of the cabinet stage, a",
    "cabinet with a full low end and an EQ curve that lifts the low mids; their cabinet",
    "high-pass stays at 40-45 Hz. The short open-back 1x8/1x10/1x12 cabinet responses",
    "fall 7-17 dB at 100 Hz against 500 Hz, so the cleans use the 4x10, 2x12, 1x15 and",
    "room responses. Crunch and rock push the mids; the high-gain programs keep the",
    "cabinet high-pass at 100-120 Hz and the bass control down so the low E stays tight,",
    "and gate between notes. Every program ends on a cabinet low-pass (3.5-10 kHz) that",
    "keeps the top below the speaker's presence; the high-gain ones at 3.5-4.5 kHz, so",
    "their fizz stays 22 dB and more under the mids.",
    "",
    "Output levels put every program at the same integrated loudness on the render tool's",
    "phrase, so stepping through the bank keeps the level. Aliasing decides the",
    "oversampling: every program that distorts runs at 8x, where the amplifier's",
    "harmonics fold back far less, the cleans at 4x. The overdrive pedal's clipping",
    "leaves the most above the oversampled band: only \"Blues Crunch\" keeps the pedal,",
    "the other driven programs get their gain from the preamplifier.",
]

CHECK_NOTES = [
    "`tests/amp/processor/FactoryBankTest.cpp` plays every program through the processor at",
    "48 kHz and holds what its name promises. Band levels are the program's level in a band",
    "against the dry phrase's (so the guitar's own spectrum drops out): deep 40-100 Hz, low",
    "100-250 Hz, mid 400-1200 Hz, presence 1.2-3 kHz, top 5-10 kHz; fizz is the output's own",
    "level from 6 to 12 kHz against 0.5 to 2 kHz. Distortion is the head's alone (curve and",
    "cabinet stages off) on a 196 Hz tone plucked at -36, -24 and -12 dBFS (harmonics 2-10).",
    "",
    "- every program: integrated loudness on the phrase within 1 LU of the bank's mean, no",
    "  peak above -1 dBFS; for every pair of programs some third-octave band from 80 Hz to",
    "  8 kHz differs by more than 2 dB in its share of the program's power; aliasing under",
    "  -50, -57 and -45 dB at 1, 3 and 5 kHz; the top at least 6 dB under the presence",
    "  (but for the bright clean);",
    "- clean: deep within 6 dB of low, low from 3 dB under to 8 dB over mid and no more than",
    "  8 dB under presence (full, not thin or honky); distortion under 1 % at -24 dBFS and",
    "  under 2 % at -12 dBFS; the bright clean with its top within 6 dB of the presence;",
    "- edge of break-up: deep within 6 dB of low, low no more than 6 dB under mid and 8 dB",
    "  under presence; under 3 % at -24 dBFS, over 5 % at -12 dBFS;",
    "- crunch: mid at least 3 dB over low; over 10 % at -24 dBFS; the crunch whose chords",
    "  keep their body with deep within 6 dB of low; the roar (cranked, thick) with mid at",
    "  least level with low, deep within 6 dB of low and low no more than 8 dB under",
    "  presence;",
    "- high gain: deep at least 10 dB under low; over 20 % even at -36 dBFS; fizz at least",
    "  22 dB down; a gate that silences -80 dBFS of hiss after a palm-muted riff (at least",
    "  40 dB under the notes) and leaves the notes within 0.5 dB; the lead with mid within",
    "  3 dB of presence;",
    "- metal: as high gain, with mid 3 to 12 dB under low.",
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


def read_table(name):
    """Rows of a tab-separated figures file beside the README (written by the
    render, aliasing and cost tools), by program name, and its comment lines."""
    path = os.path.join(os.path.dirname(DOCS_FILE), name)
    if not os.path.exists(path):
        return None, {}, []
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    notes = [line[1:].strip() for line in lines if line.startswith("#") and "\t" not in line]
    rows = [line.split("\t") for line in lines if line and (not line.startswith("#") or "\t" in line)]
    return rows[0], {r[0].lstrip("# "): r[1:] for r in rows[1:]}, notes


def power_sum_db(levels):
    return 10.0 * math.log10(sum(10.0 ** (v / 10.0) for v in levels))


# Third-octave centres of the band balance, and the three regions the README
# sums them into.
REGIONS = (("low", 80, 250), ("mid", 315, 1600), ("high", 2000, 8000))


def regions(header, values):
    centres = [int(h.split()[0]) for h in header[3:]]
    bands = [float(v) for v in values[2:]]
    return [power_sum_db([b for c, b in zip(centres, bands) if lo <= c <= hi]) for _, lo, hi in REGIONS]


def oversampling(p):
    v = p["values"]["Parameter 23"]
    return 2 << min(2, int(f32(f32(v) * f32(3.0))))


def docs_document():
    lines = [
        "# Factory bank \"KELM AUDIO\"",
        "",
        "Written by tools/factory_bank/make_factory_bank.py together with the bank file",
        "plugin/banks/KELM AUDIO.bank, which the install script copies into the Banks folder",
        "when the user has no bank of that name. `tools/render/render_factory_bank.sh` plays",
        "every program through the built plug-in (plucked low E, strummed chord, palm-muted",
        "riff at -12 dBFS), measures it and draws the spectra at the level each program",
        "plays at ([spectra.png](spectra.png)) and the aliasing of a sine through each",
        "([aliasing.png](aliasing.png)) beside this file.",
        "",
        "| program | routing | input | valves | gain | drive | gate | impedance curve | EQ curve | cabinet |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for p in sorted(PROGRAMS, key=lambda p: p["name"].lower()):
        v = p["values"]
        drive = "off"
        if v["Overdrive Status"] >= 0.5:
            drive = "boost" if v["Overdrive Boost"] >= 0.5 else "on"
        gate_db = "off" if v["Noise Gate Threshold"] == 0.0 else "%.0f dB" % (v["Noise Gate Threshold"] * 90 - 90)
        input_db = "%+.0f dB" % (v["Input Level"] * 24 - 12)
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %d %s | %d %s | %d %s |" % (
            p["name"], p["routing"], input_db, p["valves"], knob(v["Preamp Gain"]), drive, gate_db,
            p["impedance"], IMPEDANCE_NAMES[p["impedance"]], p["eq"], EQ_NAMES[p["eq"]],
            p["cabinet"], CABINET_NAMES[p["cabinet"]]))
    lines.append("")
    lines.append("The bank opens on \"%s\"." % PROGRAMS[DEFAULT_PROGRAM]["name"])
    lines += measured_section()
    lines += ["", "## Voicing", ""] + VOICING_NOTES + [""]
    for p in sorted(PROGRAMS, key=lambda p: p["name"].lower()):
        lines.append("- **%s**: %s" % (p["name"], p["voicing"]))
    lines += ["", "## What the tests hold", ""] + CHECK_NOTES + [""]
    return "\n".join(lines)


def measured_section():
    """What each program promises beside what it measures."""
    header, loudness, _ = read_table("loudness.tsv")
    _, aliasing, _ = read_table("aliasing.tsv")
    _, cost, cost_notes = read_table("cost.tsv")
    lines = [
        "",
        "## What each program promises, and what it measures",
        "",
        "Figures from `tools/render/render_factory_bank.sh` (loudness.tsv, aliasing.tsv) and",
        "`tools/render/measure_cost.sh` (cost.tsv) beside this file, on the plug-in as built:",
        "",
        "- loudness: integrated loudness (BS.1770, both channels) of the render tool's phrase",
        "  (plucked low E, strummed chord, palm-muted riff, each peaking at -12 dBFS), and its",
        "  peak;",
        "- balance: the share of the program's power, in dB, in the low (80-250 Hz), mid",
        "  (315 Hz-1.6 kHz) and high (2-8 kHz) third-octave bands of the same phrase;",
        "- aliasing: energy at no harmonic from 20 Hz to 20 kHz against the fundamental for a",
        "  -6 dBFS sine near 1, 3 and 5 kHz (odd bin of 2^16 points at 48 kHz, Blackman-Harris;",
        "  [aliasing.png](aliasing.png)); the bank holds every program under -50, -57 and -45 dB;",
        "  readings below about -88 dB are set by rounding noise (most of it below 300 Hz, where",
        "  the cabinet is loudest) rather than by aliases, and move by up to 1 dB with any change",
        "  at the level of rounding;",
        "- cost: real-time factor of the program with its oversampling, seconds of audio per",
        "  second of one core's time.",
        "",
        "| program | promise | loudness | low / mid / high | aliasing 1 / 3 / 5 kHz | oversampling | cost |",
        "|---|---|---|---|---|---|---|",
    ]
    if "dry phrase" in loudness:
        row = loudness.pop("dry phrase")
        lines.append("| *the dry phrase* | | %.1f LUFS (peak %s dBFS) | %s | | | |" % (
            float(row[0]), row[1], " / ".join("%.1f" % r for r in regions(header, row))))
    for p in sorted(PROGRAMS, key=lambda p: p["name"].lower()):
        name = p["name"]
        loud = balance = alias = rtf = "-"
        if name in loudness:
            row = loudness[name]
            loud = "%.1f LUFS (peak %s dBFS)" % (float(row[0]), row[1])
            balance = " / ".join("%.1f" % r for r in regions(header, row))
        if name in aliasing:
            alias = " / ".join(aliasing[name][1:4]) + " dB"
        if name in cost:
            rtf = "%sx real time" % cost[name][1]
        lines.append("| %s | %s | %s | %s | %s | %dx | %s |" % (name, p["promise"], loud, balance, alias,
                                                                oversampling(p), rtf))
    if loudness:
        values = [float(r[0]) for r in loudness.values()]
        mean = sum(values) / len(values)
        lines += ["", "Loudness: mean %.2f LUFS, every program from %+.2f to %+.2f LU about it." % (
            mean, min(values) - mean, max(values) - mean)]
    if cost_notes:
        lines += ["", "Cost measured on " + "; ".join(cost_notes) + "."]
    return lines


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
