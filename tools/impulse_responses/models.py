"""The built-in responses: what each one is (speaker, cabinet, microphone and
its place; loudspeaker load on a valve output stage; EQ voicing), its length
and recording rate, and which model and side plays which stored response."""

import numpy as np

from design import (band_limit, echoes, high_pass1, high_pass2, high_shelf, low_pass, low_shelf,
                    peak)

# ---------------------------------------------------------------------------
# Cabinets: a guitar loudspeaker in its cabinet as a microphone hears it.
#
# Speaker (close microphone at the edge of the dust cap):
#   dip      the mid dip of a guitar speaker (f, dB, Q)
#   lift     the broad rise of the upper mids where the cone breaks up (f, dB, Q)
#   breakup  the break-up modes: narrow peaks and notches, 1-6 kHz (f, dB, Q)
#   top      fall of the cone's top: (corner Hz, Butterworth order)
# Cabinet:
#   closed   fc, q: the sealed box's resonance (12 dB/octave below, a bump at
#            fc for q > 0.7), the suspension's and microphone's own roll-off
#            below 0.6 fc, and the box's low-mid body (f, dB, Q)
#   open     fc, q: the speaker's resonance on an open baffle; below `open`
#            the rear wave cancels another 6 dB/octave, and its reflection
#            from the wall behind returns as a weak inverted echo (ms, gain);
#            a small combo's box still adds some low-mid body
# Microphone:
#   prox     close-up bass lift of a directional microphone (low shelf f, dB)
#   pres     its presence peak (f, dB, Q); shelf: its high shelf (f, dB)
#   roll     its own top roll-off (corner, order)
#   depth    how much of the cone's break-up detail it picks up
# Place on the speaker:
#   shelf    brightness of the spot (high shelf f, dB)
#   depth    break-up detail there; shift: the modes move a little
# ---------------------------------------------------------------------------

SPEAKERS = {
    # British 60 W ceramic 12": tight, aggressive upper mids, notch near 3.3 kHz
    "V30": dict(dip=(600, -3.5, 1.2), lift=(2600, 5.0, 0.9), top=(6000, 5),
                breakup=[(1300, -3.0, 4.0), (2500, 4.5, 5.0), (3300, -7.0, 8.0), (4300, 5.5, 6.0),
                         (5200, -4.0, 9.0)]),
    # British 25 W ceramic 12": warm, mid-forward, early smooth top
    "G12M": dict(dip=(700, -3.0, 1.0), lift=(1700, 4.5, 0.9), top=(6000, 5),
                 breakup=[(1400, 3.0, 3.0), (2100, 3.0, 5.0), (2700, -6.0, 8.0), (3500, 3.0, 6.0),
                          (4200, -4.0, 8.0)]),
    # British 30 W heavy-magnet 12": tighter bass, a honk near 1 kHz, softer top
    "G12H": dict(dip=(500, -4.0, 1.2), lift=(2000, 3.0, 0.8), top=(5400, 5), honk=(1100, 5.0, 2.0),
                 breakup=[(1900, 3.0, 4.0), (2500, -4.0, 7.0), (3100, 4.0, 5.0), (3900, -4.0, 8.0),
                          (4600, 2.5, 6.0)]),
    # British alnico 12": light bass, chiming peak near 3.7 kHz, extended top
    "BLUE": dict(dip=(550, -3.0, 1.0), lift=(3600, 6.0, 1.0), top=(6600, 5),
                 breakup=[(2200, 2.5, 3.0), (3000, -4.0, 7.0), (3900, 5.5, 6.0), (4900, -5.0, 9.0),
                          (5800, 3.5, 7.0)]),
    # American alnico 12": scooped mids, glassy 2-4 kHz
    "P12": dict(dip=(450, -5.0, 0.9), lift=(2800, 5.0, 1.0), top=(5800, 5),
                breakup=[(1700, 2.0, 3.0), (2300, 4.0, 5.0), (2900, -5.0, 8.0), (3800, 4.0, 6.0),
                         (4800, -4.0, 8.0)]),
    # American alnico 10": quick, bright, little bass
    "P10": dict(dip=(650, -5.5, 1.1), lift=(2600, 5.0, 1.0), top=(6800, 5),
                breakup=[(1900, 3.0, 4.0), (2600, -4.0, 8.0), (3300, 5.0, 6.0), (4300, -4.0, 9.0),
                         (5300, 3.0, 7.0)]),
    # ceramic 10" of a small combo: thin and brighter still, modes higher up
    "C10": dict(dip=(700, -5.0, 1.0), lift=(4200, 5.0, 1.1), top=(7000, 5),
                breakup=[(2800, 3.0, 4.0), (3800, -5.0, 8.0), (5000, 5.0, 6.0), (6300, -4.0, 9.0)]),
    # American heavy ceramic 12": flat, extended, little break-up
    "EVM": dict(dip=(650, -4.0, 1.0), lift=(3000, 2.0, 0.8), top=(7200, 5),
                breakup=[(2400, 2.5, 3.0), (3600, -3.5, 7.0), (4800, 3.0, 5.0)]),
    # 15": deep, soft mids, early top
    "P15": dict(dip=(500, -3.0, 0.9), lift=(1800, 3.0, 1.0), top=(4800, 4),
                breakup=[(1100, -2.0, 4.0), (1600, 3.0, 5.0), (2200, -5.0, 7.0), (2800, 4.0, 6.0),
                         (3500, -5.0, 8.0), (4300, 3.0, 7.0)]),
    # 8" practice speaker: boxy, nasal upper mids, thin
    "EIGHT": dict(dip=(750, -6.0, 1.2), lift=(1500, 5.0, 1.2), top=(5400, 5),
                  breakup=[(2000, 3.0, 4.0), (2800, -4.0, 7.0), (3600, 3.0, 6.0)]),
}

CABINETS = {
    "4x12 closed": dict(fc=95.0, q=1.25, body=(180, 2.0, 1.2)),
    "2x12 closed": dict(fc=110.0, q=1.05, body=(200, 1.5, 1.2)),
    "1x12 closed": dict(fc=125.0, q=0.95, body=(240, 1.5, 1.2)),
    "1x12 open": dict(fc=85.0, q=0.8, open=170.0, rear=(1.4, 0.25)),
    "2x12 open": dict(fc=80.0, q=0.85, open=135.0, rear=(1.8, 0.2)),
    "4x10 open": dict(fc=95.0, q=0.9, open=120.0, rear=(1.6, 0.2)),
    "2x10 open": dict(fc=110.0, q=0.85, open=170.0, rear=(1.2, 0.25)),
    "1x10 open": dict(fc=120.0, q=0.9, open=220.0, rear=(1.0, 0.3), body=(230, 3.0, 1.2)),
    "1x15 open": dict(fc=55.0, q=0.8, open=85.0, rear=(2.2, 0.2)),
    "1x8 open": dict(fc=140.0, q=1.0, open=260.0, rear=(0.9, 0.3), body=(280, 3.0, 1.2)),
}

MICROPHONES = {
    "dynamic": dict(prox=(170, 4.0), pres=(5500, 3.0, 1.5), roll=(13000, 2), depth=1.0),
    "large dynamic": dict(prox=(200, 5.0), pres=(4500, 2.0, 1.0), roll=(9000, 2), depth=1.3,
                          extra=[(1000, -2.0, 1.0)]),
    "ribbon": dict(prox=(250, 7.0), shelf=(3500, -2.0), roll=(12000, 2), depth=0.8),
    "condenser": dict(pres=(9000, 2.0, 1.0), roll=(18000, 2), depth=0.6),
    "large condenser": dict(pres=(7000, 3.0, 0.8), roll=(18000, 2), depth=0.6),
}

PLACES = {
    "cap": dict(shelf=(3000, 3.0), depth=1.25, shift=1.03),
    "cap edge": dict(depth=1.0, shift=1.0),
    "cone": dict(shelf=(2000, -5.0), depth=0.7, shift=0.96),
    # off axis the cone's rim and centre arrive at different times: besides
    # the loss of treble, deep narrow nulls in the top octave
    "off axis": dict(shelf=(2800, -4.0), depth=0.6, shift=0.93, prox=0.6,
                     nulls=[(4700, -9.0, 6.0), (6600, -9.0, 6.0)]),
}

# A microphone further away hears several cones and the box at once: their
# interference dulls the top and smooths the break-up, the box's panels add
# low-mid body; at a metre the room's first modes lift the bass.  (high shelf
# f, dB; break-up depth; low-mid peak f, dB, Q) by distance in metres.
DISTANCES = {
    0.3: dict(shelf=(3000, -4.5), depth=0.7, box=(200, 2.0, 1.0)),
    0.5: dict(shelf=(2800, -4.5), depth=0.6, box=(280, 2.0, 1.0)),
    1.0: dict(shelf=(2500, -7.0), depth=0.4, box=(150, 4.0, 0.8)),
}


class Cabinet:
    """One stored cabinet response: name, length, recording rate and the
    physical description.  `reflections` (ms, gain, low-pass Hz) are the room
    and floor a distant microphone hears.  The generator tunes one knob per
    response so that all are equally loud: the depth of the break-up modes,
    and for a distant microphone also the strength of the reflections."""

    def __init__(self, name, length, rate, speaker, cabinet, microphone, place, distance=None,
                 reflections=(), moved=None):
        self.name = name
        self.length = length
        self.rate = rate
        self.speaker = speaker
        self.cabinet = cabinet
        self.microphone = microphone
        self.place = place
        self.distance = distance
        self.reflections = list(reflections)
        self.moved = moved          # (mode shift, shelf dB): the same microphone moved a little
        self.knob = 1.0
        self.advance = 0.0

    def close(self):
        """Microphone close to the speaker: no room or floor in the response."""
        return self.distance is None

    def magnitude(self, f):
        s, c = SPEAKERS[self.speaker], CABINETS[self.cabinet]
        mic, p = MICROPHONES[self.microphone], PLACES[self.place]
        detail = self.knob
        room = 1.0 if self.close() else self.knob
        m = high_pass2(f, c["fc"], c["q"])
        if "open" in c:
            m = m * high_pass1(f, c["open"])
            ms, gain = c["rear"]
            m = m * echoes(f, [(ms, -gain, 1500.0)])
        else:
            m = m * high_pass1(f, 0.6 * c["fc"])
        if "body" in c:
            m = m * peak(f, *c["body"])
        m = m * peak(f, *s["dip"]) * peak(f, *s["lift"])
        if "honk" in s:
            m = m * peak(f, *s["honk"])
        far = DISTANCES[self.distance] if self.distance else dict(depth=1.0)
        depth = mic["depth"] * p["depth"] * far["depth"] * detail
        shift = p["shift"] * (self.moved[0] if self.moved else 1.0)
        for f0, gain, q in s["breakup"]:
            m = m * peak(f, f0 * shift, gain * depth, q)
        for f0, gain, q in p.get("nulls", []):
            m = m * peak(f, f0, gain, q)
        if "shelf" in p:
            m = m * high_shelf(f, *p["shelf"])
        if far.get("shelf"):
            m = m * high_shelf(f, *far["shelf"])
        if far.get("box"):
            m = m * peak(f, *far["box"])
        if self.moved:
            m = m * high_shelf(f, 3000.0, self.moved[1])
        if "prox" in mic:
            m = m * low_shelf(f, mic["prox"][0], mic["prox"][1] * p.get("prox", 1.0))
        if "pres" in mic:
            m = m * peak(f, *mic["pres"])
        if "shelf" in mic:
            m = m * high_shelf(f, *mic["shelf"])
        for sec in mic.get("extra", []):
            m = m * peak(f, *sec)
        m = m * low_pass(f, *s["top"]) * low_pass(f, *mic["roll"])
        if self.reflections:
            m = m * echoes(f, [(ms, g * room, lp) for ms, g, lp in self.reflections])
        return m * band_limit(f, 16000.0, 20000.0, 20.0)

    def describe(self):
        where = {"cap": "on the cap", "cap edge": "at the cap edge", "cone": "on the cone",
                 "off axis": "45 degrees off axis"}[self.place]
        text = "%s; %s speaker; %s mic %s" % (self.cabinet, self.speaker, self.microphone, where)
        if self.distance:
            text += ", %g m away" % self.distance
        if self.moved:
            text += ", moved (modes x%.3f, %+.1f dB above 3 kHz)" % self.moved
        text += "; break-up depth x%.2f" % self.knob
        if self.close():
            return text
        return text + "; reflections " + ", ".join(
            "%.1f ms %.2f" % (ms, g * self.knob) for ms, g, _ in self.reflections)


# Stored cabinet responses, in the order of amp/data/ir_cabinet.bin.
CABINET_RESPONSES = [
    Cabinet("1x12 open-back American combo, dynamic mic on the cap edge", 200, 48000,
            "P12", "1x12 open", "dynamic", "cap edge"),
    Cabinet("1x10 open-back combo, dynamic mic on the cap", 131, 48000,
            "P10", "1x10 open", "dynamic", "cap"),
    Cabinet("2x12 open back (British alnico), dynamic mic on the cap", 235, 48000,
            "BLUE", "2x12 open", "dynamic", "cap"),
    Cabinet("4x12 closed back (60 W type) in a room, condenser at 1 m", 1805, 48000,
            "V30", "4x12 closed", "condenser", "cap edge", distance=1.0,
            reflections=[(2.9, 0.15, 4000), (6.8, 0.1, 3000), (11.2, 0.07, 2500), (15.9, 0.05, 2000),
                         (21.4, 0.035, 1800), (27.3, 0.025, 1500)]),
    Cabinet("1x8 practice combo, dynamic mic on the cap edge", 151, 48000,
            "EIGHT", "1x8 open", "dynamic", "cap edge"),
    Cabinet("4x10 open back, large dynamic mic on one cap edge", 436, 48000,
            "P10", "4x10 open", "large dynamic", "cap edge"),
    Cabinet("4x12 closed back (60 W type), dynamic mic on the cap edge", 377, 48000,
            "V30", "4x12 closed", "dynamic", "cap edge"),
    Cabinet("4x12 closed back (60 W type), dynamic mic 45 degrees off axis", 246, 48000,
            "V30", "4x12 closed", "dynamic", "off axis"),
    Cabinet("4x12 closed back (25 W type), dynamic mic on the cap edge", 530, 48000,
            "G12M", "4x12 closed", "dynamic", "cap edge"),
    Cabinet("2x12 closed back (30 W type), dynamic mic on the cap edge", 960, 48000,
            "G12H", "2x12 closed", "dynamic", "cap edge"),
    Cabinet("2x12 closed back (30 W type), the same mic moved 1 cm outward", 960, 48000,
            "G12H", "2x12 closed", "dynamic", "cap edge", moved=(0.97, -1.0)),
    Cabinet("1x12 closed back (American ceramic), dynamic mic on the cap", 198, 48000,
            "EVM", "1x12 closed", "dynamic", "cap"),
    Cabinet("1x12 closed back (American ceramic), condenser at 30 cm on axis", 135, 48000,
            "EVM", "1x12 closed", "condenser", "cap", distance=0.3, reflections=[(0.9, 0.25, 6000)]),
    Cabinet("2x10 open-back combo, dynamic mic on the cap edge", 233, 48000,
            "P10", "2x10 open", "dynamic", "cap edge"),
    Cabinet("4x12 closed back (25 W type), dynamic mic on the cap", 238, 48000,
            "G12M", "4x12 closed", "dynamic", "cap"),
    Cabinet("1x15 open-back combo, dynamic mic on the cap edge", 165, 48000,
            "P15", "1x15 open", "dynamic", "cap edge"),
    Cabinet("2x12 open back (30 W type), dynamic mic on the cap edge", 227, 48000,
            "G12H", "2x12 open", "dynamic", "cap edge"),
    Cabinet("4x12 closed back (25 W type), ribbon mic on the cap edge", 493, 48000,
            "G12M", "4x12 closed", "ribbon", "cap edge"),
    Cabinet("4x12 closed back (60 W type), condenser at 30 cm", 920, 44100,
            "V30", "4x12 closed", "condenser", "cap edge", distance=0.3,
            reflections=[(1.8, 0.15, 5000), (4.1, 0.08, 3500)]),
    Cabinet("2x12 closed back (30 W type), large-diaphragm condenser at 50 cm", 960, 48000,
            "G12H", "2x12 closed", "large condenser", "cap edge", distance=0.5,
            reflections=[(2.6, 0.15, 4500), (5.9, 0.08, 3000)]),
    Cabinet("1x10 open-back combo (ceramic), dynamic mic on the cap", 143, 44100,
            "C10", "1x10 open", "dynamic", "cap"),
    Cabinet("4x12 slant (25 W type), dynamic mic off axis", 303, 48000,
            "G12M", "4x12 closed", "dynamic", "off axis"),
    Cabinet("1x12 open-back British combo (alnico), dynamic mic on the cap edge", 159, 48000,
            "BLUE", "1x12 open", "dynamic", "cap edge"),
    Cabinet("1x10 open-back combo, dynamic mic 45 degrees off axis", 126, 48000,
            "P10", "1x10 open", "dynamic", "off axis"),
    Cabinet("2x12 open back (British alnico), dynamic mic on the cone", 179, 48000,
            "BLUE", "2x12 open", "dynamic", "cone"),
]

# Which stored response each cabinet model plays, (left, right).  Model 7 is
# a stereo pair of two microphones on one 4x12 (models 16 and 15 alone);
# model 10 is model 6's left microphone on both sides.
CABINET_MODELS = [
    (0, 0), (1, 23), (2, 24), (3, 3), (4, 4), (5, 5), (6, 7), (8, 17), (9, 10), (11, 12), (6, 6),
    (13, 13), (14, 14), (15, 15), (16, 16), (17, 17), (8, 8), (18, 18), (19, 19), (20, 20), (21, 21),
    (22, 22),
]

# Lengths and rates every cabinet model must have: (left, right, rate).
CABINET_TABLE = [
    (200, 200, 48000), (131, 126, 48000), (235, 179, 48000), (1805, 1805, 48000),
    (151, 151, 48000), (436, 436, 48000), (377, 246, 48000), (530, 493, 48000),
    (960, 960, 48000), (198, 135, 48000), (377, 377, 48000), (233, 233, 48000),
    (238, 238, 48000), (165, 165, 48000), (227, 227, 48000), (493, 493, 48000),
    (530, 530, 48000), (920, 920, 44100), (960, 960, 48000), (143, 143, 44100),
    (303, 303, 48000), (159, 159, 48000),
]

# The two sides of model 8 are one microphone moved by a centimetre: they
# may differ only slightly.  Every other pair of stored responses must differ.
NEAR_TWINS = [(9, 10)]


# ---------------------------------------------------------------------------
# Impedance curves: a valve output stage driving a loudspeaker.  The stage is
# a source with output impedance zout (plate resistance through the output
# transformer, lowered by any feedback); the speaker gets Z / (Z + zout) of
# its voltage, with the speaker's electrical impedance
#   Z = Re + jw Le + (jw L2 || R2) + Res / (1 + j Qms (f/fs - fs/f)),  Res = Re Qms/Qes
# (voice coil, its lossy inductance, the motional resonance in the cabinet):
# a bass bump at the resonance, a dip above it and a rising top.
# ---------------------------------------------------------------------------

class Curve:
    """An EQ or impedance curve: name, length and recording rate, and what the
    generator sets for its loudness: knob = (sections, coefficient) of bass
    all-passes, and the fit's ridge."""

    def __init__(self, name, length, rate):
        self.name = name
        self.length = length
        self.rate = rate
        self.knob = (0, 0.0)
        self.ridge = 1e-5

    def describe_knob(self):
        sections, a = self.knob
        if not sections:
            return ""
        return "; %d bass all-pass%s, a = %.3f" % (sections, "es" if sections > 1 else "", a)


class ImpedanceCurve(Curve):
    def __init__(self, name, length, rate, re, le, l2, r2, fs, qms, qes, zout):
        super().__init__(name, length, rate)
        self.params = dict(re=re, le=le, l2=l2, r2=r2, fs=fs, qms=qms, qes=qes, zout=zout)

    def impedance(self, f):
        p = self.params
        f = np.maximum(np.asarray(f, dtype=float), 1e-3)
        jw = 2j * np.pi * f
        zl = jw * p["le"] * 1e-3
        z2 = jw * p["l2"] * 1e-3
        zl = zl + z2 * p["r2"] / (z2 + p["r2"])
        res = p["re"] * p["qms"] / p["qes"]
        x = f / p["fs"]
        return p["re"] + zl + res / (1.0 + 1j * p["qms"] * (x - 1.0 / x))

    def magnitude(self, f):
        z = self.impedance(f)
        return np.abs(z / (z + self.params["zout"])) * band_limit(f, 12000.0)

    def describe(self):
        return ", ".join("%s=%g" % kv for kv in self.params.items()) + self.describe_knob()


IMPEDANCE_CURVES = [
    ImpedanceCurve("1x12 open-back combo, 8 ohm, EL84 pair, no feedback", 490, 48000,
                   re=6.2, le=0.25, l2=0.9, r2=14.0, fs=105.0, qms=3.0, qes=0.9, zout=22.0),
    ImpedanceCurve("4x12 closed back, 16 ohm (25 W type), EL34 pair", 960, 48000,
                   re=12.5, le=0.4, l2=1.6, r2=30.0, fs=95.0, qms=4.5, qes=0.9, zout=30.0),
    ImpedanceCurve("4x12 closed back, 8 ohm (60 W type), EL34 pair, light feedback", 960, 48000,
                   re=6.0, le=0.3, l2=1.0, r2=16.0, fs=100.0, qms=5.5, qes=0.6, zout=9.0),
    ImpedanceCurve("2x12 open back, 8 ohm alnico, EL84 quartet, no feedback", 960, 48000,
                   re=6.3, le=0.15, l2=0.7, r2=10.0, fs=75.0, qms=6.0, qes=1.0, zout=28.0),
    ImpedanceCurve("1x12 closed back, heavy ceramic, 8 ohm, 6L6 pair, feedback", 960, 48000,
                   re=5.6, le=0.5, l2=1.2, r2=18.0, fs=120.0, qms=4.0, qes=0.35, zout=7.0),
    ImpedanceCurve("4x10 open back, 2 ohm, 6L6 pair", 960, 48000,
                   re=1.6, le=0.05, l2=0.25, r2=4.0, fs=90.0, qms=4.0, qes=0.7, zout=3.5),
    ImpedanceCurve("2x12 closed back, 16 ohm, KT88 pair, light feedback", 960, 48000,
                   re=13.0, le=0.6, l2=2.0, r2=35.0, fs=110.0, qms=4.0, qes=0.8, zout=20.0),
    ImpedanceCurve("1x15 open back, 8 ohm, 6L6 quartet", 960, 48000,
                   re=5.5, le=0.6, l2=2.0, r2=12.0, fs=50.0, qms=5.0, qes=0.5, zout=16.0),
    ImpedanceCurve("1x10 small combo, 8 ohm, single-ended 6V6", 960, 48000,
                   re=6.5, le=0.2, l2=0.6, r2=12.0, fs=130.0, qms=3.0, qes=1.0, zout=30.0),
]


# ---------------------------------------------------------------------------
# EQ curves: broad voicings, each a chain of analog sections
#   ("peak", f, dB, Q), ("low", f, dB[, Q]) low shelf, ("high", f, dB[, Q]) high shelf
# ---------------------------------------------------------------------------

class EqCurve(Curve):
    def __init__(self, name, length, rate, sections):
        super().__init__(name, length, rate)
        self.sections = sections

    def magnitude(self, f):
        m = np.ones(np.shape(f))
        for kind, *args in self.sections:
            m = m * {"peak": peak, "low": low_shelf, "high": high_shelf}[kind](f, *args)
        return m * band_limit(f, 12000.0)

    def describe(self):
        text = "; ".join(" ".join(str(x) for x in sec) for sec in self.sections) or "flat"
        return text + self.describe_knob()


EQ_CURVES = [
    EqCurve("Flat", 161, 48000, []),
    EqCurve("Mid scoop", 149, 48000, [("peak", 650, -8.0, 0.7), ("low", 120, 1.5), ("high", 4000, 1.5)]),
    EqCurve("Mid boost", 211, 48000, [("peak", 800, 7.0, 0.8), ("low", 100, -2.0), ("high", 6000, -2.0)]),
    EqCurve("Bright", 120, 48000, [("high", 2500, 7.0), ("low", 150, -1.5)]),
    EqCurve("Dark", 331, 48000, [("high", 2000, -8.0), ("low", 120, 1.0)]),
    EqCurve("Warm", 449, 48000, [("peak", 220, 5.0, 0.8), ("high", 4500, -4.0), ("peak", 1500, -1.5, 1.0)]),
    EqCurve("Deep", 4097, 48000, [("low", 90, 5.0, 0.9), ("peak", 50, 3.0, 2.5), ("peak", 68, -1.5, 3.0),
                                  ("peak", 105, 2.5, 2.5), ("peak", 150, -1.5, 2.0),
                                  ("peak", 240, 1.0, 1.5), ("peak", 700, -2.0, 0.8)]),
    EqCurve("Presence", 82, 48000, [("peak", 3500, 7.0, 1.0), ("peak", 600, -1.0, 0.8)]),
    EqCurve("Tight", 161, 48000, [("low", 160, -9.0), ("peak", 1200, 2.0, 0.8)]),
    EqCurve("Vintage", 160, 48000, [("peak", 1000, 5.0, 0.8), ("high", 4500, -7.0), ("low", 90, -3.0)]),
    EqCurve("British", 157, 48000, [("peak", 1600, 5.0, 1.0), ("high", 5000, 2.0), ("peak", 300, -2.0, 1.0)]),
    EqCurve("American", 165, 48000, [("peak", 500, -5.0, 0.8), ("low", 120, 3.5), ("high", 3500, 4.5)]),
    EqCurve("Modern", 153, 48000, [("low", 100, -5.0), ("peak", 400, -3.5, 1.0), ("peak", 2500, 5.0, 1.2)]),
]
