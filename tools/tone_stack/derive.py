#!/usr/bin/python3
"""Closed form of the preamplifier's tone stack (bass, middle, treble, volume).

Solves the passive network by nodal analysis (Cramer's rule on the admittance
matrix), writes the voltage transfer function H(s) = N(s)/D(s) from the source
to the volume wiper as polynomials in s, and prints the coefficients as C++
straight-line code for amp/preamp/SloTonestack.cpp.

The volume potentiometer (Rv1 lower, Rv2 upper) loads the treble wiper N with
Rv = Rv1 + Rv2 in parallel with the load resistor RL, so every denominator
coefficient has the form  Dk = RL*Rv*Ak + (RL + Rv)*Bk  and every numerator
coefficient the form  Nk = RL*Rv1*Ek; the script checks both and prints Ak, Bk
and Ek collected by capacitor products. Then it evaluates the result at a few
knob settings, normalised to D0 = 1.

Run with Debian's python3 and python3-sympy:  /usr/bin/python3 tools/tone_stack/derive.py
"""
import numpy as np
import sympy as sp

s = sp.symbols("s")
Rs, R, Rt1, Rt2, Rb, Rm, RL, Rv1, Rv2, Rv = sp.symbols("Rs Rslope Rt1 Rt2 Rb Rm RL Rv1 Rv2 Rv", positive=True)
C1, C2, C3 = sp.symbols("C1 C2 C3", positive=True)

# Nodes: I (after the source resistance), T (treble capacitor / pot top),
# N (treble wiper, output node before the volume pot), B (bass pot end),
# J (slope resistor / capacitors), M (middle wiper).
nodes = ["I", "T", "N", "B", "J", "M"]
index = {name: i for i, name in enumerate(nodes)}
Y = sp.zeros(len(nodes), len(nodes))
source = sp.zeros(len(nodes), 1)


def branch(a, b, admittance):
    """Stamps an admittance between nodes a and b (b None: ground)."""
    for p, q in ((a, b), (b, a)):
        if p is None:
            continue
        Y[index[p], index[p]] += admittance
        if q is not None:
            Y[index[p], index[q]] -= admittance


branch("I", None, 1 / Rs)  # ideal source of 1 V behind Rs: a current 1/Rs into I
source[index["I"]] = 1 / Rs
branch("I", "T", s * C1)  # treble capacitor
branch("T", "N", 1 / Rt2)  # treble pot, upper part
branch("N", "B", 1 / Rt1)  # treble pot, lower part
branch("I", "J", 1 / R)  # slope resistor
branch("J", "B", s * C2)  # bass capacitor
branch("B", "M", 1 / Rb)  # bass pot plus upper part of the middle pot
branch("J", "M", s * C3)  # middle capacitor
branch("M", None, 1 / Rm)  # middle pot, lower part
branch("N", None, 1 / RL)  # load resistor
branch("N", None, 1 / (Rv1 + Rv2))  # volume pot, whole track

YN = Y.copy()
YN[:, index["N"]] = source
H = sp.cancel(sp.together(YN.det(method="berkowitz") / Y.det(method="berkowitz") * Rv1 / (Rv1 + Rv2)))
num, den = sp.fraction(H)
num = sp.Poly(sp.expand(num), s)
den = sp.Poly(sp.expand(den), s)
assert num.degree() == 3 and den.degree() == 3

# The scale of N and D is free; this one has the lowest coefficients in the
# form the circuit's description states.
D0 = RL * (Rb + Rm + Rt1 + Rv1 + Rv2) + (Rv1 + Rv2) * (Rb + Rm + Rt1)
N1 = Rv1 * RL * (C1 * Rt1 + (C1 + C2 + C3) * Rm + (C1 + C2) * Rb)
assert sp.expand(den.coeff_monomial(1) - D0) == 0
assert sp.expand(num.coeff_monomial(s) - N1) == 0
assert num.coeff_monomial(1) == 0


def collected(expr):
    """expr as a sum over capacitor products, each cofactor factorised."""
    poly = sp.Poly(sp.expand(expr), C1, C2, C3)
    return sp.Add(*[sp.Mul(*[c**e for c, e in zip((C1, C2, C3), monom)]) * sp.factor(coeff)
                    for monom, coeff in poly.terms()])


A, B, C = [], [], []
for k in range(4):
    d = sp.expand(den.coeff_monomial(s**k).subs(Rv2, Rv - Rv1))
    a = d.coeff(RL, 1).coeff(Rv, 1)
    b = d.coeff(RL, 1).coeff(Rv, 0)
    assert sp.expand(d - (RL * Rv * a + (RL + Rv) * b)) == 0
    A.append(collected(a))
    B.append(collected(b))
    n = sp.expand(num.coeff_monomial(s**k))
    c = sp.cancel(n / (RL * Rv1))
    assert sp.expand(n - RL * Rv1 * c) == 0
    C.append(collected(c))

print("    // Dk = RL*Rv*Ak + (RL + Rv)*Bk and Nk = RL*Rv1*Ek, from tools/tone_stack/derive.py.")
assert A[0] == 1
for k in range(4):
    if k > 0:
        print(f"    const double A{k} = {sp.ccode(A[k])};")
    print(f"    const double B{k} = {sp.ccode(B[k])};")
for k in range(1, 4):
    print(f"    const double E{k} = {sp.ccode(C[k])};")


def clamp(x):
    x = min(np.float32(x), np.float32(0.995))
    return float(max(x, np.float32(0.005)))


def values(bass, middle, treble, volume):
    """Normalised coefficients at a knob setting; knob arithmetic in single precision."""
    log = lambda x: np.float32(x) / (np.float32(5.5) - np.float32(4.5) * np.float32(x))
    t, m, b, v = clamp(treble), clamp(middle), clamp(log(bass)), clamp(log(volume))
    subs = {Rs: 2887.243546690913, R: 47000.01, RL: 1000000.01, C1: 4.7e-10, C2: 2.2e-8, C3: 2.2e-8,
            Rt1: t * 250000, Rt2: (1 - t) * 250000, Rb: b * 1000000 + (1 - m) * 25000, Rm: m * 25000,
            Rv1: v * 1000000, Rv2: (1 - v) * 1000000}
    d = [den.coeff_monomial(s**k).subs(subs) for k in range(4)]
    n = [num.coeff_monomial(s**k).subs(subs) for k in range(4)]
    return [float(x / d[0]) for x in d[1:]], [float(x / d[0]) for x in n[1:]]


for knobs in ((0.5, 0.5, 0.5, 0.5), (0, 0, 0, 0), (1, 1, 1, 1)):
    print("//", knobs, *values(*knobs))
