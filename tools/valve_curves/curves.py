"""Fixed facts of the twenty valve characteristics the amplifier evaluates.

Everything here is given by the amplifier's design and shared with the C++
accessor (amp/ValveCurveTables.cpp): the input interval, the index scale, the
thresholds and straight-line tails, the values the curves must pass through
("telling" values, printed to the precision they must meet), the end rows some
tables must start or end with, and the resting points of the stages.
"""

import math
from dataclasses import dataclass, field
from typing import List, Optional, Tuple


@dataclass
class Curve:
    name: str                 # file stem: amp/data/<name>.bin
    title: str
    lo_tenths: int
    n: int
    scale: float
    lower_limit: float        # at or below: lower tail
    upper_limit: float        # at or above: upper tail
    lower: Tuple[float, float]  # (intercept, slope)
    upper: Tuple[float, float]
    telling: List[Tuple[float, str]]
    kind: str                 # 'current' (plate current, A) or 'voltage' (plate voltage, V)
    first_row: Optional[Tuple[float, float, float, float]] = None
    last_row: Optional[Tuple[float, float, float, float]] = None
    rest: List[Tuple[float, float]] = field(default_factory=list)  # (v, exact value)
    floor: bool = False       # the upper tail is a level the curve settles onto

    @property
    def lo(self):
        return self.lo_tenths / 10.0

    @property
    def hi(self):
        return (self.lo_tenths + self.n) / 10.0

    def knot(self, i):
        return (self.lo_tenths + i) / 10.0

    def lower_tail(self, v):
        return self.lower[0] + self.lower[1] * v

    def upper_tail(self, v):
        return self.upper[0] + self.upper[1] * v


def parse_telling(text):
    out = []
    for item in text.split(';'):
        v, y = item.split(':')
        out.append((float(v.replace('−', '-')), y.strip().replace('−', '-')))
    return out


def half_unit(text):
    """Half a unit of the sixth significant digit of a decimal number text
    (the values are printed to six significant digits, trailing zeros left
    out: "450" holds to 450.000), or of its last printed digit when that
    one is finer."""
    mant, _, exp = text.lower().partition('e')
    exp = int(exp) if exp else 0
    decimals = len(mant.split('.')[1]) if '.' in mant else 0
    printed = 0.5 * 10.0 ** (exp - decimals)
    value = abs(float(text))
    if value == 0.0:
        return printed
    sixth = 0.5 * 10.0 ** (math.floor(math.log10(value)) - 5)
    return min(printed, sixth)


# Resting points of the cathode-coupled preamplifier stages: cathode voltage Vk
# and coupling start value x1 (the plate voltage at rest).
STAGE1 = dict(Vk=1.4963717274269654, x1=176.11012220736572, Vb=308.679183, Rp=161268.603875)
STAGE2 = dict(Vk=1.9925661038929017, x1=239.30188311706289, Vb=342.949165, Rp=95430.573245)
STAGE4A = dict(Vk=1.5720564199011484, x1=185.85976894347414)
STAGE4B = dict(Vk=2.13596242241808, x1=257.28434426870774)
STAGE3_X1 = 338.67524794387947
STAGE5_X1 = 201.05245787461845


# The cathode integrates (Ip + Ig) - Vk * CATHODE_CONDUCTANCE per sample.
CATHODE_CONDUCTANCE = 0.000556


def load_line_rest_current(st):
    # Stages 1 and 2 take their plate voltage from the load line,
    # u = (Vb - Ip*Rp) + Vk, which must equal x1 at rest. With the stage's
    # supply, plate resistor and x1 this current is Vk / 1800 (a 1.8 kOhm
    # cathode resistor), 8e-4 relative above Vk * CATHODE_CONDUCTANCE: these
    # two stages' cathodes drift by a few microvolts at the start.
    return (st['Vb'] + st['Vk'] - st['x1']) / st['Rp']


def cathode_rest_current(st):
    # Stages 4A and 4B read their plate voltage from their own curve, so the
    # plate current can be the one that holds the cathode still: the product
    # the stage itself forms, to the last bit.
    return st['Vk'] * CATHODE_CONDUCTANCE


PREAMP = [
    Curve('valve_stage1_p', 'Stage 1 plate current', -157, 748, 10.0,
          -15.699999999999962, 59.10000000000057, (5.963112e-19, 0.0),
          (0.00196309995238866, -7.9096133294e-06),
          parse_telling('-10: 6.62442e-12; -5: 9.28728e-06; -2: 0.000636632; 0: 0.00145698; 2: 0.00184684; 10: 0.00184816; 50: 0.00156673'),
          'current',
          first_row=(5.963112e-19, -9.254908e-20, 0.0, 9.254908e-20),
          last_row=(0.001496432765954, -7.908732e-07, -1.322172e-10, 4.407241e-11),
          rest=[(-STAGE1['Vk'], load_line_rest_current(STAGE1))]),
    Curve('valve_stage2_p', 'Stage 2 plate current', -172, 763, 10.0,
          -17.199999999999974, 59.10000000000057, (1.246832e-18, 0.0),
          (0.00366299591112196, -1.33360927204e-05),
          parse_telling('-10: 1.17209e-10; -5: 3.50376e-05; -2: 0.00110272; 0: 0.00234674; 2: 0.0033668; 10: 0.00346912; 50: 0.00299468'),
          'current',
          rest=[(-STAGE2['Vk'], load_line_rest_current(STAGE2))]),
    Curve('valve_stage3_c', 'Stage 3 plate voltage', -173, 3673, 10.0,
          -17.299999999999976, 350.0000000000111, (347.0733786689694, 0.0),
          (144.3714185280659, 0.00806051485937859),
          parse_telling('-5: 346.115; -2: 341.931; 0: 338.675; 2: 335.301; 10: 321.345; 50: 249.295; 100: 184.811; 200: 160.448; 300: 147.926'),
          'voltage',
          first_row=(347.0733786689727, 1.528735e-14, 0.0, -1.528735e-14),
          last_row=(147.1917926773539, 0.00080310591653188, 4.41835409528e-06, -1.47278469843e-06),
          rest=[(0.0, STAGE3_X1)]),
    Curve('valve_stage4a_p', 'Stage 4A plate current', -158, 203, 10.0,
          -15.79999999999996, 4.500000000000001, (4.5226e-17, 2.807634e-18),
          (0.00167143936802209, -2.555594e-08),
          parse_telling('-10: 1.03483e-11; -5: 1.17211e-05; -2: 0.000740821; 0: 0.00138868; 2: 0.00165955'),
          'current',
          rest=[(-STAGE4A['Vk'], cathode_rest_current(STAGE4A))]),
    Curve('valve_stage4a_v', 'Stage 4A plate voltage', -158, 203, 10.0,
          -15.79999999999996, 4.500000000000001, (312.64472362234415, 0.0),
          (27.203243630989487, 0.0),
          parse_telling('-5: 311.484; -2: 215.582; -1: 146.996; 0: 75.6906; 1: 27.5507; 2: 27.2032'),
          'voltage', floor=True,
          rest=[(-STAGE4A['Vk'], STAGE4A['x1'])]),
    Curve('valve_stage4b_p', 'Stage 4B plate current', -167, 200, 10.0,
          -16.699999999999967, 3.3000000000000025, (9.022763e-17, 5.296804e-18),
          (0.00348197025177875, 3.173955033594e-05),
          parse_telling('-10: 7.27577e-11; -5: 2.94742e-05; -2: 0.00127092; 0: 0.00248125; 2: 0.00348739'),
          'current',
          rest=[(-STAGE4B['Vk'], cathode_rest_current(STAGE4B))]),
    Curve('valve_stage4b_v', 'Stage 4B plate voltage', -167, 200, 10.0,
          -16.699999999999967, 3.3000000000000025, (335.53572025846256, 0.0),
          (37.4374826273343, 0.0),
          parse_telling('-5: 333.798; -2: 250.26; -1: 192.656; 0: 131.981; 1: 72.2431; 2: 37.4384'),
          'voltage', floor=True,
          rest=[(-STAGE4B['Vk'], STAGE4B['x1'])]),
    Curve('valve_stage5_c', 'Stage 5 plate voltage', -114, 137, 10.0,
          -11.399999999999975, 2.3000000000000016, (291.5091667456055, -5.857714e-09),
          (125.65778617163676, 0.0),
          parse_telling('-5: 291.151; -2: 258.576; -1: 237.186; 0: 201.052; 1: 161.005; 2: 125.658'),
          'voltage', floor=True,
          first_row=(291.50916681238584, -5.453229e-10, 0.0, -4.044849e-11),
          last_row=(125.65778617163653, 0.02467012735658614, -0.03700519103488827, 0.01233506367829609),
          rest=[(0.0, STAGE5_X1)]),
]

UP = 10.000000000001
DOWN = 9.999999999998
CUTOFF_SLOPE = -5.684342e-13

# type, X0, then per curve: lo, n, scale, U, Lc, u0, u1, telling
POWER_TABLE = [
    ('EL34', 19.255715535210925,
     (-207, 4560, UP, 248.99999999998263, 449.99999999988006, 6.066064988339466, 0.00909701577477547,
      '-100: 449.998; -50: 430.15; -45: 405.362; -30: 185.004; -20: 42.722; -10: 19.1614; 0: 12.226; 10: 10.8136; 50: 7.9761; 100: 6.14961; 200: 4.31911'),
     (-226, 4390, UP, 212.9999999999836, 449.99999999988006, 6.800967157861737, 0.01223565372835259,
      '-100: 449.992; -50: 418.285; -45: 386.107; -30: 165.121; -20: 42.6861; -10: 20.2444; 0: 13.2494; 10: 11.7101; 50: 8.45726; 100: 6.3845; 200: 4.36089')),
    ('6L6', 15.31371726406286,
     (-255, 5040, UP, 248.9999999999799, 449.99999999988006, 6.051678648105169, 0.00868072465483532,
      '-100: 449.946; -50: 388.988; -45: 351.774; -30: 173.61; -20: 51.666; -10: 19.3328; 0: 11.8825; 10: 10.4928; 50: 7.79475; 100: 6.09332; 200: 4.38195'),
     (-278, 4910, DOWN, 212.99999999998687, 449.9999999998977, 6.881459454157657, 0.01199327902454318,
      '-100: 449.849; -50: 373.962; -45: 336.461; -30: 173.647; -20: 61.6667; -10: 22.8144; 0: 13.6987; 10: 11.9602; 50: 8.53167; 100: 6.46774; 200: 4.4896')),
    ('KT88', 19.86714931366072,
     (-365, 6140, DOWN, 249.0000000000046, 449.99999999960664, 4.068012355957311, 0.00541587545341424,
      '-100: 447.88; -50: 253.203; -45: 181.206; -30: 28.4066; -20: 14.3796; -10: 9.45717; 0: 6.95924; 10: 6.35051; 50: 5.01078; 100: 4.05683; 200: 3.02514'),
     (-399, 6120, DOWN, 213.00000000001438, 449.9999999998977, 4.545228960079416, 0.00736708815247719,
      '-100: 445.946; -50: 228.005; -45: 161.339; -30: 28.4184; -20: 15.017; -10: 10.1101; 0: 7.56871; 10: 6.90218; 50: 5.34741; 100: 4.2431; 200: 3.07577')),
    ('KT77', 9.010062313482138,
     (-196, 4450, UP, 248.99999999998326, 449.99999999988006, 5.231160546984781, 0.00806416840024628,
      '-100: 450; -50: 443.197; -45: 433.348; -30: 300.21; -20: 100.323; -10: 23.8087; 0: 12.5982; 10: 10.7588; 50: 7.40876; 100: 5.46842; 200: 3.69158'),
     (-214, 4270, UP, 212.99999999998428, 449.99999999988006, 5.895772024705701, 0.0110615235589024,
      '-100: 449.998; -50: 438.322; -45: 424.338; -30: 281.215; -20: 98.9901; -10: 25.7079; 0: 13.8377; 10: 11.7665; 50: 7.85667; 100: 5.64725; 200: 3.69066')),
    ('EL84', 0.07186118057336444,
     (-119, 3680, UP, 248.99999999998764, 449.9999999999528, 5.98572199024295, 0.01012812667724963,
      '-100: 450; -50: 449.993; -45: 449.963; -30: 445.657; -20: 383.057; -10: 142.022; 0: 22.7954; 10: 16.8894; 50: 9.57062; 100: 6.47578; 200: 4.05775'),
     (-130, 3430, UP, 212.99999999998906, 449.99999999988006, 6.637920412210101, 0.01333137073460909,
      '-100: 450; -50: 449.975; -45: 449.891; -30: 442.086; -20: 364.998; -10: 136.827; 0: 24.6853; 10: 18.0489; 50: 9.80989; 100: 6.48934; 200: 3.98085')),
    ('6V6', 8.97574585776482,
     (-325, 5740, DOWN, 248.9999999999955, 449.99999999960664, 21.46431913233877, 0.03516791099342087,
      '-100: 449.865; -50: 426.187; -45: 412.239; -30: 326.763; -20: 231.222; -10: 125.822; 0: 61.1536; 10: 49.8749; 50: 31.5443; 100: 22.4464; 200: 14.7317'),
     (-356, 5690, DOWN, 213.0000000000046, 449.9999999998977, 24.394882855086983, 0.04772481176767145,
      '-100: 449.701; -50: 418.869; -45: 403.263; -30: 318.888; -20: 232.431; -10: 138.028; 0: 71.8323; 10: 57.911; 50: 34.4003; 100: 23.5058; 200: 14.8804')),
]

REST_GRID = -45.0


def resting_pair(x0, ta, tb):
    """Plate voltages of A and B at rest whose difference, formed in double
    precision as the stage forms it, is X0 to the last bit, each within its
    printed value's last digit. X0 is a multiple of 2^-44 and both plate
    voltages lie in one binade above 2^7, so B + X0 is exact."""
    ya = float(dict(ta)[REST_GRID])
    yb = float(dict(tb)[REST_GRID])
    # Split the printed values' disagreement with X0 evenly.
    rb = yb - (x0 - (ya - yb)) / 2
    ra = rb + x0
    assert ra - rb == x0 and ra - x0 == rb
    for y, text in ((ra, dict(ta)[REST_GRID]), (rb, dict(tb)[REST_GRID])):
        assert abs(y - float(text)) <= half_unit(text), (y, text)
    return ra, rb


def power_curves():
    out = []
    for tname, x0, a, b in POWER_TABLE:
        ta = parse_telling(a[7])
        tb = parse_telling(b[7])
        ra, rb = resting_pair(x0, ta, tb)
        for half, (spec, t, r) in enumerate(((a, ta, ra), (b, tb, rb))):
            lo, n, k, U, Lc, u0, u1, _ = spec
            out.append(Curve('valve_%s_%s' % (tname.lower(), 'ab'[half]),
                             '%s %s plate voltage' % (tname, 'AB'[half]),
                             lo * 10, n, k, float(lo), U, (Lc, CUTOFF_SLOPE), (u0, -u1),
                             t, 'voltage', rest=[(REST_GRID, r)]))
            out[-1].valve = tname
            out[-1].x0 = x0
    return out


POWER = power_curves()
ALL = PREAMP + POWER
