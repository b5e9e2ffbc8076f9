"""Physical valve models behind the characteristic curves.

Preamplifier stages: a 12AX7-type triode (Koren's triode equation) working on
a resistive load line from the stage's supply. Plate-voltage curves of the
overdriven stages settle onto a floor because grid current clamps the grid
near the cathode once the input swings positive (modelled as a smooth limit
of the effective grid voltage). Stage 3 carries an unbypassed cathode resistor
(local feedback), which stretches its characteristic over a wide input range.
At strongly positive grid voltages the grid takes a growing share of the
cathode current, so the plate current of stages 1 and 2 falls slowly again.

Output valves: Koren's pentode / beam-tetrode equation, screen held at a fixed
voltage, plate on the load line of one half of a push-pull transformer
(reflected load per valve) from a 450 V supply. A and B of each type are two
slightly mismatched valves of the same type.

Every model returns the physical plate current or plate voltage for a vector
of grid voltages; the fitted parameter values are printed by generate.py and
recorded in README.md.
"""

import numpy as np


def softplus(x):
    return np.logaddexp(0.0, x)


def smooth_min(v, limit, softness):
    """v below the limit, approaching the limit smoothly above it."""
    return limit - softness * softplus((limit - v) / softness)


def koren_triode(vg, vp, mu, ex, kg1, kp, kvb):
    """Koren's triode equation: cathode current (A) at grid vg and plate vp (V)."""
    vp = np.maximum(vp, 1e-9)
    e1 = vp / kp * softplus(kp * (1.0 / mu + vg / np.sqrt(kvb + vp * vp)))
    return 2.0 * np.power(e1, ex) / kg1


def koren_pentode(vg, vp, mu, ex, kg1, kp, kvb, vg2):
    """Koren's pentode equation: plate current (A), screen at vg2."""
    vp = np.maximum(vp, 0.0)
    e1 = vg2 / kp * softplus(kp * (1.0 / mu + vg / vg2))
    return 2.0 * np.power(e1, ex) / kg1 * np.arctan(vp / kvb)


def solve_load_line(current, imax, iterations=90):
    """Plate current I with I = current(I) on [0, imax]; current() falls as I rises
    (the plate voltage drops along the load line), so the root is unique."""
    lo = np.zeros_like(imax)
    hi = imax.copy()
    for _ in range(iterations):
        mid = 0.5 * (lo + hi)
        f = current(mid) - mid
        lo = np.where(f > 0, mid, lo)
        hi = np.where(f > 0, hi, mid)
    return 0.5 * (lo + hi)


def grid_conduction(v, vc, sharpness=0.5, law=1.5):
    """Grid voltage reached from a drive v through the driver's source
    resistance once the grid conducts: v = vg + vc * (vg+ / vc)**law, with the
    grid current following a power law (Child's law: 1.5) (vg+ a smooth positive part of vg, the
    onset of conduction spread over about `sharpness` volts).
    Below the cathode voltage the grid simply follows the drive."""
    v = np.asarray(v, dtype=float)

    def drive(vg):
        pos = sharpness * softplus(vg / sharpness)
        return vg + vc * np.power(pos / vc, law)

    # drive(vg) >= vg, and far below zero drive(vg) = vg: this brackets the root.
    lo = np.minimum(v, 0.0) - 1000.0
    hi = np.maximum(v, 0.0) + 1.0
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        above = drive(mid) > v
        hi = np.where(above, mid, hi)
        lo = np.where(above, lo, mid)
    return 0.5 * (lo + hi)


# --- preamplifier -----------------------------------------------------------

def triode_plate_current(v, p, Vs, R):
    """Plate current of a triode on a load line R from Vs, with grid current
    taking a share of the cathode current when the grid is positive."""
    v = np.asarray(v, dtype=float)
    mu, ex, kg1, kp, kvb, vd, gamma = p
    pos = 0.5 * softplus(2.0 * v)
    share = 1.0 / (1.0 + np.power(pos / vd, gamma))
    imax = np.full_like(v, Vs / R)
    return solve_load_line(lambda i: share * koren_triode(v, Vs - R * i, mu, ex, kg1, kp, kvb), imax)


def triode_plate_voltage(v, p, Vs, drop=False):
    """Plate voltage of a triode on a load line, grid clamped by grid current."""
    v = np.asarray(v, dtype=float)
    mu, ex, kg1, kp, kvb, R, vc, soft = p
    vg = smooth_min(v, vc, soft)
    imax = np.full_like(v, Vs / R)
    i = solve_load_line(lambda i: koren_triode(vg, Vs - R * i, mu, ex, kg1, kp, kvb), imax)
    # drop=True: the voltage across the load, exact where it is tiny.
    return R * i if drop else Vs - R * i


def degenerated_triode_plate_voltage(v, p, Vs, drop=False):
    """Plate voltage of a triode with an unbypassed cathode resistor Rk. Its
    grid meets the cathode at a high drive v0; beyond it grid conduction
    through the source resistance holds the grid back (see grid_conduction)."""
    v = np.asarray(v, dtype=float)
    mu, ex, kg1, kp, kvb, R, Rk, v0, vc, onset = p
    vin = v0 + grid_conduction(v - v0, vc, onset)
    imax = np.full_like(v, Vs / (R + Rk))
    i = solve_load_line(lambda i: koren_triode(vin - Rk * i, Vs - (R + Rk) * i, mu, ex, kg1, kp, kvb), imax)
    # drop=True: the voltage across the load, exact where it is tiny.
    return R * i if drop else Vs - R * i


# --- output valves ----------------------------------------------------------

SUPPLY = 450.0


def output_valve_plate_voltage(v, p, drop=False):
    """Plate voltage of one output valve on its share of the transformer load,
    its grid limited by grid conduction when driven positive. A fraction f of
    the cathode works at a lower amplification factor mu2 (the grid winding is
    not perfectly uniform), which gives the valve its remote cut-off tail."""
    v = np.asarray(v, dtype=float)
    mu, ex, kg1, kp, kvb, vg2, R, vc, f, mu2, law = p
    vg = grid_conduction(v, vc, 0.5, law)
    imax = np.full_like(v, SUPPLY / R)

    def current(i):
        vp = SUPPLY - R * i
        return ((1.0 - f) * koren_pentode(vg, vp, mu, ex, kg1, kp, kvb, vg2)
                + f * koren_pentode(vg, vp, mu2, ex, kg1, kp, kvb, vg2))

    i = solve_load_line(current, imax)
    return R * i if drop else SUPPLY - R * i
