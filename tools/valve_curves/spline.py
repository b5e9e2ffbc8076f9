"""Cubic spline tables on the 0.1 V knot grid, designed by constrained least squares.

A table of n segments is held as the value Y[i] and the slope M[i] (per unit of
the segment offset t) at each knot i = 0 .. n; segment i is the cubic Hermite
piece between knots i and i + 1, so the table is C1 by construction. Every
other requirement is a linear equation in (Y, M) (continuity of the second
derivative, fixed values, fixed rows, joins with the tails) or a linear
inequality (a run that only falls or only rises), and the shape is chosen by
minimising a quadratic: closeness to a prior curve plus the bending energy
(the integral of the squared second derivative) and the squared third
derivative.
"""

import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as spla


def basis(t):
    """Hermite weights of (Y0, M0, Y1, M1) for the value at offset t."""
    t2, t3 = t * t, t * t * t
    return (2 * t3 - 3 * t2 + 1, t3 - 2 * t2 + t, -2 * t3 + 3 * t2, t3 - t2)


def rows_of(Y, M):
    """Coefficient rows (c0, c1, c2, c3) of every segment."""
    Y0, Y1, M0, M1 = Y[:-1], Y[1:], M[:-1], M[1:]
    return np.stack([Y0, M0, 3 * (Y1 - Y0) - 2 * M0 - M1, 2 * (Y0 - Y1) + M0 + M1], axis=1)


# Per segment, in terms of (Y0, Y1, M0, M1):
#   c2 = 3 Y1 - 3 Y0 - 2 M0 - M1,   c3 = 2 Y0 - 2 Y1 + M0 + M1,
# and over t in [0, 1] the integral of the squared second derivative is
# (2 c2 + 3 c3)^2 + 3 c3^2, that of the squared third derivative 36 c3^2.
C2 = np.array([-3.0, 3.0, -2.0, -1.0])
C3 = np.array([2.0, -2.0, 1.0, 1.0])


class Design:
    """Linear constraints and a quadratic objective over (Y, M) of one table."""

    def __init__(self, n):
        self.n = n
        self.eq = []  # ([(variable, coefficient)], right-hand side)
        self.ineq = []  # ([(variable, coefficient)], bound): the sum is at most the bound

    def y(self, i):
        return i

    def m(self, i):
        return self.n + 1 + i

    def fix_value(self, i, value):
        self.eq.append(([(self.y(i), 1.0)], value))

    def fix_slope(self, i, slope):
        self.eq.append(([(self.m(i), 1.0)], slope))

    def value_at(self, i, t, value):
        """The value of segment i at offset t."""
        h = basis(t)
        self.eq.append(([(self.y(i), h[0]), (self.m(i), h[1]), (self.y(i + 1), h[2]), (self.m(i + 1), h[3])], value))

    def fix_row(self, i, row):
        """Segment i is the given cubic."""
        c0, c1, c2, c3 = row
        self.fix_value(i, c0)
        self.fix_slope(i, c1)
        self.fix_value(i + 1, c0 + c1 + c2 + c3)
        self.fix_slope(i + 1, c1 + 2 * c2 + 3 * c3)

    def continuous_curvature(self, i):
        """Second derivative continuous across interior knot i."""
        self.eq.append(([(self.m(i - 1), 1.0), (self.m(i), 4.0), (self.m(i + 1), 1.0),
                         (self.y(i + 1), -3.0), (self.y(i - 1), 3.0)], 0.0))

    def straight_start(self):
        """No curvature at knot 0 (the join with a straight tail)."""
        self.eq.append(([(self.y(1), 6.0), (self.y(0), -6.0), (self.m(0), -4.0), (self.m(1), -2.0)], 0.0))

    def straight_end(self):
        n = self.n
        self.eq.append(([(self.y(n), -6.0), (self.y(n - 1), 6.0), (self.m(n - 1), 2.0), (self.m(n), 4.0)], 0.0))

    def monotone(self, i, direction):
        """Segment i runs one way (+1 rising, -1 falling): both end slopes have
        that sign and are at most three times the segment's mean slope, which
        keeps the cubic monotone (the square inside Fritsch and Carlson's region)."""
        y0, y1, m0, m1 = self.y(i), self.y(i + 1), self.m(i), self.m(i + 1)
        s = float(direction)
        for terms in ([(m0, -s)], [(m1, -s)], [(m0, s), (y1, -3 * s), (y0, 3 * s)],
                      [(m1, s), (y1, -3 * s), (y0, 3 * s)]):
            self.ineq.append((terms, 0.0))

    def curvature(self, i, sign):
        """The second derivative at knot i has the sign (+1 convex, -1
        concave). It is linear within a segment and continuous across knots,
        so holding it at both knots of a segment bends the whole segment."""
        s = float(sign)
        if i < self.n:
            # f''(0) of segment i = 6 Y1 - 6 Y0 - 4 M0 - 2 M1
            y0, y1, m0, m1 = self.y(i), self.y(i + 1), self.m(i), self.m(i + 1)
            self.ineq.append(([(y1, -6 * s), (y0, 6 * s), (m0, 4 * s), (m1, 2 * s)], 0.0))
        else:
            # f''(1) of the last segment = -6 Y1 + 6 Y0 + 2 M0 + 4 M1
            y0, y1, m0, m1 = self.y(i - 1), self.y(i), self.m(i - 1), self.m(i)
            self.ineq.append(([(y1, 6 * s), (y0, -6 * s), (m0, -2 * s), (m1, -4 * s)], 0.0))

    def bound_value(self, i, lowest, highest):
        self.ineq.append(([(self.y(i), 1.0)], highest))
        self.ineq.append(([(self.y(i), -1.0)], -lowest))

    def solve(self, prior_y, prior_m, scale, closeness, bending, jerk, rough_scale):
        """Minimise, under the equations and the monotone runs,
            sum(closeness * ((Y - prior_y)^2 + (M - prior_m)^2) / scale^2)
          + sum(bending * bending energy + jerk * squared third derivative) / rough_scale^2.

        scale (per knot) is the size against which a departure from the prior
        counts; the variables are solved in these units, which keeps the
        system well conditioned for curves that span many decades.
        closeness is per knot, bending and jerk per segment (or one number)."""
        n = self.n
        nv = 2 * (n + 1)
        s = np.concatenate([scale, scale])
        closeness = np.broadcast_to(np.asarray(closeness, dtype=float), (n + 1,))
        w = np.concatenate([closeness, closeness])
        q = w * np.concatenate([prior_y, prior_m]) / s
        bend = np.broadcast_to(np.asarray(bending, dtype=float), (n,))
        jerk = np.broadcast_to(np.asarray(jerk, dtype=float), (n,))
        idx = np.arange(n)
        cols = np.concatenate([idx, idx + 1, n + 1 + idx, n + 2 + idx])
        unit = np.concatenate([scale[:-1], scale[1:], scale[:-1], scale[1:]])
        blocks = []
        for weight, coeffs in ((np.sqrt(bend), 2 * C2 + 3 * C3), (np.sqrt(3 * bend), C3), (np.sqrt(36 * jerk), C3)):
            vals = np.repeat(coeffs, n) * np.tile(weight, 4) / rough_scale * unit
            blocks.append(sp.csr_matrix((vals, (np.concatenate([idx] * 4), cols)), shape=(n, nv)))
        R = sp.vstack(blocks)
        H = (sp.diags(w) + R.T @ R).tocsc()

        def matrix(equations):
            rows, cols, vals, rhs = [], [], [], []
            for k, (terms, value) in enumerate(equations):
                # Each equation normalised by its largest coefficient in solved units.
                coeffs = [(j, c * s[j]) for j, c in terms]
                big = max(abs(c) for _, c in coeffs)
                for j, c in coeffs:
                    rows.append(k)
                    cols.append(j)
                    vals.append(c / big)
                rhs.append(value / big)
            return sp.csr_matrix((vals, (rows, cols)), shape=(len(equations), nv)), np.array(rhs)

        A, b = matrix(self.eq)
        # The runs repeat the slope conditions at shared knots: each once.
        unique = sorted(set((tuple(terms), bound) for terms, bound in self.ineq))
        G, h = matrix([(list(terms), bound) for terms, bound in unique]) if unique else (None, None)
        u = self._active_set(H, q, A, b, G, h)
        z = u * s
        return z[:n + 1], z[n + 1:]

    @staticmethod
    def _solve_kkt(H, A, q, b):
        """Minimiser and multipliers of u'Hu/2 - q'u with Au = b. A tiny
        negative block keeps the system regular when an active inequality
        repeats what the others already say; a few refinement steps against
        the exact system then take out what that block gives away, so the
        equations hold to rounding."""
        nv, ne = H.shape[0], A.shape[0]
        K = sp.bmat([[H, A.T], [A, None]], format='csc')
        lu = spla.splu(sp.bmat([[H, A.T], [A, -1e-14 * sp.identity(ne)]], format='csc'))
        rhs = np.concatenate([q, b])
        sol = lu.solve(rhs)
        for _ in range(4):
            sol = sol + lu.solve(rhs - K @ sol)
        return sol[:nv], sol[nv:]

    @staticmethod
    def _active_set(H, q, A, b, G, h):
        """Minimise u'Hu/2 - q'u with Au = b and Gu <= h by active sets, each
        step an equality-constrained solve: release the inequalities that hold
        the solution from the wrong side, take on the violated ones. Steps
        take all of them at once for a while (until a set comes round again),
        then one at a time (the most violated, the one pulling hardest the wrong way)."""
        active, seen, single = [], set(), False
        for _ in range(20000):
            Aa = sp.vstack([A, G[active]]) if active else A
            u, mu = Design._solve_kkt(H, Aa, q, np.concatenate([b, h[active] if active else []]))
            mu = mu[len(b):]
            if G is None:
                return u
            g = G @ u - h
            g[active] = 0.0
            wrong = [k for k, x in enumerate(mu) if x < 0.0]
            violated = np.nonzero(g > 1e-12)[0]
            if not wrong and len(violated) == 0:
                return u
            if single:
                if wrong:
                    active.pop(int(np.argmin(mu)))
                else:
                    active.append(int(np.argmax(g)))
            else:
                keep = [j for k, j in enumerate(active) if mu[k] >= 0.0]
                active = sorted(set(keep) | set(int(j) for j in violated))
                key = tuple(active)
                single = key in seen or len(seen) >= 20
                seen.add(key)
        raise RuntimeError('shape-constrained design did not settle')
