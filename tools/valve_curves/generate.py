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
2. The remaining residuals in w are interpolated by a C2 cubic spline (flat
   below the lowest anchor, the tail's slope at the upper end) and added to
   the model, so the curve meets every anchor exactly while keeping the
   model's shape. Printed values that cannot be told from cut-off ("450")
   only hold the curve within their last digit.
3. The curve and its derivative are sampled at the knots (every 0.1 V) and
   joined by cubic Hermite segments, so the table is C1 by construction. The
   end rows that the design fixes are used as given, tails join at L and U.
4. Resting points that fall between knots are met exactly by adjusting the
   slope at the nearest knot (keeps C1 and the knot values).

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
        for v, y, slope, text in anc:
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
    # Exact values where a resting point sits on a knot.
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
    rows, _, _, _ = build_rows(curve, f)
    return Summary(curve, f, rows)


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


def write_parameters(results):
    lines = ['# Valve characteristic tables: physical models and fitted parameters', '',
             'Generated by `tools/valve_curves/generate.py`; do not edit. Each curve is the',
             'physical model below with the fitted parameters, corrected by a smooth curve in',
             'the coordinate w (log of plate current, or log of (V - floor) / (supply - V)) so',
             'it meets every fixed value exactly. "rms" is the fit residual in w before that',
             'correction, "largest correction" its largest size at the anchors.', '',
             '| curve | model | parameters | rms | largest correction |', '|---|---|---|---|---|']
    for r in results:
        params = ', '.join('%s=%.4g' % (a, b) for a, b in zip(r.names, r.p))
        lines.append('| %s | %s | %s | %.3g | %.3g |' % (
            r.curve.title, MODEL_TEXT.get(r.model, ''), params, r.rms, r.correction))
    lines += ['', 'Pictures: `preamp.png` (plate currents on a log scale above, the region around',
              'rest below) and `power.png` (each output valve type: A and B over the whole table',
              'and around the -45 V bias point). Circles mark the telling values, crosses the',
              'resting points, dashed lines the tail thresholds.', '']
    with open(os.path.join(DOCS, 'README.md'), 'w') as fh:
        fh.write('\n'.join(lines))


if __name__ == '__main__':
    main(sys.argv)
