"""Filter sections, the fit that turns a magnitude curve into a short impulse
response, and the measurements the generator checks its results with."""

import numpy as np
from scipy.linalg import cho_factor, cho_solve, toeplitz
from scipy.signal import resample_poly

NFFT = 1 << 17       # design grid: 0.37 Hz at 48 kHz, fine enough for 4097 taps
STOP_HZ = 20000.0    # nothing may pass above this ...
STOP_DB = -60.0      # ... within this distance of the pass band's highest level


# ---------------------------------------------------------------------------
# Analog sections, evaluated as magnitudes at frequencies f (Hz)
# ---------------------------------------------------------------------------

def _s(f, f0):
    return 1j * np.asarray(f, dtype=float) / f0


def peak(f, f0, gain_db, q):
    """Second-order peaking section: gain_db at f0, bandwidth f0 / q."""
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
    s = _s(f, f0)
    return np.abs(s * s / (s * s + s / q + 1))


def high_pass1(f, f0):
    s = _s(f, f0)
    return np.abs(s / (s + 1))


def low_pass(f, f0, order):
    """Butterworth fall of the given order above f0."""
    return 1.0 / np.sqrt(1.0 + (np.asarray(f, dtype=float) / f0) ** (2 * order))


def band_limit(f, edge, stop=19800.0, depth_db=80.0):
    """Flat to `edge`, then a raised-cosine fall (in dB) to -depth_db at `stop`
    and beyond: keeps the band above 20 kHz empty at any design."""
    f = np.asarray(f, dtype=float)
    x = np.clip((f - edge) / (stop - edge), 0.0, 1.0)
    return 10.0 ** (-depth_db * (1.0 - np.cos(np.pi * x)) / 2.0 / 20.0)


def echoes(f, taps):
    """|1 + sum g e^(-j w t) lp(f)|: a direct sound and delayed, darker copies
    (delay ms, gain, low-pass corner Hz or None) - reflections, rear waves."""
    f = np.asarray(f, dtype=float)
    h = np.ones(f.shape, dtype=complex)
    for ms, gain, corner in taps:
        lp = low_pass(f, corner, 2) if corner else 1.0
        h = h + gain * lp * np.exp(-2j * np.pi * f * ms / 1000.0)
    return np.abs(h)


def bass_allpass_phase(f, rate, a, sections=1):
    """Phase of `sections` first-order all-passes (a + z^-1) / (1 + a z^-1)
    with -1 < a < 0: they delay the lows by up to (1 - a) / (1 + a) samples
    each (below about (1 + a) rate / 2 pi) and leave the treble alone.  Their
    impulse response starts with its largest value a and then decays as a^n,
    so a response passed through them still starts at once but spreads its
    lows over time: its magnitude sum grows while its magnitude stays."""
    z1 = np.exp(-2j * np.pi * np.asarray(f, dtype=float) / rate)
    return sections * np.unwrap(np.angle((a + z1) / (1.0 + a * z1)))


def advance_phase(f, rate, samples):
    """Phase of a time advance: pulls a slowly rising response's main lobe
    forward (the fit then keeps what a causal response can)."""
    return 2.0 * np.pi * np.asarray(f, dtype=float) * samples / rate


# ---------------------------------------------------------------------------
# Magnitude curve -> impulse response
# ---------------------------------------------------------------------------

def design_grid(rate):
    return np.arange(NFFT // 2 + 1) * rate / NFFT


def minimum_phase(mag):
    """Minimum-phase spectrum with the magnitude `mag` (on design_grid)."""
    logmag = np.log(np.maximum(mag, 1e-7 * mag.max()))
    cep = np.fft.irfft(logmag, NFFT)
    fold = np.zeros(NFFT)
    fold[0] = 1.0
    fold[1:NFFT // 2] = 2.0
    fold[NFFT // 2] = 1.0
    return np.exp(np.fft.rfft(cep * fold))


def fade_window(length, fraction):
    """1, then a cos^2 fall over the last `fraction` of the length that would
    reach 0 one sample past the end."""
    w = np.ones(length)
    m = max(4, int(round(fraction * length)))
    k = np.arange(1, m + 1)
    w[length - m:] = np.cos(0.5 * np.pi * k / (m + 1)) ** 2
    return w


def fit_grid(length, rate):
    """Frequencies for the fit: logarithmic from 20 Hz until their spacing
    reaches a third of the response's resolution, then even steps up to
    20 kHz; with weights for equal weight per octave."""
    step = rate / (3.0 * length)
    ratio = 1000.0 ** (1.0 / 1600.0)
    f_switch = max(20.0, step / (ratio - 1.0))
    logs = np.geomspace(20.0, min(f_switch, STOP_HZ), max(2, int(np.log(min(f_switch, STOP_HZ) / 20.0)
                                                             / np.log(ratio)) + 1))
    evens = np.arange(logs[-1] + step, STOP_HZ, step)
    f = np.concatenate([logs, evens, [STOP_HZ]]) if len(evens) else logs
    edges = np.concatenate([[f[0]], 0.5 * (f[1:] + f[:-1]), [f[-1]]])
    weight = np.diff(edges) / f
    return f, weight / weight.sum()


def fit_response(magnitude, length, rate, phase=None, fade=0.3, ridge=2.5e-4, bass=2.0, floor_db=-45.0,
                 passes=10):
    """Impulse response of `length` samples whose magnitude follows
    magnitude(f) from 20 Hz to 20 kHz, with nothing above 20 kHz.

    Weighted least squares on the relative error, equal weight per octave,
    down to floor_db below the curve's highest level (deep roll-offs count,
    but not without bound); the top, from 20 kHz (or from 17 kHz up where the
    curve has fallen 60 dB) to half the rate, is held down about 80 dB
    harder.  Below `bass` times the response's resolution
    (rate / length) the weight falls off: a response this short cannot follow
    the bass finely, and trying costs large, late samples.

    The samples are a fade window times free values x; a small ridge on x
    lets the response die away to its end instead of stopping.  The phase
    starts as the curve's minimum phase (plus `phase(f)` when given); the fit
    then keeps only the magnitude and lets each pass take the phase the
    previous one found."""
    fin, q = fit_grid(length, rate)
    target = magnitude(fin)
    ref = target.max()
    w_in = np.sqrt(q) / np.maximum(target, ref * 10.0 ** (floor_db / 20.0))
    fr = bass * rate / length
    w_in = w_in * (fin / fr) / np.sqrt(1.0 + (fin / fr) ** 2)

    # Held down: from 20 kHz, or from where the curve itself has fallen 60 dB
    # (a response that keeps nothing near the band edge keeps nothing above it
    # after a rate conversion either).
    fg = design_grid(rate)
    curve = magnitude(fg)
    below = fg[(fg >= 17000.0) & (curve < curve.max() * 10.0 ** (STOP_DB / 20.0))]
    stop_from = min(STOP_HZ, below[0]) if len(below) else STOP_HZ
    step = min(rate / (8.0 * length), 10.0)
    fst = np.arange(stop_from, rate / 2.0 + 1e-9, step)
    w_st = np.full(len(fst), np.sqrt(step / STOP_HZ) * 10.0 ** (80.0 / 20.0) / ref)

    ph = np.interp(fin, fg, np.unwrap(np.angle(minimum_phase(curve))))
    if phase is not None:
        ph = ph + phase(fin)

    # The normal matrix of a weighted DTFT is Toeplitz (it depends on m - n
    # only) times the window's outer product: built from one row.
    win = fade_window(length, fade)
    n = np.arange(length)
    e_in = np.exp(-2j * np.pi * np.outer(fin / rate, n))
    row = (w_in ** 2) @ e_in.real
    ridge = ridge * row[0]
    row += (w_st ** 2) @ np.cos(2.0 * np.pi * np.outer(fst / rate, n))
    normal = toeplitz(row) * np.outer(win, win)
    normal += np.eye(length) * ridge
    factor = cho_factor(normal)
    x = None
    for _ in range(passes):
        b = (w_in ** 2) * target * np.exp(-1j * ph)
        x = cho_solve(factor, win * (b @ e_in).real)
        ph = np.angle(e_in @ (x * win))
    return x * win


def truncate_response(magnitude, length, rate, fade=0.3, fit_band=(30.0, 3000.0), passes=6):
    """For responses long enough to hold their lowest detail: the minimum-phase
    response cut to length with a fade, the design pre-compensated a few times
    (1/6-octave smoothed, at most 6 dB per pass) inside fit_band for what the
    cut smooths away."""
    f = design_grid(rate)
    target = magnitude(f)
    win = fade_window(length, fade)

    def build(design):
        return np.fft.irfft(minimum_phase(design), NFFT)[:length] * win

    lo, hi = fit_band
    x = np.log2(np.maximum(f, 1.0))
    weight = np.clip(np.minimum(x - np.log2(lo / 2), np.log2(2 * hi) - x), 0.0, 1.0)
    design = target.copy()
    h = build(design)
    for _ in range(passes):
        realised = np.abs(np.fft.rfft(h, NFFT))
        ratio = np.log(np.maximum(target, 1e-12) / np.maximum(realised, 1e-12))
        ratio = np.clip(smooth_octaves(ratio, f, 1.0 / 6.0), -np.log(2.0), np.log(2.0))
        design = design * np.exp(weight * ratio)
        h = build(design)
    return h


def smooth_octaves(values, f, octaves):
    """Mean over f * 2^(+-octaves/2) on an evenly spaced grid f."""
    c = np.concatenate([[0.0], np.cumsum(values)])
    df = f[1] - f[0]
    lo = np.clip(np.floor(f * 2.0 ** (-octaves / 2) / df).astype(int), 0, len(f) - 1)
    hi = np.clip(np.ceil(f * 2.0 ** (octaves / 2) / df).astype(int), 0, len(f) - 1)
    return (c[hi + 1] - c[lo]) / (hi + 1 - lo)


# ---------------------------------------------------------------------------
# Measurements: the responses as the stages load them
# ---------------------------------------------------------------------------

def as_loaded(h, recorded_rate, rate):
    """The response as a stage running at `rate` loads it: copied when the
    rates agree, else converted to trunc(length * ratio) + 1 samples (both in
    single precision) aligned with the start; then scaled to a magnitude sum
    of 4.  The conversion here is a long Kaiser-windowed polyphase filter, a
    close stand-in for the stage's own converter."""
    h = np.asarray(h, dtype=np.float64)
    if recorded_rate != rate:
        ratio = np.float32(np.float32(rate) / np.float32(recorded_rate))
        n = int(np.float32(np.float32(len(h)) * ratio)) + 1
        g = np.gcd(int(rate), int(recorded_rate))
        up, down = int(rate) // g, int(recorded_rate) // g
        h = resample_poly(np.concatenate([h, np.zeros(64)]), up, down,
                          window=("kaiser", 14.0), padtype="constant")[:n]
    return h * (4.0 / np.sum(np.abs(h)))


def response(h, rate, f):
    n = np.arange(len(h))
    return np.exp(-2j * np.pi * np.outer(np.asarray(f, dtype=float) / rate, n)) @ h


def level_db(h, rate, f):
    return 20.0 * np.log10(np.maximum(np.abs(response(h, rate, f)), 1e-15))


PINK_F = 20.0 * 2.0 ** (np.arange(0, 480) / 48.0)
PINK_F = PINK_F[PINK_F <= 20000.0]


def pink_loudness_db(h, rate):
    """Gain for pink noise: mean power of the magnitude response over
    20 Hz-20 kHz with equal weight per octave, 48 points per octave."""
    return 10.0 * np.log10(np.mean(np.abs(response(h, rate, PINK_F)) ** 2))


def band_power_db(h, rate, lo, hi, points=24):
    """Mean power over `points` log-spaced frequencies (mid-points) from lo to hi Hz."""
    f = lo * (hi / lo) ** ((np.arange(points) + 0.5) / points)
    return 10.0 * np.log10(np.mean(np.abs(response(h, rate, f)) ** 2))


THIRD_OCTAVES = 100.0 * 2.0 ** (np.arange(0, 20) / 3.0)     # 100 Hz .. 8 kHz


def third_octave_shape_db(h, rate):
    """Power of each 1/3-octave band from 100 Hz to 8 kHz (16 points a band)
    against the pink loudness: the response's shape, whatever its level."""
    return np.array([band_power_db(h, rate, fc * 2.0 ** (-1.0 / 6.0), fc * 2.0 ** (1.0 / 6.0), 16)
                     for fc in THIRD_OCTAVES]) - pink_loudness_db(h, rate)


def spectrum_db(h, rate, nfft=1 << 16):
    spec = np.fft.rfft(h, nfft)
    return np.arange(nfft // 2 + 1) * rate / nfft, 20.0 * np.log10(np.maximum(np.abs(spec), 1e-15))


def above_band_db(h, rate):
    """Highest level above 20 kHz against the highest level from 20 Hz to 20 kHz."""
    f, d = spectrum_db(h, rate)
    return d[f >= STOP_HZ].max() - d[(f >= 20.0) & (f <= STOP_HZ)].max()


def end_db(h):
    """Largest magnitude of the last 5 % (at least 4 samples) against the
    largest of all."""
    m = max(4, int(np.ceil(0.05 * len(h))))
    return 20.0 * np.log10(np.abs(h[-m:]).max() / np.abs(h).max())


def peak_index(h):
    return int(np.argmax(np.abs(h)))
