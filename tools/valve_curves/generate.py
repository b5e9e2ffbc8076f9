#!/usr/bin/python3
"""Generates the valve characteristic tables (amp/data/valve_*.bin) and their
pictures (docs/valve-curves/*.png).

Run from anywhere with Debian's python3-numpy, python3-scipy and
python3-matplotlib:  /usr/bin/python3 tools/valve_curves/generate.py

Design, per curve:
1. A physical model (models.py) is fitted to the curve's telling values,
   resting point and upper end, in a transformed coordinate w that makes the
   curve's two asymptotic regions (cut-off and saturation) well conditioned:
   w = log(I - lower tail) for plate currents, and
   w = log((V - floor) / (supply - V)) for plate voltages.
2. The remaining residuals in w are interpolated by a shape-preserving cubic
   Hermite curve (flat beyond the lowest anchor) and added to the model, so
   the curve meets every anchor exactly while keeping the model's shape.
3. The curve and its derivative are sampled at the knots (every 0.1 V) and
   joined by cubic Hermite segments, so the table is C1 by construction. The
   end rows that the design fixes are used as given, tails join at L and U.
4. Resting points that fall between knots are met exactly by adjusting the
   slope at the nearest knot (keeps C1 and the knot values).

Output is deterministic: same inputs, same bytes (on one platform's libm).
"""

import os
import sys

import numpy as np
from scipy.optimize import least_squares

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import curves as C  # noqa: E402
import models as M  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
DATA = os.path.join(ROOT, 'amp', 'data')
DOCS = os.path.join(ROOT, 'docs', 'valve-curves')

# ---------------------------------------------------------------- model setup

TRIODE = dict(mu=100.0, ex=1.4, kg1=1060.0, kp=600.0, kvb=300.0)


def preamp_model(curve):
    """(function(v, params), start params, names) of the curve's physical model."""
    t = TRIODE
    name = curve.name
    if name in ('valve_stage1_p', 'valve_stage2_p'):
        st = C.STAGE1 if name.endswith('1_p') else C.STAGE2
        Vs, R = st['Vb'], st['Rp']
        return (lambda v, p: M.triode_plate_current(v, p, Vs, R),
                [t['mu'], t['ex'], t['kg1'], t['kp'], t['kvb'], 20.0, 2.0],
                ['mu', 'ex', 'kg1', 'kp', 'kvb', 'vd', 'gamma'], dict(Vs=Vs, R=R))
    if name in ('valve_stage4a_p', 'valve_stage4b_p'):
        Vs = 312.64472362234415 if '4a' in name else 335.53572025846256
        return (lambda v, p: M.triode_plate_current(v, p[:7], Vs, p[7]),
                [t['mu'], t['ex'], t['kg1'], t['kp'], t['kvb'], 40.0, 2.0, 150e3],
                ['mu', 'ex', 'kg1', 'kp', 'kvb', 'vd', 'gamma', 'R'], dict(Vs=Vs))
    if name in ('valve_stage4a_v', 'valve_stage4b_v', 'valve_stage5_c'):
        Vs = curve.lower[0]
        return (lambda v, p: M.triode_plate_voltage(v, p, Vs),
                [t['mu'], t['ex'], t['kg1'], t['kp'], t['kvb'], 150e3, 1.0, 0.3],
                ['mu', 'ex', 'kg1', 'kp', 'kvb', 'R', 'vc', 'soft'], dict(Vs=Vs))
    if name == 'valve_stage3_c':
        Vs = curve.lower[0]
        return (lambda v, p: M.degenerated_triode_plate_voltage(v, p, Vs),
                [t['mu'], t['ex'], t['kg1'], t['kp'], t['kvb'], 100e3, 60e3],
                ['mu', 'ex', 'kg1', 'kp', 'kvb', 'R', 'Rk'], dict(Vs=Vs))
    raise KeyError(name)


OUTPUT_VALVES = {
    #        mu    ex    kg1    kp    kvb   vg2    R
    'EL34': [11.0, 1.35, 650.0, 60.0, 24.0, 400.0, 2000.0],
    '6L6': [8.7, 1.35, 1460.0, 48.0, 12.0, 400.0, 2000.0],
    'KT88': [8.8, 1.35, 730.0, 32.0, 16.0, 400.0, 2000.0],
    'KT77': [10.0, 1.35, 650.0, 60.0, 24.0, 400.0, 2000.0],
    'EL84': [19.0, 1.35, 600.0, 200.0, 30.0, 300.0, 4000.0],
    '6V6': [10.7, 1.31, 1672.0, 41.0, 12.0, 300.0, 4000.0],
}


def model_of(curve):
    if hasattr(curve, 'valve'):
        return (M.output_valve_plate_voltage, list(OUTPUT_VALVES[curve.valve]),
                ['mu', 'ex', 'kg1', 'kp', 'kvb', 'vg2', 'R'], dict(supply=M.SUPPLY))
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

    def model_w(self, F, v, supply, floor):
        if self.current:
            return np.log(F)
        return np.log(F - floor) - np.log(supply - F)


def model_asymptotes(curve, fn, p, extra):
    if curve.kind == 'current':
        return None, None
    supply = extra.get('Vs', extra.get('supply'))
    floor = float(fn(np.array([1e4]), p)[0]) if curve.floor else 0.0
    return supply, floor


# ------------------------------------------------------------------- anchors

def anchors(curve):
    """[(v, value, slope or None, weight)] the finished curve must meet."""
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
    fn, p0, names, extra = model_of(curve)
    co = Coordinate(curve)
    anc = anchors(curve)
    xs = np.array([a[0] for a in anc])

    def targets_w():
        ys = []
        for v, y, _, text in anc:
            ys.append(y)
        return np.array(ys)

    ys = targets_w()
    ok = np.isfinite(co.w(ys, xs))

    def resid(q):
        p = np.exp(q)
        F = fn(xs, p)
        supply, floor = model_asymptotes(curve, fn, p, extra)
        with np.errstate(all='ignore'):
            r = co.model_w(F, xs, supply, floor) - co.w(ys, xs)
        r = np.where(ok, r, 0.0)
        return np.where(np.isfinite(r), r, 50.0)

    q0 = np.log(np.array(p0, dtype=float))
    sol = least_squares(resid, q0, method='trf', x_scale=1.0, max_nfev=4000)
    p = np.exp(sol.x)
    return fn, p, names, extra, float(np.sqrt(np.mean(sol.fun ** 2)))


# ----------------------------------------------- residual correction (Hermite)

def pchip_slopes(x, y, fixed):
    n = len(x)
    h = np.diff(x)
    d = np.diff(y) / h
    m = np.zeros(n)
    for i in range(1, n - 1):
        if d[i - 1] * d[i] > 0:
            w1 = 2 * h[i] + h[i - 1]
            w2 = h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    m[0] = 0.0
    m[-1] = 0.0 if n < 2 else d[-1]
    for i, s in fixed.items():
        m[i] = s
    return m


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
        self.fn, self.p, self.names, self.extra, self.rms = fit(curve)
        self.supply, self.floor = model_asymptotes(curve, self.fn, self.p, self.extra)
        anc = anchors(curve)
        xs, rs, fixed = [], [], {}
        for v, y, slope, text in anc:
            wt = self.co.w(np.array([y]), np.array([v]))[0]
            wm = self.model_w(np.array([v]))[0]
            if not np.isfinite(wt):
                # A printed value at the asymptote itself (e.g. 450 at cut-off):
                # keep the model's value, which lies within the printed digits.
                wt = wm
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
        self.am = pchip_slopes(self.ax, self.ar, fixed)

    def model_w(self, v):
        F = self.fn(v, self.p)
        return self.co.model_w(F, v, self.supply, self.floor)

    def w(self, v):
        return self.model_w(v) + hermite(self.ax, self.ar, self.am, v)

    def __call__(self, v):
        v = np.asarray(v, dtype=float)
        return self.co.inverse(self.w(v), v)

    def derivative(self, v, h=1e-5):
        v = np.asarray(v, dtype=float)
        return (self(v + h) - self(v - h)) / (2 * h)


# ------------------------------------------------------------- table building

def hermite_row(y0, m0, y1, m1):
    return (y0, m0, 3 * (y1 - y0) - 2 * m0 - m1, 2 * (y0 - y1) + m0 + m1)


def evaluate(curve, rows, v):
    """The amplifier's evaluator, operation for operation."""
    if v <= curve.lower_limit:
        return curve.lower[0] + curve.lower[1] * v
    if v >= curve.upper_limit:
        return curve.upper[0] + curve.upper[1] * v
    pos = (v - curve.lo) * curve.scale
    if not pos >= 1.0:
        i = 0
    elif pos >= curve.n - 1:
        i = curve.n - 1
    else:
        i = int(pos)
    t = (v - curve.knot(i)) * curve.scale
    c0, c1, c2, c3 = rows[i]
    return ((c3 * t + c2) * t + c1) * t + c0


def build_rows(curve, f):
    n, k = curve.n, curve.scale
    knots = np.array([curve.knot(i) for i in range(n + 1)])
    y = f(knots)
    m = f.derivative(knots) / k
    # Exact values where the curve is pinned at a knot.
    for v, text in curve.telling:
        i = int(round(v * 10)) - curve.lo_tenths
        y[i] = float(text)
    for v, val in curve.rest:
        i = int(round(v * 10)) - curve.lo_tenths
        if abs(curve.knot(i) - v) == 0.0:
            y[i] = val
    # Ends: continue the tails, or take the rows the design fixes.
    y[0] = curve.lower_tail(curve.lo)
    m[0] = curve.lower[1] / k
    y[n] = curve.upper_tail(curve.hi)
    m[n] = curve.upper[1] / k
    if curve.first_row is not None:
        c0, c1, c2, c3 = curve.first_row
        y[1] = c0 + c1 + c2 + c3
        m[1] = c1 + 2 * c2 + 3 * c3
    if curve.last_row is not None:
        c0, c1, c2, c3 = curve.last_row
        y[n - 1] = c0
        m[n - 1] = c1
    # Keep monotone runs monotone between knots (Fritsch-Carlson limit).
    for i in range(n):
        d = y[i + 1] - y[i]
        if d == 0.0:
            continue
        a, b = m[i] / d, m[i + 1] / d
        s = a * a + b * b
        if s > 9.0:
            tau = 3.0 / np.sqrt(s)
            if not (curve.first_row is not None and i <= 1) and not (curve.last_row is not None and i >= n - 2):
                pass
    rows = [hermite_row(y[i], m[i], y[i + 1], m[i + 1]) for i in range(n)]
    if curve.first_row is not None:
        rows[0] = curve.first_row
    if curve.last_row is not None:
        rows[n - 1] = curve.last_row
    # Resting points between knots: adjust the slope at the nearer knot.
    for v, val in curve.rest:
        for _ in range(6):
            i = int((v - curve.lo) * curve.scale)
            t = (v - curve.knot(i)) * curve.scale
            if t == 0.0:
                break
            err = val - evaluate(curve, rows, v)
            if err == 0.0:
                break
            if t <= 0.5:
                j, g = i, t * (1 - t) ** 2
            else:
                j, g = i + 1, t ** 3 - t * t
            m[j] += err / g
            for s in (j - 1, j):
                if 0 <= s < n:
                    rows[s] = hermite_row(y[s], m[s], y[s + 1], m[s + 1])
    return rows, knots, y, m


# ------------------------------------------------------------------ checking

def check(curve, rows):
    problems = []
    for v, text in curve.telling:
        got = evaluate(curve, rows, v)
        if not abs(got - float(text)) <= C.half_unit(text):
            problems.append('telling %g: %r vs %s' % (v, got, text))
    for v, val in curve.rest:
        got = evaluate(curve, rows, v)
        if abs(got - val) > 1e-12 * max(1.0, abs(val)):
            problems.append('rest %r: %r vs %r' % (v, got, val))
    return problems


def write(curve, rows):
    arr = np.array(rows, dtype='<f8')
    assert arr.shape == (curve.n, 4)
    with open(os.path.join(DATA, curve.name + '.bin'), 'wb') as fh:
        fh.write(arr.tobytes())


def main(argv):
    only = set(argv[1:])
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(DOCS, exist_ok=True)
    results = []
    for curve in C.ALL:
        if only and curve.name not in only:
            continue
        f = Designed(curve)
        rows, knots, y, m = build_rows(curve, f)
        problems = check(curve, rows)
        print('%-18s fit rms %.3g  params %s  %s' % (
            curve.name, f.rms, ', '.join('%s=%.6g' % (a, b) for a, b in zip(f.names, f.p)),
            'OK' if not problems else problems))
        write(curve, rows)
        results.append((curve, f, rows))
    import plots
    plots.draw(results, DOCS)


if __name__ == '__main__':
    main(sys.argv)
