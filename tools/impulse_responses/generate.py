#!/usr/bin/python3
"""Generates the built-in impulse responses of the amplifier's three
impulse-response stages and pictures of their magnitude responses.

    /usr/bin/python3 tools/impulse_responses/generate.py     (from the repository root)

Writes
    amp/data/ir_cabinet.bin          25 distinct cabinet responses
    amp/data/ir_impedance_curve.bin   9 impedance-curve responses
    amp/data/ir_eq_curve.bin         13 EQ-curve responses
    docs/impulse-responses/*.png     magnitude responses of each set

Each .bin file holds the distinct responses of one set back to back as
little-endian float32 samples, in the order of the STORED lists below;
amp/BuiltInImpulseResponses.cpp holds the matching offsets and says which
model and side uses which stored response.

Every response is designed as a magnitude curve from a physical model, turned
into its minimum-phase impulse response (real cepstrum), cut to its length with
a short fade-out, and scaled to a recording level.  The output is fully
deterministic: the only random choices (small cone irregularities) come from
fixed seeds.  Uses numpy and matplotlib (Debian: python3-numpy,
python3-matplotlib).
"""

import os
import sys

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NFFT = 1 << 17          # design grid: 0.37 Hz at 48 kHz, enough for 4097 taps
BAND_EDGE = 18000.0     # everything is flat up to here ...
STOP_EDGE = 22000.0     # ... and at least 60 dB down from here (band limit)


# ---------------------------------------------------------------------------
# Analog prototype sections, evaluated as magnitudes on a frequency grid.
# ---------------------------------------------------------------------------

def _s(f, f0):
    return 1j * np.asarray(f, dtype=float) / f0


def peak(f, f0, gain_db, q):
    """Second-order peaking section (boost or cut of gain_db at f0)."""
    a = 10.0 ** (gain_db / 40.0)
    s = _s(f, f0)
    return np.abs((s * s + s * a / q + 1) / (s * s + s / (a * q) + 1))


def low_shelf(f, f0, gain_db, q=0.7071):
    a = 10.0 ** (gain_db / 40.0)
    s = _s(f, f0)
    sa = np.sqrt(a)
    return np.abs(a * (s * s + sa / q * s + a) / (a * s * s + sa / q * s + 1))


def high_shelf(f, f0, gain_db, q=0.7071):
    a = 10.0 ** (gain_db / 40.0)
    s = _s(f, f0)
    sa = np.sqrt(a)
    return np.abs(a * (a * s * s + sa / q * s + 1) / (s * s + sa / q * s + a))


def high_pass2(f, f0, q):
    """Closed-box loudspeaker: second-order high-pass at the system resonance."""
    s = _s(f, f0)
    return np.abs(s * s / (s * s + s / q + 1))


def high_pass1(f, f0):
    """Open back: front and rear waves cancel below f0, another 6 dB/octave."""
    s = _s(f, f0)
    return np.abs(s / (s + 1))


def low_pass(f, f0, order):
    """Butterworth-like fall of the cone's upper range."""
    return 1.0 / np.sqrt(1.0 + (np.asarray(f) / f0) ** (2 * order))


def band_limit(f):
    """Flat to BAND_EDGE, raised-cosine fall (in dB) to -60 dB at STOP_EDGE."""
    f = np.asarray(f, dtype=float)
    x = np.clip((f - BAND_EDGE) / (STOP_EDGE - BAND_EDGE), 0.0, 1.0)
    return 10.0 ** (-60.0 * (1.0 - np.cos(np.pi * x)) / 2.0 / 20.0)


# ---------------------------------------------------------------------------
# Magnitude curve -> impulse response
# ---------------------------------------------------------------------------

def grid(rate):
    return np.arange(NFFT // 2 + 1) * rate / NFFT


def minimum_phase(mag):
    """Minimum-phase impulse response with the given magnitude (rfft grid)."""
    logmag = np.log(np.maximum(mag, 1e-6 * mag.max()))
    cep = np.fft.irfft(logmag, NFFT)
    fold = np.zeros(NFFT)
    fold[0] = 1.0
    fold[1:NFFT // 2] = 2.0
    fold[NFFT // 2] = 1.0
    return np.fft.irfft(np.exp(np.fft.rfft(cep * fold)), NFFT)


def fade_out(h, length, fade=None):
    """Cuts h to length samples, the last third (or `fade` samples) faded out."""
    h = h[:length].copy()
    fade = fade or max(8, length // 3)
    h[length - fade:] *= 0.5 * (1.0 + np.cos(np.pi * (np.arange(fade) + 1) / fade))
    return h


def remove_dc(h):
    """A loudspeaker passes no DC.  A response cut short keeps some of it (the
    slow negative lobe of the bass roll-off lies past its end); take it out
    with a smooth bump that weighs the later samples."""
    n = np.arange(len(h))
    w = np.sin(np.pi * (n + 0.5) / len(h)) ** 2 * (n / len(h))
    return h - np.sum(h) * w / np.sum(w)


def _smooth_log(values, f, octaves):
    """Average over f * 2^(+-octaves/2) on the linear design grid."""
    c = np.concatenate([[0.0], np.cumsum(values)])
    df = f[1] - f[0]
    lo = np.clip(np.floor(f * 2.0 ** (-octaves / 2) / df).astype(int), 0, len(f) - 1)
    hi = np.clip(np.ceil(f * 2.0 ** (octaves / 2) / df).astype(int), 0, len(f) - 1)
    return (c[hi + 1] - c[lo]) / (hi + 1 - lo)


def realise(target, rate, build, fit_band=(40.0, 1500.0), passes=6):
    """Impulse response of limited length whose magnitude follows target.

    build(design magnitude) -> impulse response of the final length.  Cutting a
    response short smooths and weakens its low-frequency detail; a few passes
    pre-compensate the design (1/6-octave smoothed, at most +-6 dB per pass)
    inside fit_band, so the stored response keeps the intended bass."""
    f = grid(rate)
    design = target.copy()
    lo, hi = fit_band
    x = np.log2(np.maximum(f, 1.0))
    weight = np.clip(np.minimum(x - np.log2(lo / 2), np.log2(2 * hi) - x), 0.0, 1.0)
    h = build(design)
    for _ in range(passes):
        realised = np.abs(np.fft.rfft(h, NFFT))
        ratio = np.log(np.maximum(target, 1e-9) / np.maximum(realised, 1e-9))
        ratio = np.clip(_smooth_log(ratio, f, 1.0 / 6.0), -np.log(2.0), np.log(2.0))
        design = design * np.exp(weight * ratio)
        h = build(design)
    return h


def least_squares_fit(magnitude, length, rate, passes=5, floor_db=-40.0, tail=2e-5):
    """Impulse response of `length` samples whose magnitude follows
    magnitude(f) as closely as a response that short can.

    Cutting a long minimum-phase response short loses the bass roll-off (its
    slow negative lobe lies past the end).  Instead this fits the samples
    directly: weighted least squares on 1500 log-spaced frequencies over
    20 Hz-20 kHz (error relative to the target down to floor_db, so the deep
    roll-offs count as much as the peaks) plus the band above 20 kHz held
    down, starting from the minimum-phase response's phase and re-using the
    fit's own phase on each pass (a magnitude-only fit).  A small penalty
    on the last samples lets the response die away instead of stopping dead."""
    fk = np.concatenate([np.geomspace(20.0, 20000.0, 1500), np.linspace(20300.0, rate / 2, 200)])
    inband = fk <= 20000.0
    target = magnitude(fk)
    ref = target[inband].max()
    w = 1.0 / np.maximum(target, ref * 10.0 ** (floor_db / 20.0))
    w[~inband] = 3.0 / ref * 10.0 ** (-floor_db / 20.0)
    n = np.arange(length)
    e = np.exp(-2j * np.pi * np.outer(fk / rate, n))
    full = minimum_phase(magnitude(grid(rate)))[:8 * length]
    phase = np.angle(np.exp(-2j * np.pi * np.outer(fk / rate, np.arange(len(full)))) @ full)
    ew = e * w[:, None]
    m = np.vstack([ew.real, ew.imag])
    normal = m.T @ m
    normal += np.diag(tail * 50.0 * np.trace(normal) / length * (n / length) ** 4)
    for _ in range(passes):
        bw = target * np.exp(1j * phase) * w
        h = np.linalg.solve(normal, m.T @ np.concatenate([bw.real, bw.imag]))
        phase = np.angle(e @ h)
    return h


def magnitude_sum_level(h, peak_level):
    """Scales h to a recording level: its peak at peak_level, the sum of
    magnitudes kept inside the range every built-in table respects."""
    h = h * (peak_level / np.max(np.abs(h)))
    s = np.sum(np.abs(h))
    if s < 1.6:
        h *= 1.6 / s
    elif s > 22.0:
        h *= 22.0 / s
    return h


def pink_loudness_db(h, rate):
    """Pink-noise gain after normalising to a magnitude sum of 4: mean power of
    the magnitude response over 20 Hz-20 kHz on a logarithmic grid (equal
    weight per octave = 1/f weighting)."""
    h = np.asarray(h, dtype=np.float64)
    h = h * (4.0 / np.sum(np.abs(h)))
    f = 20.0 * 2.0 ** (np.arange(0, 480) / 48.0)
    f = f[f <= 20000.0]
    n = np.arange(len(h))
    resp = np.exp(-2j * np.pi * np.outer(f / rate, n)) @ h
    return 10.0 * np.log10(np.mean(np.abs(resp) ** 2))


def response_db(h, rate, f):
    n = np.arange(len(h))
    resp = np.exp(-2j * np.pi * np.outer(np.asarray(f) / rate, n)) @ h
    return 20.0 * np.log10(np.maximum(np.abs(resp), 1e-12))


# ---------------------------------------------------------------------------
# Cabinets: loudspeaker in its cabinet as a microphone hears it.
#
#   fc, q     system resonance and its Q (closed box: 12 dB/octave below;
#             open back: `open` adds the front/rear cancellation below it)
#   body      low-mid box/cone bump (f, dB, Q)
#   dip       the mid dip of a guitar speaker (f, dB, Q)
#   breakup   cone break-up peaks and dips, 1.5-5 kHz, (f, dB, Q) each
#   lp        fall of the upper range: (corner Hz, order)
#   prox      proximity (close-mic) bass lift: half of it as a low shelf at 160 Hz
#   axis      off-axis placement: high shelf (f, dB)
#   rough     (seed, count, dB): small irregularities of a real cone, 1-6 kHz
#   rooms     early reflections (delay ms, gain, low-pass Hz) for a room mic
# ---------------------------------------------------------------------------

def cabinet_magnitude(f, p):
    m = high_pass2(f, p["fc"], p["q"])
    # open back: front/rear cancellation; closed: the stiffness of the
    # suspension and the microphone's own bass roll-off, 6 dB/octave either way
    m = m * high_pass1(f, p.get("open") or 0.7 * p["fc"])
    for sec in [p.get("body"), p.get("dip")] + list(p.get("breakup", [])):
        if sec:
            m = m * peak(f, *sec)
    if p.get("prox"):
        m = m * low_shelf(f, 160.0, 0.5 * p["prox"])
    if p.get("axis"):
        m = m * high_shelf(f, *p["axis"])
    if p.get("rough"):
        seed, count, depth = p["rough"]
        rng = np.random.default_rng(seed)
        for _ in range(count):
            fr = 1000.0 * 6.0 ** rng.random()
            m = m * peak(f, fr, depth * rng.uniform(-1.0, 1.0), rng.uniform(3.0, 8.0))
    m = m * low_pass(f, p["lp"][0], min(p["lp"][1], 4))
    # the cone's far upper range: a second, gentler fall keeps it from
    # flattening out at the -60 dB floor of the microphone and room
    m = m * low_pass(f, 1.6 * p["lp"][0], 2)
    return m * band_limit(f)


def make_cabinet(p, length, rate):
    if not p.get("rooms"):
        h = least_squares_fit(lambda f: cabinet_magnitude(f, p), length, rate)
        return magnitude_sum_level(h, p.get("level", 0.9))

    # with reflections: the direct sound and its (darker, later) copies, cut to
    # length; these responses are long enough to keep their bass
    f = grid(rate)

    def build(design):
        h = minimum_phase(design)
        for delay_ms, gain, cut in p["rooms"]:
            refl = minimum_phase(design * low_pass(f, cut, 2))
            d = int(round(delay_ms * rate / 1000.0))
            h[d:] += gain * refl[:len(h) - d]
        return remove_dc(fade_out(h, length))

    h = realise(cabinet_magnitude(f, p), rate, build)
    return magnitude_sum_level(h, p.get("level", 0.9))


V30 = [(1600, 3.0, 2.5), (2500, 5.0, 3.0), (3300, -4.0, 5.0), (4200, 3.5, 4.0)]
GREENBACK = [(1800, 4.0, 2.0), (2800, -3.0, 4.0), (3500, 3.0, 3.5)]
ALNICO_BLUE = [(1400, 2.5, 2.0), (2200, 4.0, 2.5), (3000, -3.0, 5.0), (4500, 5.0, 3.0)]
JENSEN = [(1700, 3.0, 2.0), (2600, 4.5, 3.0), (3800, -2.5, 4.0), (4800, 3.0, 4.0)]
CERAMIC_AM = [(2000, 2.5, 1.5), (3200, 4.0, 3.0), (4300, -3.0, 5.0)]


def _shift(sections, factor, gain=1.0):
    return [(f0 * factor, g * gain, q) for f0, g, q in sections]


CAB_4X12_V30 = dict(fc=95.0, q=1.05, body=(160, 2.5, 1.2), dip=(550, -5.0, 1.2),
                    breakup=V30, lp=(5800, 6), rough=(12, 6, 2.0))
CAB_4X12_GREEN = dict(fc=90.0, q=1.0, body=(140, 3.0, 1.3), dip=(650, -4.0, 1.0),
                      breakup=GREENBACK, lp=(5400, 5), rough=(13, 6, 1.5))
CAB_2X12_CLOSED = dict(fc=100.0, q=0.95, body=(180, 2.0, 1.2), dip=(600, -4.5, 1.1),
                       breakup=_shift(V30, 1.04, 0.9), lp=(6000, 6), rough=(18, 6, 1.8))

# (name, length, rate, parameters); the order is the order in ir_cabinet.bin
CABINETS = [
    ("1x12 open-back American combo, dynamic mic on the cap edge", 200, 48000,
     dict(fc=85.0, q=0.85, open=150.0, body=(200, 2.5, 1.0), dip=(500, -3.0, 1.0),
          breakup=JENSEN, lp=(6200, 5), prox=3.0, rough=(1, 5, 1.5))),
    ("1x10 small combo, dynamic mic on axis", 131, 48000,
     dict(fc=120.0, q=0.9, open=180.0, body=(250, 3.0, 1.2), dip=(700, -3.0, 1.2),
          breakup=_shift(JENSEN, 1.15), lp=(6500, 5), prox=4.0, rough=(2, 5, 1.5),
          level=0.95)),
    ("2x12 open-back alnico, mic at the centre", 235, 48000,
     dict(fc=80.0, q=0.9, open=140.0, body=(170, 2.5, 1.2), dip=(600, -4.0, 1.0),
          breakup=ALNICO_BLUE, lp=(6500, 5), prox=3.0, rough=(3, 6, 1.5))),
    ("4x12 closed back in a room, condenser at 1 m with early reflections", 1805, 48000,
     dict(CAB_4X12_V30, fc=85.0, q=1.1, breakup=_shift(V30, 1.0, 0.7), axis=(3000, -2.0),
          rough=(4, 6, 1.5), level=0.8,
          rooms=[(2.9, 0.2, 4000), (6.8, 0.11, 3000), (11.2, 0.07, 2500),
                 (15.9, 0.05, 2000), (21.4, 0.035, 1800), (27.3, 0.025, 1500)])),
    ("1x8 practice combo", 151, 48000,
     dict(fc=140.0, q=1.3, open=200.0, body=(320, 3.0, 1.5), dip=(900, -3.0, 1.2),
          breakup=[(2200, 4.0, 2.0), (3500, 3.0, 3.0)], lp=(5200, 5), rough=(5, 4, 1.5),
          level=0.95)),
    ("4x10 open back, dynamic mic on one cone", 436, 48000,
     dict(fc=90.0, q=0.9, open=130.0, body=(180, 3.0, 1.0), dip=(500, -3.5, 1.0),
          breakup=_shift(JENSEN, 1.1), lp=(6800, 5), prox=2.0, rough=(6, 6, 1.5))),
    ("4x12 closed back (V30 type), dynamic mic on the cap edge", 377, 48000,
     dict(CAB_4X12_V30, prox=2.0)),
    ("4x12 closed back (V30 type), dynamic mic 45 degrees off axis", 246, 48000,
     dict(CAB_4X12_V30, breakup=_shift(V30, 0.97, 0.6), axis=(2500, -5.0), prox=1.0,
          rough=(7, 6, 1.5))),
    ("4x12 closed back (25 W type), dynamic mic close on axis", 530, 48000,
     dict(CAB_4X12_GREEN, prox=3.0, breakup=_shift(GREENBACK, 1.0, 1.2), lp=(6000, 5))),
    ("2x12 closed back, dynamic mic on the cap edge", 960, 48000,
     dict(CAB_2X12_CLOSED)),
    ("2x12 closed back, the same mic moved 1 cm outward", 960, 48000,
     dict(CAB_2X12_CLOSED, breakup=_shift(V30, 1.02, 0.85), axis=(5000, -0.8))),
    ("1x12 closed back, dynamic mic on axis", 198, 48000,
     dict(fc=110.0, q=1.2, body=(200, 2.0, 1.3), dip=(600, -4.0, 1.2),
          breakup=_shift(GREENBACK, 1.05), lp=(6000, 6), prox=2.0, rough=(9, 5, 1.5))),
    ("1x12 closed back, condenser at 30 cm", 135, 48000,
     dict(fc=115.0, q=1.1, body=(200, 1.5, 1.3), dip=(600, -3.0, 1.2),
          breakup=_shift(GREENBACK, 1.05, 0.7), lp=(5800, 6), axis=(4000, -2.0),
          rough=(10, 5, 1.2))),
    ("2x10 open-back combo", 233, 48000,
     dict(fc=105.0, q=0.9, open=160.0, body=(220, 2.5, 1.2), dip=(650, -3.0, 1.1),
          breakup=_shift(JENSEN, 1.1), lp=(6600, 5), prox=3.0, rough=(11, 5, 1.5))),
    ("4x12 closed back (25 W type), mic on the cap", 238, 48000,
     dict(CAB_4X12_GREEN, lp=(5800, 5), breakup=_shift(GREENBACK, 1.05, 1.2))),
    ("1x15 open-back combo", 165, 48000,
     dict(fc=70.0, q=0.8, open=110.0, body=(150, 2.5, 1.0), dip=(450, -4.0, 1.0),
          breakup=[(1500, 3.0, 2.0), (2400, 3.5, 3.0), (3400, -3.0, 4.0)], lp=(5000, 6),
          prox=2.0, rough=(14, 5, 1.5))),
    ("2x12 open back, British, mic on the cap edge", 227, 48000,
     dict(fc=85.0, q=0.9, open=140.0, body=(180, 2.0, 1.2), dip=(700, -3.0, 1.0),
          breakup=ALNICO_BLUE, lp=(6200, 5), prox=2.5, rough=(15, 6, 1.5))),
    ("4x12 closed back (25 W type), ribbon mic", 493, 48000,
     dict(CAB_4X12_GREEN, breakup=_shift(GREENBACK, 1.0, 0.7), lp=(5300, 4),
          axis=(3000, -2.0), prox=4.0, rough=(16, 6, 1.2))),
    ("4x12 closed back, condenser at 30 cm", 920, 44100,
     dict(CAB_4X12_V30, breakup=_shift(V30, 1.02, 0.8), lp=(6200, 6),
          rough=(17, 6, 1.5), rooms=[(1.8, 0.18, 5000), (4.1, 0.1, 3500)])),
    ("2x12 closed back, large-diaphragm condenser at 50 cm", 960, 48000,
     dict(CAB_2X12_CLOSED, breakup=_shift(V30, 0.98, 0.7), axis=(4000, -1.5),
          rough=(19, 6, 1.5), rooms=[(2.6, 0.2, 4500), (5.9, 0.1, 3000)])),
    ("1x10 small combo, bright", 143, 44100,
     dict(fc=125.0, q=0.9, open=190.0, body=(260, 2.5, 1.2), dip=(800, -3.0, 1.2),
          breakup=_shift(JENSEN, 1.2, 1.2), lp=(7000, 5), prox=3.0, rough=(20, 5, 1.5),
          level=0.95)),
    ("4x12 slant (25 W type), dynamic mic off axis", 303, 48000,
     dict(CAB_4X12_GREEN, breakup=_shift(GREENBACK, 0.97, 0.7), axis=(2500, -4.0),
          prox=2.0, rough=(21, 6, 1.2))),
    ("1x12 open-back British combo (alnico)", 159, 48000,
     dict(fc=90.0, q=0.9, open=150.0, body=(200, 2.0, 1.2), dip=(750, -3.5, 1.1),
          breakup=_shift(ALNICO_BLUE, 1.05, 1.1), lp=(6500, 5), prox=2.5,
          rough=(22, 5, 1.5))),
    ("1x10 small combo, dynamic mic off axis", 126, 48000,
     dict(fc=120.0, q=0.9, open=180.0, body=(250, 3.0, 1.2), dip=(700, -3.0, 1.2),
          breakup=_shift(JENSEN, 1.12, 0.6), lp=(6000, 5), axis=(2500, -4.0), prox=2.0,
          rough=(23, 5, 1.2), level=0.95)),
    ("2x12 open-back alnico, mic at the cone edge", 179, 48000,
     dict(fc=80.0, q=0.9, open=140.0, body=(170, 3.0, 1.2), dip=(600, -4.0, 1.0),
          breakup=_shift(ALNICO_BLUE, 0.95, 0.5), lp=(5500, 5), axis=(3000, -3.0),
          prox=2.0, rough=(24, 6, 1.2))),
]

# Which stored cabinet response each model plays, (left, right), by position in
# CABINETS.  Model 7 is a stereo pair of two microphones on one 4x12 (models 16
# and 15 alone), model 10 the mono version of model 6's left microphone.
CABINET_MODELS = [
    (0, 0), (1, 23), (2, 24), (3, 3), (4, 4), (5, 5), (6, 7), (8, 17), (9, 10),
    (11, 12), (6, 6), (13, 13), (14, 14), (15, 15), (16, 16), (17, 17), (8, 8),
    (18, 18), (19, 19), (20, 20), (21, 21), (22, 22),
]
# lengths and rates every model must have, (left, right, rate)
CABINET_TABLE = [
    (200, 200, 48000), (131, 126, 48000), (235, 179, 48000), (1805, 1805, 48000),
    (151, 151, 48000), (436, 436, 48000), (377, 246, 48000), (530, 493, 48000),
    (960, 960, 48000), (198, 135, 48000), (377, 377, 48000), (233, 233, 48000),
    (238, 238, 48000), (165, 165, 48000), (227, 227, 48000), (493, 493, 48000),
    (530, 530, 48000), (920, 920, 44100), (960, 960, 48000), (143, 143, 44100),
    (303, 303, 48000), (159, 159, 48000),
]


# ---------------------------------------------------------------------------
# Impedance curves: a loudspeaker's impedance on a valve output stage with
# little feedback.  The stage is a source of impedance zout (plate resistance
# through the transformer, lightly reduced by feedback); the voltage the
# speaker gets is Z / (Z + zout), with the speaker's electrical impedance
#   Z = Re + (jw Le || R2) + Res / (1 + j Qms (f/fs - fs/f)),  Res = Re Qms/Qes
# (voice coil, lossy voice-coil inductance, motional resonance in the cabinet):
# a bass bump at the resonance and a rising top from the inductance.
# ---------------------------------------------------------------------------

def speaker_impedance(f, p):
    w = 2.0 * np.pi * np.maximum(np.asarray(f, dtype=float), 1e-3)
    zl = 1j * w * p["le"] * 1e-3
    zl = zl * p["r2"] / (zl + p["r2"])
    res = p["re"] * p["qms"] / p["qes"]
    x = np.maximum(np.asarray(f, dtype=float), 1e-3) / p["fs"]
    return p["re"] + zl + res / (1.0 + 1j * p["qms"] * (x - 1.0 / x))


def impedance_magnitude(f, p):
    z = speaker_impedance(f, p)
    return np.abs(z / (z + p["zout"])) * band_limit(f)


def make_impedance(p, length, rate):
    h = realise(impedance_magnitude(grid(rate), p), rate,
                lambda design: fade_out(minimum_phase(design), length, max(8, length // 5)))
    return magnitude_sum_level(h, p.get("level", 0.9))


IMPEDANCES = [
    ("1x12 open-back combo, 8 ohm, EL84 pair", 490, 48000,
     dict(re=6.2, le=0.45, r2=12.0, fs=105.0, qms=2.6, qes=0.8, zout=20.0)),
    ("4x12 closed back, 16 ohm (25 W type), EL34 pair", 960, 48000,
     dict(re=12.8, le=1.0, r2=30.0, fs=95.0, qms=4.5, qes=0.9, zout=40.0)),
    ("4x12 closed back, 8 ohm (V30 type), EL34 pair", 960, 48000,
     dict(re=6.0, le=0.55, r2=10.0, fs=100.0, qms=5.5, qes=0.55, zout=22.0)),
    ("2x12 open back, 8 ohm alnico, EL34 pair", 960, 48000,
     dict(re=6.3, le=0.35, r2=8.0, fs=75.0, qms=6.0, qes=0.95, zout=18.0)),
    ("1x12 open back, heavy ceramic magnet, 8 ohm, 6L6 pair", 960, 48000,
     dict(re=5.6, le=0.9, r2=15.0, fs=70.0, qms=5.0, qes=0.35, zout=25.0)),
    ("4x10 open back, 2 ohm, 6L6 pair", 960, 48000,
     dict(re=1.6, le=0.1, r2=3.0, fs=95.0, qms=4.0, qes=0.7, zout=6.0)),
    ("2x12 closed back, 16 ohm, KT88 pair", 960, 48000,
     dict(re=13.0, le=1.2, r2=25.0, fs=110.0, qms=4.0, qes=0.8, zout=45.0)),
    ("1x15 open back, 8 ohm, 6L6 quartet", 960, 48000,
     dict(re=5.5, le=1.4, r2=9.0, fs=55.0, qms=4.0, qes=0.5, zout=18.0)),
    ("1x10 small combo, 8 ohm, single-ended 6V6", 960, 48000,
     dict(re=6.5, le=0.3, r2=10.0, fs=130.0, qms=3.0, qes=1.0, zout=28.0)),
]


# ---------------------------------------------------------------------------
# EQ curves: broad voicings.  Each is a chain of analog sections:
#   ("peak", f, dB, Q), ("low", f, dB) low shelf, ("high", f, dB) high shelf.
# ---------------------------------------------------------------------------

def eq_magnitude(f, sections):
    m = np.ones_like(np.asarray(f, dtype=float))
    for sec in sections:
        kind = sec[0]
        if kind == "peak":
            m = m * peak(f, *sec[1:])
        elif kind == "low":
            m = m * low_shelf(f, *sec[1:])
        elif kind == "high":
            m = m * high_shelf(f, *sec[1:])
    return m * band_limit(f)


def make_eq(sections, length, rate):
    h = realise(eq_magnitude(grid(rate), sections), rate,
                lambda design: fade_out(minimum_phase(design), length, max(8, length // 4)),
                fit_band=(30.0, 3000.0))
    return magnitude_sum_level(h, 0.9)


EQS = [
    ("Flat", 161, 48000, []),
    ("Mid scoop", 149, 48000, [("peak", 600, -7.0, 0.6), ("low", 120, 1.5), ("high", 4000, 1.5)]),
    ("Mid boost", 211, 48000, [("peak", 800, 6.0, 0.7), ("low", 100, -2.0), ("high", 6000, -2.0)]),
    ("Bright", 120, 48000, [("high", 2500, 6.0), ("low", 150, -1.5)]),
    ("Dark", 331, 48000, [("high", 2000, -6.0), ("low", 120, -3.0)]),
    ("Warm", 449, 48000, [("peak", 220, 4.0, 0.8), ("high", 5000, -3.0), ("peak", 1500, -1.5, 1.0)]),
    ("Deep", 4097, 48000, [("low", 90, 4.0, 0.9), ("peak", 48, 2.5, 2.5), ("peak", 68, -1.5, 3.0),
                           ("peak", 105, 2.0, 2.5), ("peak", 150, -1.5, 2.0), ("peak", 240, 1.0, 1.5),
                           ("peak", 700, -2.0, 0.8)]),
    ("Presence", 82, 48000, [("peak", 3500, 5.0, 1.0), ("peak", 600, -1.0, 0.8)]),
    ("Tight", 161, 48000, [("low", 150, -6.0), ("peak", 1200, 2.0, 0.8)]),
    ("Vintage", 160, 48000, [("peak", 1000, 4.0, 0.8), ("high", 5000, -6.0), ("low", 90, -2.0)]),
    ("British", 157, 48000, [("peak", 1500, 4.5, 1.0), ("high", 5000, 2.0), ("peak", 300, -1.5, 1.0)]),
    ("American", 165, 48000, [("peak", 500, -4.0, 0.8), ("low", 120, 3.0), ("high", 3500, 4.0)]),
    ("Modern", 153, 48000, [("low", 100, -4.0), ("peak", 400, -3.0, 1.0), ("peak", 2500, 4.0, 1.2)]),
]


# ---------------------------------------------------------------------------

def write_set(path, responses):
    data = np.concatenate([h.astype("<f4") for h in responses])
    data.tofile(path)


def check(name, h, rate):
    h32 = np.asarray(h, dtype=np.float32)
    assert np.all(np.isfinite(h32)), name
    problems = []
    if int(np.argmax(np.abs(h32))) >= 5:
        problems.append("peak at sample %d" % int(np.argmax(np.abs(h32))))
    s = float(np.sum(np.abs(h32)))
    if not 1.4 <= s <= 23.0:
        problems.append("magnitude sum %.2f" % s)
    return problems


def plot_set(path, title, entries, groups=None, ylim=(-50, 25)):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    f = np.geomspace(20.0, 22000.0, 400)
    groups = groups or [list(range(len(entries)))]
    fig, axes = plt.subplots(len(groups), 1, figsize=(10, 3.2 * len(groups)), squeeze=False)
    for ax, group in zip(axes[:, 0], groups):
        for i in group:
            label, h, rate = entries[i]
            hn = np.asarray(h, dtype=np.float64) * (4.0 / np.sum(np.abs(h)))
            ax.semilogx(f, response_db(hn, rate, f), lw=1.0, label=label)
        ax.set_xlim(20, 22000)
        ax.set_ylim(*ylim)
        ax.grid(True, which="both", alpha=0.3)
        ax.set_ylabel("dB (sum |h| = 4)")
        ax.legend(fontsize=6.5, loc="lower center", ncol=2)
    axes[0, 0].set_title(title)
    axes[-1, 0].set_xlabel("Hz")
    fig.tight_layout()
    fig.savefig(path, dpi=64)
    plt.close(fig)
    # a palette image is a fraction of the size and looks the same
    from PIL import Image
    Image.open(path).convert("RGB").quantize(colors=64).save(path, optimize=True)


def describe_params(p):
    return ", ".join("%s=%s" % (k, v) for k, v in p.items()) if isinstance(p, dict) else \
        "; ".join(" ".join(str(x) for x in sec) for sec in p) or "none"


def write_models(path, sets):
    """The model list with every physical parameter, for reviewers."""
    lines = ["# Built-in impulse responses", "",
             "Written by tools/impulse_responses/generate.py; pictures beside this file.",
             "Loudness: pink-noise gain after normalising to a magnitude sum of 4,",
             "relative to the mean of the set.", ""]
    cab = sets["cabinet"]
    loud = [pink_loudness_db(h, r) for _, h, r, _ in cab]
    mean = np.mean(loud)
    lines += ["## Cabinets", "", "| model | side | stored | length | rate | loudness | cabinet and microphone |",
              "|---|---|---|---|---|---|---|"]
    for m, (l, r) in enumerate(CABINET_MODELS):
        for side, k in (("L", l), ("R", r)):
            name, h, rate, _ = cab[k]
            lines.append("| %d | %s | %d | %d | %d | %+.1f dB | %s |" % (m, side, k, len(h), rate,
                                                                        loud[k] - mean, name))
    lines += ["", "Stored cabinet responses and their parameters (see the generator for their meaning):", ""]
    for k, (name, h, rate, p) in enumerate(cab):
        lines.append("- %d, %s: %s" % (k, name, describe_params(p)))
    for key, title in (("impedance_curve", "Impedance curves"), ("eq_curve", "EQ curves")):
        made = sets[key]
        loud = [pink_loudness_db(h, r) for _, h, r, _ in made]
        mean = np.mean(loud)
        lines += ["", "## " + title, "", "| model | length | rate | loudness | name | parameters |",
                  "|---|---|---|---|---|---|"]
        for m, (name, h, rate, p) in enumerate(made):
            lines.append("| %d | %d | %d | %+.1f dB | %s | %s |" % (m, len(h), rate, loud[m] - mean,
                                                                  name, describe_params(p)))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    data_dir = os.path.join(ROOT, "amp", "data")
    doc_dir = os.path.join(ROOT, "docs", "impulse-responses")
    os.makedirs(data_dir, exist_ok=True)
    os.makedirs(doc_dir, exist_ok=True)

    report = []
    problems = []
    sets = {}
    for key, table, maker in (("cabinet", CABINETS, make_cabinet),
                              ("impedance_curve", IMPEDANCES, make_impedance),
                              ("eq_curve", EQS, make_eq)):
        made = []
        for name, length, rate, params in table:
            h = maker(params, length, rate).astype(np.float32)
            assert len(h) == length
            problems += ["%s: %s" % (name, p) for p in check(name, h, rate)]
            made.append((name, h, rate, params))
        write_set(os.path.join(data_dir, "ir_%s.bin" % key), [h for _, h, _, _ in made])
        sets[key] = made
        loud = np.array([pink_loudness_db(h, r) for _, h, r, _ in made])
        report.append("%s: %d responses, %d samples, pink loudness %.1f .. %.1f dB (mean %.1f)"
                      % (key, len(made), sum(len(h) for _, h, _, _ in made),
                         loud.min(), loud.max(), loud.mean()))
        for (name, h, rate, _), l in zip(made, loud):
            report.append("    %-70s %5d %6d  sum %6.2f  peak@%d  %+.1f dB"
                          % (name, len(h), rate, np.sum(np.abs(h)), np.argmax(np.abs(h)),
                             l - loud.mean()))

    cab = sets["cabinet"]
    for (l, r), (ll, rl, rate) in zip(CABINET_MODELS, CABINET_TABLE):
        assert (len(cab[l][1]), len(cab[r][1]), cab[l][2], cab[r][2]) == (ll, rl, rate, rate)
    write_models(os.path.join(doc_dir, "README.md"), sets)
    entries = [("%d L/R: %s" % (m, cab[l][0]) if l == r else "%d L: %s" % (m, cab[l][0]),
                cab[l][1], cab[l][2]) for m, (l, r) in enumerate(CABINET_MODELS)]
    rights = [("%d R: %s" % (m, cab[r][0]), cab[r][1], cab[r][2])
              for m, (l, r) in enumerate(CABINET_MODELS) if r != l]
    entries += rights
    n = len(CABINET_MODELS)
    plot_set(os.path.join(doc_dir, "cabinet.png"), "Cabinet models",
             entries, [list(range(0, 8)), list(range(8, 15)), list(range(15, n)),
                       list(range(n, len(entries)))])
    plot_set(os.path.join(doc_dir, "impedance_curve.png"), "Impedance-curve models",
             [("%d: %s" % (i, e[0]), e[1], e[2]) for i, e in enumerate(sets["impedance_curve"])],
             ylim=(-15, 15))
    eqs = [("%d: %s" % (i, e[0]), e[1], e[2]) for i, e in enumerate(sets["eq_curve"])]
    plot_set(os.path.join(doc_dir, "eq_curve.png"), "EQ-curve models", eqs,
             [list(range(0, 7)), list(range(7, 13))], ylim=(-15, 20))
    print("\n".join(report))
    if problems:
        print("\n".join(["CONSTRAINTS NOT MET:"] + problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
