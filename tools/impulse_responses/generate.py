#!/usr/bin/python3
"""Generates the built-in impulse responses of the amplifier's three
impulse-response stages (amp/data/ir_*.bin) and their pictures and notes
(docs/impulse-responses/).

    /usr/bin/python3 tools/impulse_responses/generate.py     (from anywhere)

Each .bin file holds the distinct responses of one set back to back as
little-endian float32 samples, in the order of the lists in models.py;
amp/BuiltInImpulseResponses.cpp holds the matching lengths and rates and says
which model and side plays which stored response.

Per response:
1. A magnitude curve from a physical description (models.py).
2. A least-squares fit of a response of the fixed length to that curve
   (design.py): relative error, equal weight per octave, nothing above
   20 kHz, a fade to the end.
3. Loudness: the stages scale every response to a magnitude sum of 4, so a
   response's level in use depends on its shape alone.  Each set is brought
   to one pink-noise loudness: cabinets through the depth of their cone
   break-up modes (sharper modes ring longer and lower the level), EQ and
   impedance curves through bass all-passes that delay their lows a little
   (their magnitude stays as designed).
4. Checks of every hard constraint; the script fails when one is not met.

Deterministic: no random numbers, one BLAS thread; the same run writes the
same bytes.  Needs Debian's python3-numpy, python3-scipy, python3-matplotlib.
"""

import os
import sys

# One BLAS thread: the fits then take the same path on every run.
for _var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_var] = "1"

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import design as D  # noqa: E402
import models as M  # noqa: E402
import plots  # noqa: E402
import notes  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "amp", "data")
DOCS = os.path.join(ROOT, "docs", "impulse-responses")

RATES = (44100, 48000)          # the rates the stages are checked at
LOUDNESS_AIM = 0.5              # dB from the set's aim the tuning accepts
LOUDNESS_LIMIT = 1.0            # dB from the set's mean the check accepts
PAIR_LIMIT = 3.2                # dB: cabinets differ at least this in some band
END_LIMIT = -52.0               # dB: the last 5 % against the largest sample
PEAK_LIMIT = 5                  # the largest sample lies before this index
ADVANCES = (0.0, 1.0, 2.0, 3.0, 4.0)  # samples, tried in turn for a late main lobe
CURVE_ERROR = 1.5               # dB an EQ or impedance response may miss its curve by (40 Hz-10 kHz)


def loudness(h, rate):
    """Pink-noise loudness of h as the stages load it, mean over RATES."""
    return float(np.mean([D.pink_loudness_db(D.as_loaded(h, rate, r), r) for r in RATES]))


# ---------------------------------------------------------------------------
# Making one response with a loudness knob
# ---------------------------------------------------------------------------

def make_cabinet(c, knob, advance):
    """Cabinet response at one setting of its loudness knob; `advance`
    (samples) starts the fit from an advanced phase, which pulls the main
    lobe of a slowly rising (dark) response forward."""
    c.knob, c.advance = knob, advance
    phase = (lambda f: D.advance_phase(f, c.rate, advance)) if advance else None
    # the bass of a response shorter than about 6 ms can only be followed loosely
    return D.fit_response(c.magnitude, c.length, c.rate, phase=phase, bass=2.0 if c.length < 300 else 1.0,
                          fade=0.35)


def make_curve(item, knob, ridge=1e-5):
    """EQ or impedance curve through knob = (sections, a) bass all-passes;
    `ridge` trades the fit's accuracy for a quicker fade."""
    item.knob, item.ridge = knob, ridge
    sections, a = knob
    if item.length > 2000:
        # long enough to keep its shape by a plain cut; no knob (its own
        # loudness is checked like any other)
        item.knob = (0, 0.0)
        return D.truncate_response(item.magnitude, item.length, item.rate)
    phase = (lambda f: D.bass_allpass_phase(f, item.rate, a, sections)) if sections else None
    return D.fit_response(item.magnitude, item.length, item.rate, phase=phase, bass=0.5, ridge=ridge,
                          fade=0.4)


def curve_error(item, h):
    """Largest deviation of h's magnitude from the curve, 40 Hz-10 kHz (dB,
    the level aside)."""
    f = np.geomspace(40.0, 10000.0, 120)
    err = D.level_db(h, item.rate, f) - 20.0 * np.log10(item.magnitude(f))
    return float(np.max(np.abs(err - np.median(err))))


CURVE_KNOBS = [(0, 0.0)] + [(m, -a) for m in (1, 2) for a in np.arange(0.85, 0.9751, 0.005)]


def tune_curve(item, aim):
    """The setting of the bass all-passes whose response is closest to `aim`
    dB loud among those that start at once, fade to the end and follow the
    curve within CURVE_ERROR; none at all when the curve is near the aim
    anyway.  A stiffer fit (quicker fade, a little less accurate) only when
    the finer one finds nothing close enough."""
    best = None
    for ridge in (1e-5, 3e-5):
        for knob in CURVE_KNOBS:
            h = make_curve(item, knob, ridge)
            lv = loudness(h, item.rate)
            ok = valid(h) and curve_error(item, h) <= CURVE_ERROR
            score = (ok, -abs(lv - aim))
            if best is None or score > best[0]:
                best = (score, (knob, ridge), h)
            if knob == (0, 0.0) and ok and abs(lv - aim) <= LOUDNESS_AIM:
                break
        if best[0][0] and -best[0][1] <= LOUDNESS_AIM / 2:
            break
    _, (knob, ridge), h = best
    make_curve(item, knob, ridge)
    return h


def valid(h):
    return D.peak_index(h) < PEAK_LIMIT and D.end_db(h) <= END_LIMIT


def tune(item, make, lo, hi, aim):
    """Knob value in [lo, hi] that makes the response `aim` dB loud (loudness
    falls as the knob rises), by bisection; then, should its largest sample
    come late or its end not fade, the same with an advance, and after that
    neighbouring knob values: the closest to the aim that passes wins.
    Returns the response and leaves the item's knob and advance set."""
    def level(k, advance=0.0):
        h = make(item, k, advance)
        return h, loudness(h, item.rate)

    a, b = lo, hi
    h, la = level(a)
    k = a
    if la > aim:
        h, lb = level(b)
        k = b
        if lb < aim:
            for _ in range(10):
                k = 0.5 * (a + b)
                h, lk = level(k)
                if abs(lk - aim) < LOUDNESS_AIM / 4:
                    break
                a, b = (k, b) if lk > aim else (a, k)
    step = (hi - lo) / 64.0
    tried = []
    for offset in [0] + [s * i for i in range(1, 9) for s in (1, -1)]:
        kk = min(hi, max(lo, k + offset * step))
        for advance in ADVANCES:
            h, lv = level(kk, advance)
            tried.append((valid(h), -abs(lv - aim), kk, advance, h))
            if valid(h):
                break
        if tried[-1][0]:
            break
    ok, _, kk, advance, h = max(tried, key=lambda t: (t[0], t[1]))
    make(item, kk, advance)
    return h


def make_set(items, aim_of, knob_range=None):
    """Makes every response of a set at its natural loudness, fixes the set's
    aim from those, and tunes each response to it."""
    cabinets = isinstance(items[0], M.Cabinet)
    natural = []
    for it in items:
        h = make_cabinet(it, 1.0, 0.0) if cabinets else make_curve(it, (0, 0.0))
        natural.append(loudness(h, it.rate))
    aim = aim_of(np.array(natural))
    made = []
    for it, nat in zip(items, natural):
        if cabinets:
            lo, hi = knob_range(it)
            h = tune(it, make_cabinet, lo, hi, aim)
        else:
            h = tune_curve(it, aim) if it.length <= 2000 else make_curve(it, (0, 0.0))
        made.append(h)
        print("  %-66s natural %+6.2f -> %+6.2f dB (%s)" % (it.name[:66], nat, loudness(h, it.rate),
                                                          it.describe().split("; ")[-1]))
    return made, natural, aim


# ---------------------------------------------------------------------------
# Recording levels
# ---------------------------------------------------------------------------

def recording_level(h, index):
    """The tables hold responses at the levels they were recorded at: the
    largest sample between 0.5 and 0.95 (a fixed sequence), the magnitude sum
    kept within 1.6 to 22.  The stages normalise it away."""
    peak_level = 0.5 + 0.45 * ((index * 7) % 11) / 10.0
    h = h * (peak_level / np.max(np.abs(h)))
    s = np.sum(np.abs(h))
    return h * (1.6 / s if s < 1.6 else 22.0 / s if s > 22.0 else 1.0)


# ---------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------

def measure(h, rate):
    """What the checks and notes need of one stored response."""
    h32 = np.asarray(h, dtype=np.float32).astype(np.float64)
    loaded = {r: D.as_loaded(h32, rate, r) for r in RATES}
    return dict(
        finite=bool(np.all(np.isfinite(h32))),
        peak=D.peak_index(h32),
        sum=float(np.sum(np.abs(h32))),
        above=max(D.above_band_db(loaded[r], r) for r in RATES),
        above_stored=D.above_band_db(h32, rate),
        end=D.end_db(h32),
        loudness={r: D.pink_loudness_db(loaded[r], r) for r in RATES},
        shape=D.third_octave_shape_db(D.as_loaded(h32, rate, rate), rate),
    )


def check_set(name, items, hs, problems):
    ms = [measure(h, it.rate) for it, h in zip(items, hs)]
    for it, h, m in zip(items, hs, ms):
        where = "%s %s" % (name, it.name)
        if len(h) != it.length:
            problems.append("%s: length %d" % (where, len(h)))
        if not m["finite"]:
            problems.append("%s: not finite" % where)
        if m["peak"] >= PEAK_LIMIT:
            problems.append("%s: largest sample at %d" % (where, m["peak"]))
        if not 1.4 <= m["sum"] <= 23.0:
            problems.append("%s: magnitude sum %.2f" % (where, m["sum"]))
        if max(m["above"], m["above_stored"]) > D.STOP_DB - 5.0:
            problems.append("%s: %.1f dB above 20 kHz" % (where, max(m["above"], m["above_stored"])))
        if m["end"] > END_LIMIT:
            problems.append("%s: ends at %.1f dB" % (where, m["end"]))
    for r in RATES:
        levels = np.array([m["loudness"][r] for m in ms])
        for it, lv in zip(items, levels):
            if abs(lv - levels.mean()) > LOUDNESS_LIMIT:
                problems.append("%s %s: %+.2f dB from the set's mean at %d Hz"
                                % (name, it.name, lv - levels.mean(), r))
    return ms


def cabinet_differences(ms):
    """Largest 1/3-octave difference (100 Hz-8 kHz) between every two stored
    cabinet responses, each at its recording rate and its own pink loudness."""
    n = len(ms)
    shapes = [m["shape"] for m in ms]
    diff = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            diff[i, j] = np.max(np.abs(shapes[i] - shapes[j]))
    return diff


def breakup_relief(h, rate):
    """Peaks and notches of the presence range: the level from 2 to 6 kHz
    (1/48 octave) against its own 2/3-octave mean; returns (highest, lowest)
    in dB."""
    f = 1000.0 * 2.0 ** (np.arange(0, 3 * 48 + 1) / 48.0)      # 1-8 kHz
    lv = D.level_db(h, rate, f)
    k = 16
    mean = np.array([np.mean(lv[max(0, i - k):i + k + 1]) for i in range(len(lv))])
    sel = (f >= 2000.0) & (f <= 6000.0)
    rel = (lv - mean)[sel]
    return float(rel.max()), float(rel.min())


def check_cabinets(items, hs, ms, problems):
    diff = cabinet_differences(ms)
    twins = set(M.NEAR_TWINS)
    for i in range(len(items)):
        for j in range(i + 1, len(items)):
            if (i, j) in twins:
                continue
            if diff[i, j] < PAIR_LIMIT:
                problems.append("cabinets %d and %d differ by %.2f dB at most" % (i, j, diff[i, j]))
    for i, j in twins:
        a, b = (D.as_loaded(hs[k], items[k].rate, items[k].rate) for k in (i, j))
        rel = np.sqrt(np.sum((a - b) ** 2) / np.sum(a ** 2))
        if not 0.01 <= rel <= 0.2:
            problems.append("cabinets %d and %d: twins differ by %.3f" % (i, j, rel))
    for c, h in zip(items, hs):
        if c.close():
            hi, lo = breakup_relief(D.as_loaded(h, c.rate, c.rate), c.rate)
            if hi < 1.5 or lo > -1.8:
                problems.append("%s: break-up relief %+.1f / %+.1f dB" % (c.name, hi, lo))
    return diff


def band_db(h, rate, lo, hi):
    """Power level of h from lo to hi Hz against its pink loudness."""
    return D.band_power_db(h, rate, lo, hi) - D.pink_loudness_db(h, rate)


def at_db(h, rate, hz):
    return float(D.level_db(h, rate, [hz])[0])


def check_characters(stored, problems):
    """What the names promise, as the tests check it."""
    def loaded(key, items):
        return [D.as_loaded(np.asarray(h, dtype=np.float64), it.rate, it.rate)
                for it, h in zip(items, stored[key])]

    cab = loaded("cabinet", M.CABINET_RESPONSES)
    rate = [c.rate for c in M.CABINET_RESPONSES]

    def band(k, lo, hi):
        return band_db(cab[k], rate[k], lo, hi)

    def need(ok, text):
        if not ok:
            problems.append(text)

    def body(k):  # the highest level from 100 to 400 Hz
        return max(D.level_db(cab[k], rate[k], np.geomspace(100.0, 400.0, 40)))

    for k in range(len(cab)):
        dip = min(D.level_db(cab[k], rate[k], 300.0 * 1.03 ** np.arange(41)))
        need(dip < body(k) - 3.0, "cabinet %d: no mid dip below the body" % k)
        need(dip < max(D.level_db(cab[k], rate[k], np.geomspace(1500.0, 5000.0, 120))) - 3.0,
             "cabinet %d: no mid dip below the presence" % k)
    open_backs = [k for k, c in enumerate(M.CABINET_RESPONSES) if "open" in c.cabinet]
    need(at_db(cab[15], rate[15], 100.0) >= body(15) - 5.0, "1x15: thin at 100 Hz")
    deep = [at_db(cab[k], rate[k], 40.0) - body(k) for k in range(len(cab))]
    need(all(deep[15] >= deep[k] + 5.0 for k in open_backs if k != 15), "1x15: not the deepest open back")
    for small in (1, 4, 20, 23):
        for big in (6, 7, 8, 14, 17, 21):
            need(band(small, 80, 160) <= band(big, 80, 160) - 6.0, "%d: as much bass as 4x12 %d" % (small, big))
    for closed in (6, 8):
        for open_ in (2, 16, 24):
            need(band(closed, 80, 160) >= band(open_, 80, 160) + 5.0, "closed %d: no more thump than %d"
                 % (closed, open_))
    for darker, brighter, lo, hi, by, what in (
            (7, 6, 4000, 8000, 3.0, "off axis"), (23, 1, 4000, 8000, 3.0, "off axis"),
            (21, 8, 4000, 8000, 3.0, "off axis"), (8, 14, 3000, 6000, 1.5, "cap edge against the cap"),
            (24, 2, 4000, 8000, 2.0, "cone against the cap"), (17, 8, 5000, 8000, 3.0, "ribbon"),
            (3, 6, 4000, 8000, 3.0, "1 m in a room"), (18, 6, 4000, 8000, 2.0, "30 cm")):
        need(band(darker, lo, hi) <= band(brighter, lo, hi) - by, "%s: %d not darker than %d"
             % (what, darker, brighter))

    imp = loaded("impedance_curve", M.IMPEDANCE_CURVES)
    f = np.geomspace(30.0, 250.0, 80)
    resonance = [f[np.argmax(D.level_db(h, 48000, f))] for h in imp]
    need(resonance[7] == min(resonance), "impedance: the 1x15 does not resonate lowest")
    need(resonance[8] == max(resonance), "impedance: the 1x10 does not resonate highest")
    for k, h in enumerate(imp):
        mid = at_db(h, 48000, 500.0)
        need(max(D.level_db(h, 48000, f)) >= mid + 4.0, "impedance %d: no resonance bump" % k)
        need(at_db(h, 48000, 8000.0) >= mid + 2.0, "impedance %d: no rising top" % k)

    eq = loaded("eq_curve", M.EQ_CURVES)

    def rel(k, hz):
        return at_db(eq[k], 48000, hz) - at_db(eq[k], 48000, 1000.0)

    flat = [abs(rel(0, hz)) for hz in np.geomspace(30.0, 10000.0, 40)]
    need(max(flat) <= 0.5, "EQ Flat: %.2f dB off" % max(flat))
    for k, ok in ((1, rel(1, 650) <= min(rel(1, 100), rel(1, 4000)) - 4.0),
                  (2, rel(2, 800) >= max(rel(2, 100), rel(2, 5000)) + 4.0),
                  (3, rel(3, 5000) >= rel(3, 500) + 4.0),
                  (4, rel(4, 5000) <= rel(4, 500) - 4.0),
                  (5, rel(5, 220) >= 3.0 and rel(5, 8000) <= -2.0),
                  (6, rel(6, 50) >= 4.0),
                  (7, rel(7, 3500) >= 4.0 and rel(7, 3500) >= rel(7, 8000) + 3.0),
                  (8, rel(8, 60) <= -6.0),
                  (9, rel(9, 200) <= -3.0 and rel(9, 8000) <= -6.0),
                  (10, rel(10, 1600) >= rel(10, 400) + 4.0),
                  (11, rel(11, 500) <= min(rel(11, 100), rel(11, 5000)) - 4.0),
                  (12, rel(12, 100) <= -2.5 and rel(12, 2500) >= rel(12, 400) + 5.0)):
        need(ok, "EQ %s: does not sound as named" % M.EQ_CURVES[k].name)


def check_tables(cabinets):
    for (left, right), (ll, rl, rate) in zip(M.CABINET_MODELS, M.CABINET_TABLE):
        a, b = M.CABINET_RESPONSES[left], M.CABINET_RESPONSES[right]
        assert (a.length, b.length, a.rate, b.rate) == (ll, rl, rate, rate), (left, right)
    assert len(M.CABINET_RESPONSES) == 25 and len(cabinets) == 25
    assert [c.length for c in M.IMPEDANCE_CURVES] == [490] + [960] * 8
    assert [e.length for e in M.EQ_CURVES] == [161, 149, 211, 120, 331, 449, 4097, 82, 161, 160, 157,
                                               165, 153]


# ---------------------------------------------------------------------------

def main():
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(DOCS, exist_ok=True)

    print("cabinets")
    cabinets, cab_natural, cab_aim = make_set(
        M.CABINET_RESPONSES, lambda nat: float(np.percentile(nat, 30)),
        lambda c: (0.7, 2.2) if c.close() else (0.5, 2.0))
    print("impedance curves")
    impedances, imp_natural, imp_aim = make_set(M.IMPEDANCE_CURVES, lambda nat: float(np.median(nat)))
    print("EQ curves")
    eqs, eq_natural, eq_aim = make_set(M.EQ_CURVES, lambda nat: float(nat.min() + 0.75))

    sets = [("cabinet", M.CABINET_RESPONSES, cabinets), ("impedance_curve", M.IMPEDANCE_CURVES, impedances),
            ("eq_curve", M.EQ_CURVES, eqs)]
    stored = {}
    for name, items, hs in sets:
        hs = [recording_level(h, k).astype("<f4") for k, h in enumerate(hs)]
        stored[name] = hs
        np.concatenate(hs).tofile(os.path.join(DATA, "ir_%s.bin" % name))

    problems = []
    check_tables(stored["cabinet"])
    measured = {name: check_set(name, items, stored[name], problems) for name, items, _ in sets}
    diff = check_cabinets(M.CABINET_RESPONSES, stored["cabinet"], measured["cabinet"], problems)
    check_characters(stored, problems)

    plots.draw_all(DOCS, stored, measured, diff)
    notes.write(os.path.join(DOCS, "README.md"), stored, measured, diff,
                dict(cabinet=(cab_natural, cab_aim), impedance_curve=(imp_natural, imp_aim),
                     eq_curve=(eq_natural, eq_aim)))

    for name, items, _ in sets:
        for r in RATES:
            lv = np.array([m["loudness"][r] for m in measured[name]])
            print("%s at %d Hz: loudness spread %.2f dB (%+.2f .. %+.2f around the mean)"
                  % (name, r, lv.max() - lv.min(), lv.min() - lv.mean(), lv.max() - lv.mean()))
        print("%s: worst above 20 kHz %.1f dB, worst end %.1f dB"
              % (name, max(max(m["above"], m["above_stored"]) for m in measured[name]),
                 max(m["end"] for m in measured[name])))
    pairs = [diff[i, j] for i in range(25) for j in range(i + 1, 25) if (i, j) not in M.NEAR_TWINS]
    print("cabinets: smallest largest-band difference between two responses %.2f dB" % min(pairs))
    if problems:
        print("\n".join(["CONSTRAINTS NOT MET:"] + problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
