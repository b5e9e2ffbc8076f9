#!/usr/bin/python3
"""Generates the valve characteristic tables (amp/data/valve_*.bin) and their
pictures (docs/valve-curves/*.png).

Run from anywhere with Debian's python3-numpy, python3-scipy and
python3-matplotlib:  /usr/bin/python3 tools/valve_curves/generate.py

Design, per curve (tools/valve_curves/README.md tells it at more length):
1. A physical model (models.py) is fitted to the curve's telling values,
   resting point and upper end, in a transformed coordinate w that makes the
   curve's two asymptotic regions (cut-off and saturation) well conditioned:
   w = log(I - lower tail) for plate currents, and
   w = log((V - floor) / (supply - V)) for plate voltages.
2. The remaining residuals in w are interpolated by a C2 cubic spline (flat
   below the lowest anchor, the tail's slope at the upper end) and added to
   the model: the designed curve. Printed values that cannot be told from
   cut-off ("450") only hold the curve within their last digit; those that
   cannot be told from a plate voltage's floor are left to the table.
3. Output valves: cubic Hermite pieces through the designed curve's values
   and slopes at every knot (C1), the resting value on its knot at -45 V.
   Preamplifier stages: the smoothest C2 spline through every fixed value
   that keeps the curve's shape (where it rises, falls, bends which way) and
   stays close to the designed curve near cut-off (spline.py).
4. Resting points are met to the last bit as the evaluator computes them.

Output is deterministic: same inputs, same bytes (on one platform's libm).
"""

import os
import sys

# One BLAS thread: the fits then take the same path on every run.
for _var in ('OPENBLAS_NUM_THREADS', 'OMP_NUM_THREADS', 'MKL_NUM_THREADS'):
    os.environ[_var] = '1'

import numpy as np  # noqa: E402
from scipy.optimize import least_squares  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import curves as C  # noqa: E402
import models as M  # noqa: E402
import spline as S  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
DATA = os.path.join(ROOT, 'amp', 'data')
DOCS = os.path.join(ROOT, 'docs', 'valve-curves')

# ---------------------------------------------------------------- model setup

class Model:
    """A physical model: fn(v, params), its parameters (name, start, low, high;
    low == high holds the parameter fixed) and the supply it works from."""

    def __init__(self, fn, params, supply=None, starts=()):
        self.fn = fn
        self.params = params
        self.supply = supply
        self.starts = starts  # alternative start values tried by the fit: [{name: value}]


# 12AX7-type triode (Koren's published fit), free within physical ranges.
def triode_params():
    return [('mu', 100.0, 60.0, 140.0), ('ex', 1.4, 1.15, 1.65), ('kg1', 1060.0, 300.0, 4000.0),
            ('kp', 600.0, 150.0, 2000.0), ('kvb', 300.0, 20.0, 5000.0)]


def preamp_model(curve):
    name = curve.name
    if name in ('valve_stage1_p', 'valve_stage2_p'):
        st = C.STAGE1 if name.endswith('1_p') else C.STAGE2
        Vs, R = st['Vb'], st['Rp']
        return Model(lambda v, p: M.triode_plate_current(v, p[:7], Vs, R),
                     triode_params() + [('vd', 10.0, 0.3, 200.0), ('gamma', 2.0, 1.0, 3.0)],
                     starts=[{'kp': kp} for kp in (300.0, 600.0, 1200.0)])
    if name in ('valve_stage4a_p', 'valve_stage4b_p'):
        Vs = 312.64472362234415 if '4a' in name else 335.53572025846256
        return Model(lambda v, p: M.triode_plate_current(v, p[:7], Vs, p[7]),
                     triode_params() + [('vd', 20.0, 0.3, 2000.0), ('gamma', 2.0, 1.0, 3.0),
                                        ('R', 150e3, 30e3, 400e3)],
                     starts=[{'kp': kp} for kp in (300.0, 600.0, 1200.0)])
    if name in ('valve_stage4a_v', 'valve_stage4b_v', 'valve_stage5_c'):
        Vs = curve.lower[0]
        return Model(lambda v, p, drop=False: M.triode_plate_voltage(v, p, Vs, drop),
                     triode_params() + [('R', 150e3, 30e3, 400e3), ('vc', 1.0, 0.05, 4.0),
                                        ('soft', 0.2, 0.002, 1.0)],
                     supply=Vs, starts=[{'kp': kp} for kp in (300.0, 600.0, 1200.0)])
    if name == 'valve_stage3_c':
        Vs = curve.lower[0]
        return Model(lambda v, p, drop=False: M.degenerated_triode_plate_voltage(v, p, Vs, drop),
                     triode_params() + [('R', 100e3, 20e3, 400e3), ('Rk', 50e3, 1e3, 400e3),
                                        ('v0', 60.0, 10.0, 200.0), ('vc', 5.0, 0.01, 500.0),
                                        ('onset', 5.0, 0.5, 40.0)],
                     supply=Vs, starts=[{'kp': kp} for kp in (300.0, 600.0, 1200.0)])
    raise KeyError(name)


# Output valves: Koren pentode parameters (published fits as start values),
# screen voltage and reflected load per valve held at design values.
OUTPUT_VALVES = {
    #        mu    ex    kg1     kp     kvb   vg2    R
    'EL34': (11.0, 1.35, 650.0, 60.0, 24.0, 400.0, 1000.0),
    '6L6': (8.7, 1.35, 1460.0, 48.0, 12.0, 400.0, 1000.0),
    'KT88': (8.8, 1.35, 730.0, 32.0, 16.0, 400.0, 1000.0),
    'KT77': (10.0, 1.35, 650.0, 60.0, 24.0, 400.0, 1000.0),
    'EL84': (19.0, 1.35, 600.0, 200.0, 30.0, 300.0, 2000.0),
    '6V6': (10.7, 1.31, 1672.0, 41.0, 12.0, 300.0, 2000.0),
}


# A start from a converged output-valve fit (EL84 B), tried for every type.
GOOD_START = dict(mu=13.6, ex=1.24, kg1=410.0, kp=71.0, kvb=17.4, vc=0.25, f=0.02, mu2=13.6, law=1.2)


def model_of(curve):
    if hasattr(curve, 'valve'):
        mu, ex, kg1, kp, kvb, vg2, R = OUTPUT_VALVES[curve.valve]
        return Model(M.output_valve_plate_voltage,
                     [('mu', mu, 3.0, 40.0), ('ex', ex, 1.1, 1.7), ('kg1', kg1, 50.0, 20000.0),
                      ('kp', kp, 5.0, 600.0), ('kvb', kvb, 2.0, 200.0), ('vg2', vg2, vg2, vg2),
                      ('R', R, R, R), ('vc', 5.0, 0.05, 200.0), ('f', 0.05, 1e-4, 0.5),
                      ('mu2', 0.6 * mu, 2.0, 40.0), ('law', 1.5, 1.05, 2.5)],
                     supply=M.SUPPLY, starts=[{'kp': kp, 'mu': mu} for kp in (20.0, 50.0, 120.0)
                                              for mu in (6.0, 14.0)] + [GOOD_START])
    return preamp_model(curve)


# ------------------------------------------------------ transformed coordinate

class Coordinate:
    """w(F, v) and its inverse for one curve; the model gets its own asymptotes."""

    def __init__(self, curve):
        self.curve = curve
        self.current = curve.kind == 'current'

    def lower(self, v):
        return self.curve.lower[0] + self.curve.lower[1] * v

    def floor(self, v):
        if self.curve.floor:
            return self.curve.upper[0] + self.curve.upper[1] * v
        return 0.0 * v

    def at_asymptote(self, v, y, text):
        """A printed value whose last digit cannot tell it from cut-off (450 V
        printed as "450") fixes nothing beyond that digit."""
        if text is None:
            return False
        return abs(y - self.lower(v)) <= C.half_unit(text)

    def at_floor(self, v, y, text):
        """Likewise a printed value within its last digit of the floor a plate
        voltage settles onto."""
        if text is None or not self.curve.floor:
            return False
        return abs(y - self.floor(v)) <= C.half_unit(text)

    def w(self, F, v):
        if self.current:
            return np.log(F - self.lower(v))
        return np.log(F - self.floor(v)) - np.log(self.lower(v) - F)

    def inverse(self, w, v):
        if self.current:
            return self.lower(v) + np.exp(w)
        top, bottom = self.lower(v), self.floor(v)
        e = np.exp(-np.abs(w))
        span = top - bottom
        # Written per side so neither end loses its small difference.
        return np.where(w < 0, bottom + span * e / (1 + e), top - span * e / (1 + e))

    def derivative(self, w, dw, v):
        """dF/dv of F = inverse(w(v), v) given dw/dv."""
        c = self.curve
        if self.current:
            return c.lower[1] + np.exp(w) * dw
        top_slope = c.lower[1]
        bottom_slope = c.upper[1] if c.floor else 0.0
        span = self.lower(v) - self.floor(v)
        e = np.exp(-np.abs(w))
        sigma = np.where(w < 0, e / (1 + e), 1 / (1 + e))
        # Against an asymptote w runs off to infinity: the curve is the tail there.
        steep = np.where(e > 0, span * e / (1 + e) ** 2 * np.nan_to_num(dw), 0.0)
        return bottom_slope + (top_slope - bottom_slope) * sigma + steep

    def model_w(self, F, v, supply, floor, drop=None):
        if self.current:
            return np.log(F)
        return np.log(F - floor) - np.log(supply - F if drop is None else drop)


def model_asymptotes(curve, model, p):
    if curve.kind == 'current':
        return None, None
    floor = float(model.fn(np.array([1e4]), p)[0]) if curve.floor else 0.0
    return model.supply, floor


# ------------------------------------------------------------------- anchors

def anchors(curve):
    """[(v, value, slope or None, printed text or None)] the curve must meet."""
    out = []
    rest = dict(curve.rest)
    for v, text in curve.telling:
        if v in rest:
            continue
        out.append((v, float(text), None, text))
    for v, y in curve.rest:
        out.append((v, y, None, None))
    if not curve.floor:
        if curve.last_row is not None:
            c0, c1, _, _ = curve.last_row
            out.append((curve.knot(curve.n - 1), c0, c1 * curve.scale, None))
        else:
            out.append((curve.hi, curve.upper_tail(curve.hi), curve.upper[1], None))
    return sorted(out, key=lambda a: a[0])


# ---------------------------------------------------------------- fitting

def fit(curve):
    model = model_of(curve)
    co = Coordinate(curve)
    anc = anchors(curve)
    xs = np.array([a[0] for a in anc])
    ys = np.array([a[1] for a in anc])
    with np.errstate(all='ignore'):
        target = co.w(ys, xs)
    ok = np.isfinite(target) & ~np.array([co.at_asymptote(a[0], a[1], a[3]) for a in anc])
    names = [q[0] for q in model.params]
    free = [i for i, q in enumerate(model.params) if q[2] != q[3]]
    full = np.array([q[1] for q in model.params], dtype=float)
    low = np.log([model.params[i][2] for i in free])
    high = np.log([model.params[i][3] for i in free])

    def params(q):
        p = full.copy()
        p[free] = np.exp(q)
        return p

    def resid(q):
        p = params(q)
        F = model.fn(xs, p)
        drop = model.fn(xs, p, drop=True) if curve.kind == 'voltage' else None
        supply, floor = model_asymptotes(curve, model, p)
        with np.errstate(all='ignore'):
            r = co.model_w(F, xs, supply, floor, drop) - target
            r = np.where(ok, r, 0.0)
        return np.where(np.isfinite(r), r, 50.0)

    best = None
    for choice in model.starts or [{}]:
        start = full.copy()
        for name, value in choice.items():
            start[names.index(name)] = value
        q0 = np.clip(np.log(start[free]), low + 1e-9, high - 1e-9)
        sol = least_squares(resid, q0, bounds=(low, high), method='trf', max_nfev=3000)
        if best is None or sol.cost < best.cost:
            best = sol
    p = params(best.x)
    return model, p, names, float(np.sqrt(np.mean(best.fun[:len(xs)] ** 2)))


# ------------------------------------------ residual correction (C2 spline)

def spline_slopes(x, y, fixed):
    """Slopes of the C2 cubic spline through the residuals: flat at the lowest
    anchor (the correction stays constant below it), the fixed slope or a
    natural end at the highest."""
    from scipy.interpolate import CubicSpline
    n = len(x)
    end = (1, fixed[n - 1]) if (n - 1) in fixed else (2, 0.0)
    cs = CubicSpline(x, y, bc_type=((1, 0.0), end))
    return cs(x, 1)


def hermite(x, y, m, v, derivative=False):
    v = np.asarray(v, dtype=float)
    out = np.empty_like(v)
    below = v <= x[0]
    above = v >= x[-1]
    out[below] = 0.0 if derivative else y[0]
    out[above] = m[-1] if derivative else y[-1] + m[-1] * (v[above] - x[-1])
    mid = ~(below | above)
    i = np.clip(np.searchsorted(x, v[mid], side='right') - 1, 0, len(x) - 2)
    h = x[i + 1] - x[i]
    t = (v[mid] - x[i]) / h
    if derivative:
        out[mid] = ((6 * t * t - 6 * t) * y[i] + (3 * t * t - 4 * t + 1) * h * m[i]
                    + (-6 * t * t + 6 * t) * y[i + 1] + (3 * t * t - 2 * t) * h * m[i + 1]) / h
    else:
        out[mid] = ((2 * t ** 3 - 3 * t * t + 1) * y[i] + (t ** 3 - 2 * t * t + t) * h * m[i]
                    + (-2 * t ** 3 + 3 * t * t) * y[i + 1] + (t ** 3 - t * t) * h * m[i + 1])
    return out


class Designed:
    """The fitted model plus the residual correction: the curve to tabulate."""

    def __init__(self, curve):
        self.curve = curve
        self.co = Coordinate(curve)
        self.model, self.p, self.names, self.rms = fit(curve)
        self.fn = self.model.fn
        self.supply, self.floor = model_asymptotes(curve, self.model, self.p)
        anc = anchors(curve)
        xs, rs, fixed = [], [], {}
        # What the table must meet: (v, value, None) where the value is met
        # exactly, (v, value, (lowest, highest)) where a printed value's last
        # digit cannot tell the curve from an asymptote.
        self.targets = []
        for v, y, slope, text in anc:
            if slope is None and self.co.at_floor(v, y, text):
                half = 0.9 * C.half_unit(text)
                self.targets.append((v, y, (y - half, y + half)))
            elif slope is None:
                self.targets.append((v, y, None))
            if self.co.at_floor(v, y, text):
                # In w the floor lies at minus infinity: such a value would
                # bend the whole correction. The table meets it directly.
                continue
            wt = self.co.w(np.array([y]), np.array([v]))[0]
            wm = self.model_w(np.array([v]))[0]
            if not np.isfinite(wt) or self.co.at_asymptote(v, y, text):
                # A printed value at or beyond an asymptote (450 V at cut-off, a
                # floor printed to fewer digits): aim at the model's value moved
                # into the part of the printed interval the curve can reach.
                half = C.half_unit(text)
                top = self.co.lower(v) if curve.kind == 'voltage' else np.inf
                bottom = self.co.floor(v) if curve.kind == 'voltage' else self.co.lower(v)
                lo_b = max(y - 0.9 * half, bottom + 0.05 * half)
                hi_b = min(y + 0.9 * half, top - 1e-6 * half)
                model_value = self.fn(np.array([v]), self.p)[0]
                y = float(np.clip(model_value, lo_b, hi_b))
                wt = self.co.w(np.array([y]), np.array([v]))[0]
                if slope is None:
                    self.targets[-1] = (v, y, None)
            if slope is not None:
                h = 1e-4
                wt1 = self.co.w(np.array([y + slope * h]), np.array([v + h]))[0]
                wt0 = self.co.w(np.array([y - slope * h]), np.array([v - h]))[0]
                wm1, wm0 = self.model_w(np.array([v + h, v - h]))
                fixed[len(xs)] = (wt1 - wt0) / (2 * h) - (wm1 - wm0) / (2 * h)
            xs.append(v)
            rs.append(wt - wm)
        self.ax = np.array(xs)
        self.ar = np.array(rs)
        self.am = spline_slopes(self.ax, self.ar, fixed)

    def model_w(self, v):
        F = self.fn(v, self.p)
        drop = self.fn(v, self.p, drop=True) if self.curve.kind == 'voltage' else None
        return self.co.model_w(F, v, self.supply, self.floor, drop)

    def w(self, v):
        return self.model_w(v) + hermite(self.ax, self.ar, self.am, v)

    def __call__(self, v):
        v = np.asarray(v, dtype=float)
        return self.co.inverse(self.w(v), v)

    def derivative(self, v, h=1e-5):
        """dF/dv through w, whose numerical derivative stays accurate where the
        curve itself lies flat against an asymptote."""
        v = np.asarray(v, dtype=float)
        dw = (self.w(v + h) - self.w(v - h)) / (2 * h)
        return self.co.derivative(self.w(v), dw, v)


# ------------------------------------------------------------- table building

def segment_of(curve, v):
    """Row and offset the amplifier's evaluator uses for v between the thresholds."""
    pos = (v - curve.lo) * curve.scale
    if not pos >= 1.0:
        i = 0
    elif pos >= curve.n - 1:
        i = curve.n - 1
    else:
        i = int(pos)
    return i, (v - curve.knot(i)) * curve.scale


def evaluate(curve, rows, v):
    """The amplifier's evaluator, operation for operation."""
    if v <= curve.lower_limit:
        return curve.lower[0] + curve.lower[1] * v
    if v >= curve.upper_limit:
        return curve.upper[0] + curve.upper[1] * v
    i, t = segment_of(curve, v)
    c0, c1, c2, c3 = rows[i]
    return ((c3 * t + c2) * t + c1) * t + c0


def slope(curve, rows, v):
    """dF/dv as the evaluator's pieces give it."""
    if v <= curve.lower_limit:
        return curve.lower[1]
    if v >= curve.upper_limit:
        return curve.upper[1]
    i, t = segment_of(curve, v)
    _, c1, c2, c3 = rows[i]
    return ((3 * c3 * t + 2 * c2) * t + c1) * curve.scale


def knots_of(curve):
    return np.array([curve.knot(i) for i in range(curve.n + 1)])


def knot_index(curve, v):
    i = int(round(v * 10)) - curve.lo_tenths
    return i if 0 <= i <= curve.n and curve.knot(i) == v else None


def pin(curve, rows, v, value):
    """Make the evaluator return value at v to the last bit: the design meets
    it to rounding, the last few units of the last place are taken up by the
    constant term of the row that v falls in (then, where that is too coarse,
    by its slope term)."""
    i, _ = segment_of(curve, v)
    row = list(rows[i])
    row[0] += value - evaluate(curve, rows, v)
    rows[i] = tuple(row)
    for j in (0, 1):
        for _ in range(200):
            got = evaluate(curve, rows, v)
            if got == value:
                return
            row = list(rows[i])
            row[j] = np.nextafter(row[j], np.inf if got < value else -np.inf)
            rows[i] = tuple(row)
            if (evaluate(curve, rows, v) - value) * (got - value) < 0:
                break  # stepped across: this term is too coarse
    raise RuntimeError('%s: cannot pin %r at %r' % (curve.name, value, v))


def power_rows(curve, f):
    """Output valves: cubic Hermite pieces through the designed curve's values
    and slopes at every knot (C1; the slopes are exact, so the second
    derivative jumps only by rounding-sized amounts at these smooth curves)."""
    n, k = curve.n, curve.scale
    knots = knots_of(curve)
    Y = f(knots)
    M = f.derivative(knots) / k
    Y[0], M[0] = curve.lower_tail(curve.lo), curve.lower[1] / k
    Y[n], M[n] = curve.upper_tail(curve.hi), curve.upper[1] / k
    for v, value in curve.rest:
        Y[knot_index(curve, v)] = value
    rows = [tuple(r) for r in S.rows_of(Y, M)]
    for v, value in curve.rest:
        pin(curve, rows, v, value)
    return rows


# How each preamplifier curve runs and bends: the fewest changes of direction
# and of curvature its fixed values allow. Runs: (from, to, +1 rising or -1
# falling); bends: (from, to, +1 convex or -1 concave); between the given
# stretches the design is free to turn.
PREAMP_SHAPES = {
    # Exponential cut-off into saturation; beyond it the grid takes a growing
    # share of the current and the plate current falls slowly (concave to the
    # fixed last row).
    'valve_stage1_p': dict(runs=[(-15.6, 2.0, +1), (12.0, 59.0, -1)],
                           bends=[(-15.6, -2.0, +1), (0.0, 59.0, -1)]),
    'valve_stage2_p': dict(runs=[(-17.2, 2.0, +1), (14.0, 59.1, -1)],
                           bends=[(-17.2, -1.5, +1), (1.0, 59.1, -1)]),
    # Cathode degeneration keeps the fall nearly straight until grid
    # conduction flattens it; the fixed last row turns up into the tail.
    'valve_stage3_c': dict(runs=[(-17.2, 300.0, -1)],
                           bends=[(-17.2, 20.0, -1), (70.0, 349.9, +1)]),
    'valve_stage4a_p': dict(runs=[(-15.8, 3.0, +1)],
                            bends=[(-15.8, -3.0, +1), (0.0, 4.5, -1)]),
    # The resting point between -2 and -1 V and the value at -1 V make the
    # slope ease and steepen once more before the grid clamp's knee.
    'valve_stage4a_v': dict(runs=[(-15.8, 4.5, -1)],
                            bends=[(-15.8, -2.2, -1), (0.2, 4.5, +1)]),
    'valve_stage4b_p': dict(runs=[(-16.7, 3.3, +1)],
                            bends=[(-16.7, -2.2, +1), (-2.0, 3.3, -1)]),
    'valve_stage4b_v': dict(runs=[(-16.7, 3.3, -1)],
                            bends=[(-16.7, -0.5, -1), (0.5, 3.3, +1)]),
    # The fixed last row rises into the floor from below: the curve settles
    # through the floor at 2 V, dips under it and turns up into that row.
    'valve_stage5_c': dict(runs=[(-11.3, 2.0, -1)],
                           bends=[(-11.3, 0.3, -1), (1.2, 2.1, +1)]),
}

# Weights of the preamplifier design (dimensionless: departures from the
# designed curve count relative to the distance from cut-off, curvature
# relative to the curve's span). Close to cut-off the fitted model rules.
# The plate voltages follow their fixed values with the least bending they
# allow (the model fits them loosely); the plate currents keep more of their
# model, whose exponential cut-off reaches far into the fitted range.
BENDING = {'voltage': 1e7, 'current': 1e6}
# The third derivative spreads each bend over a few knots instead of
# gathering it at the fixed values.
JERK_PER_BENDING = 1.0


def preamp_rows(curve, f):
    """Preamplifier curves: the C2 cubic spline, monotone and bending where
    the shape says, through every fixed value, that is smoothest and stays
    closest to the designed curve. It is designed as the departure from
    cut-off D = +-(F - lower tail): the plate current above its cut-off line,
    or the drop of the plate voltage below the supply, positive and rising
    from nothing, which keeps the deep cut-off region (down to 1e-19 A) to
    relative precision."""
    n, k = curve.n, curve.scale
    sign = 1.0 if curve.kind == 'current' else -1.0
    a, b = curve.lower
    knots = knots_of(curve)
    cut_y, cut_m = a + b * knots, b / k

    def departure(v, value):
        return sign * (value - (a + b * v))

    def departure_row(i, row):
        c0, c1, c2, c3 = row
        return (sign * (c0 - cut_y[i]), sign * (c1 - cut_m), sign * c2, sign * c3)

    D = departure(knots, f(knots))
    Dm = sign * (f.derivative(knots) / k - cut_m)
    positive = D[D > 0]
    scale = np.maximum(D, 1e-6 * positive.min())

    design = S.Design(n)
    for i in range(1, n):
        design.continuous_curvature(i)
    if curve.first_row is not None:
        design.fix_row(0, departure_row(0, curve.first_row))
    else:
        design.fix_value(0, departure(curve.lo, curve.lower_tail(curve.lo)))
        design.fix_slope(0, 0.0)
        design.straight_start()
    if curve.last_row is not None:
        design.fix_row(n - 1, departure_row(n - 1, curve.last_row))
    else:
        design.fix_value(n, departure(curve.hi, curve.upper_tail(curve.hi)))
        design.fix_slope(n, sign * (curve.upper[1] / k - cut_m))
        design.straight_end()
    for v, y, interval in f.targets:
        i = knot_index(curve, v)
        if interval is not None:
            lo_d, hi_d = sorted(departure(v, np.array(interval)))
            design.bound_value(i, lo_d, hi_d)
        elif i is not None:
            design.fix_value(i, departure(v, y))
        else:
            j, t = segment_of(curve, v)
            design.value_at(j, t, departure(v, y))
    shape = PREAMP_SHAPES[curve.name]
    for lo, hi, direction in shape['runs']:
        for i in range(knot_index(curve, lo), knot_index(curve, hi)):
            design.monotone(i, direction * sign)
    for lo, hi, bend in shape['bends']:
        for i in range(knot_index(curve, lo), knot_index(curve, hi) + 1):
            design.curvature(i, bend * sign)
    bending = BENDING[curve.kind]
    Yd, Md = design.solve(D, Dm, scale, 1.0, bending, JERK_PER_BENDING * bending, np.max(D))
    rows = [tuple(r) for r in S.rows_of(cut_y + sign * Yd, cut_m + sign * Md)]
    if curve.first_row is not None:
        rows[0] = curve.first_row
    if curve.last_row is not None:
        rows[n - 1] = curve.last_row
    for v, value in curve.rest:
        pin(curve, rows, v, value)
    return rows


def build_rows(curve, f):
    return power_rows(curve, f) if hasattr(curve, 'valve') else preamp_rows(curve, f)


# ------------------------------------------------------------------ checking

def check(curve, rows):
    problems = []
    for v, text in curve.telling:
        got = evaluate(curve, rows, v)
        if not abs(got - float(text)) <= C.half_unit(text):
            problems.append('telling %g: %r vs %s' % (v, got, text))
    for v, val in curve.rest:
        got = evaluate(curve, rows, v)
        if got != val:
            problems.append('rest %r: %r vs %r' % (v, got, val))
    for i, fixed in ((0, curve.first_row), (curve.n - 1, curve.last_row)):
        if fixed is not None and tuple(rows[i]) != tuple(fixed):
            problems.append('row %d: %r vs the fixed %r' % (i, rows[i], fixed))
    return problems


def check_pairs(results):
    """A(-45) - B(-45), formed as the push-pull stage forms it, is X0 exactly."""
    problems = []
    by_name = {r.curve.name: r for r in results}
    for tname, x0, _, _ in C.POWER_TABLE:
        a, b = (by_name.get('valve_%s_%s' % (tname.lower(), h)) for h in 'ab')
        if a is None or b is None:
            continue
        d = evaluate(a.curve, a.rows, C.REST_GRID) - evaluate(b.curve, b.rows, C.REST_GRID)
        if d != x0:
            problems.append('%s: A(-45) - B(-45) = %r, not %r' % (tname, d, x0))
    return problems


def write(curve, rows):
    arr = np.array(rows, dtype='<f8')
    assert arr.shape == (curve.n, 4)
    with open(os.path.join(DATA, curve.name + '.bin'), 'wb') as fh:
        fh.write(arr.tobytes())


class Summary:
    """What the pictures and the parameter list need of one designed curve."""

    def __init__(self, curve, f, rows):
        self.curve = curve
        self.rows = rows
        self.names = f.names
        self.p = f.p
        self.rms = f.rms
        self.correction = float(np.max(np.abs(f.ar)))
        self.model = model_kind(f)


def design(curve):
    f = Designed(curve)
    return Summary(curve, f, build_rows(curve, f))


def main(argv):
    from multiprocessing import Pool
    only = set(argv[1:])
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(DOCS, exist_ok=True)
    todo = [c for c in C.ALL if not only or c.name in only]
    with Pool(min(4, len(todo))) as pool:
        results = pool.map(design, todo, chunksize=1)
    for r in results:
        problems = check(r.curve, r.rows)
        print('%-18s fit rms %.3g  params %s  %s' % (
            r.curve.name, r.rms, ', '.join('%s=%.6g' % (a, b) for a, b in zip(r.names, r.p)),
            'OK' if not problems else problems))
        write(r.curve, r.rows)
    for problem in check_pairs(results):
        print(problem)
    if not only:
        write_parameters(results)
    else:
        # Draw the complete pictures: the other curves from their tables.
        done = {r.curve.name for r in results}
        for c in C.ALL:
            if c.name not in done:
                rows = np.fromfile(os.path.join(DATA, c.name + '.bin'), dtype='<f8').reshape(-1, 4)
                results.append(Stored(c, [tuple(r) for r in rows]))
        results.sort(key=lambda r: [c.name for c in C.ALL].index(r.curve.name))
    import plots
    plots.draw(results, DOCS)


class Stored:
    def __init__(self, curve, rows):
        self.curve = curve
        self.rows = rows


MODEL_TEXT = {
    'triode_plate_current': '12AX7-type triode (Koren) on the stage load line; grid takes a share '
                            '1/(1 + (v+/vd)^gamma) of the cathode current when driven positive',
    'triode_plate_voltage': '12AX7-type triode (Koren) on a load line R from the supply; grid held '
                            'near vc by grid current (smooth limit, softness soft)',
    'degenerated_triode_plate_voltage': '12AX7-type triode (Koren) with unbypassed cathode resistor Rk on '
                                        'load line R; beyond drive v0 grid conduction (vc) holds the grid back',
    'output_valve_plate_voltage': 'beam tetrode / pentode (Koren) on the reflected load R per valve from '
                                  '450 V, screen at vg2; fraction f of the cathode at mu2 (remote cut-off); '
                                  'grid conduction (vc) limits positive drive',
}


def model_kind(f):
    for key in MODEL_TEXT:
        if f.fn is getattr(M, key) or key in f.fn.__code__.co_names:
            return key
    return ''


def small_signal_thd(pair, amplitude=0.05, frequency=500.0, rate=48000.0, periods=20):
    """THD (dB) of the push-pull difference A(-45 + x) - B(-45 - 1.020117 x)
    for a sine x: the stage's two grids on the -45 V bias, the second fed
    through the phase splitter's gain. Whole periods at a rate that holds a
    whole number of samples per period: every harmonic (aliases included)
    falls on a multiple of the fundamental's bin, so the power outside the
    fundamental is the distortion."""
    (ca, ra), (cb, rb) = pair
    n = int(round(rate / frequency)) * periods
    x = amplitude * np.sin(2 * np.pi * frequency * np.arange(n) / rate)
    d = np.array([evaluate(ca, ra, C.REST_GRID + s) - evaluate(cb, rb, C.REST_GRID - 1.020117 * s) for s in x])
    d -= d.mean()
    fundamental = 2 * abs(np.dot(d, np.exp(-2j * np.pi * frequency * np.arange(n) / rate))) / n
    total = np.mean(d * d)
    return 10 * np.log10((total - fundamental ** 2 / 2) / (fundamental ** 2 / 2))


def curvature_figures(curve, rows):
    """Sign changes of the second derivative on a 1 mV grid (values below
    0.1 % of its largest carry no sign), its largest size, and its largest
    jump at a knot relative to that."""
    n_grid = int(round((curve.hi - curve.lo) * 1000))
    vs = (curve.lo_tenths * 100 + np.arange(n_grid + 1)) / 1000.0
    d2 = []
    for v in vs:
        i, t = segment_of(curve, v)
        _, _, c2, c3 = rows[i]
        d2.append((6 * c3 * t + 2 * c2) * curve.scale ** 2)
    d2 = np.array(d2)
    big = np.max(np.abs(d2))
    signs = np.sign(d2[np.abs(d2) > 1e-3 * big])
    changes = int(np.sum(signs[1:] != signs[:-1]))
    jumps = [abs((2 * rows[i][2] + 6 * rows[i][3]) - 2 * rows[i + 1][2]) * curve.scale ** 2
             for i in range(curve.n - 1)]
    return changes, big, max(jumps) / big


def stage_drift(curve, rows, st, rate=88200.0, seconds=0.2):
    """A load-line stage (1 or 2) with silent input, as the preamplifier runs
    it: the cathode integrates P(-Vk) - Vk * 0.000556 from its recorded start.
    Returns the cathode's and the plate's departure from their start values
    after the given time."""
    period = 1.0 / rate
    vk = st['Vk']
    for _ in range(int(rate * seconds)):
        ip = evaluate(curve, rows, -vk)
        vk = (ip - vk * C.CATHODE_CONDUCTANCE) * 1000000.0 * period + vk
    u = (st['Vb'] - ip * st['Rp']) + vk
    return vk - st['Vk'], u - st['x1']


def write_parameters(results):
    lines = ['# Valve characteristic tables', '',
             'Generated by `tools/valve_curves/generate.py`; do not edit (the design is',
             'described in `tools/valve_curves/README.md`).', '',
             '## Physical models and fitted parameters', '',
             'Each curve starts from the physical model below with the fitted parameters,',
             'corrected by a smooth curve in the coordinate w (log of plate current, or log of',
             '(V - floor) / (supply - V)) towards every fixed value. "rms" is the fit residual',
             'in w before that correction, "largest correction" its largest size at the',
             'values it meets. The output valve tables follow that curve; the preamplifier',
             'tables are the smoothest curves through the fixed values that stay close to it',
             'near cut-off.', '',
             '| curve | model | parameters | rms | largest correction |', '|---|---|---|---|---|']
    for r in results:
        params = ', '.join('%s=%.4g' % (a, b) for a, b in zip(r.names, r.p))
        lines.append('| %s | %s | %s | %.3g | %.3g |' % (
            r.curve.title, MODEL_TEXT.get(r.model, ''), params, r.rms, r.correction))

    lines += ['', '## Output valves at the -45 V bias', '',
              'Slopes of A and B at -45 V, A(-45) - B(-45) - X0 as the stage forms it in',
              'double precision, and the THD of a 0.05 V, 500 Hz sine through the pair',
              '(grids at -45 + x and -45 - 1.020117 x, difference of the plate voltages).', '',
              '| type | slope A (V/V) | slope B (V/V) | A - B - X0 | THD (dB) |', '|---|---|---|---|---|']
    by_name = {r.curve.name: r for r in results}
    for tname, x0, _, _ in C.POWER_TABLE:
        a, b = (by_name['valve_%s_%s' % (tname.lower(), h)] for h in 'ab')
        pair = ((a.curve, a.rows), (b.curve, b.rows))
        diff = evaluate(a.curve, a.rows, C.REST_GRID) - evaluate(b.curve, b.rows, C.REST_GRID) - x0
        lines.append('| %s | %.3f | %.3f | %.3g | %.1f |' % (
            tname, slope(a.curve, a.rows, C.REST_GRID), slope(b.curve, b.rows, C.REST_GRID), diff,
            small_signal_thd(pair)))

    lines += ['', '## Preamplifier curves: smoothness', '',
              'All are C2 (their second derivative is continuous at every knot, to rounding).',
              'Sign changes of the second derivative on a 1 mV grid (ignoring values below',
              '0.1 % of its largest), its largest size, and its largest jump at a knot',
              'relative to that.', '',
              '| curve | curvature sign changes | largest second derivative | largest jump |',
              '|---|---|---|---|']
    for r in results:
        if hasattr(r.curve, 'valve'):
            continue
        changes, big, jump = curvature_figures(r.curve, r.rows)
        unit = 'A/V^2' if r.curve.kind == 'current' else 'V/V^2'
        lines.append('| %s | %d | %.3g %s | %.1g |' % (r.curve.title, changes, big, unit, jump))

    lines += ['', '## Resting points', '',
              'Stages 3 and 5 pass through their coupling start value x1 at 0 V. Stages 4A and',
              '4B meet P(-Vk) = Vk * 0.000556 to the last bit, the very product the stage',
              'subtracts from the plate current when it integrates its cathode, so their',
              'cathode stands still and V(-Vk) = x1 gives silence from the first sample.',
              'Stages 1 and 2 take their plate voltage from the load line, and the supply,',
              'plate resistor and x1 recorded for them imply a resting plate current of',
              'Vk / 1800 (a 1.8 kOhm cathode resistor): their curves meet that',
              '(Vb - P(-Vk) Rp + Vk = x1), which is 8e-4 relative above Vk * 0.000556, so',
              'their cathodes settle within milliseconds a little away from the recorded', 'start; after 0.2 s at 88.2 kHz with silent input:', '']
    for r in results:
        st = {'valve_stage1_p': C.STAGE1, 'valve_stage2_p': C.STAGE2}.get(r.curve.name)
        if st is not None:
            dk, du = stage_drift(r.curve, r.rows, st)
            lines.append('- %s: cathode %+.2g V, plate %+.2g V from the start values.' % (
                r.curve.title.split(' plate')[0], dk, du))
    lines += ['',
              'Pictures: `preamp.png` (each curve over its whole table, near rest, and its',
              'slope near rest) and `power.png` (each output valve type: A and B over the',
              'whole table, from cut-off through the -45 V bias point, into saturation, and',
              'their slopes around the bias point). Circles mark the telling values, crosses',
              'the resting points, dashed lines the tail thresholds.', '']
    with open(os.path.join(DOCS, 'README.md'), 'w') as fh:
        fh.write('\n'.join(lines))


if __name__ == '__main__':
    main(sys.argv)
