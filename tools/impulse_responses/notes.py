"""docs/impulse-responses/README.md: what every built-in response is and the
figures the generator measured on it."""

import numpy as np

import models as M

RATES = (44100, 48000)


def _spread(ms):
    out = []
    for r in RATES:
        lv = np.array([m["loudness"][r] for m in ms])
        out.append("%.2f dB at %d Hz (%+.2f .. %+.2f around the mean)"
                   % (lv.max() - lv.min(), r, lv.min() - lv.mean(), lv.max() - lv.mean()))
    return "; ".join(out)


def _relative(ms):
    means = {r: np.mean([m["loudness"][r] for m in ms]) for r in RATES}
    return [" / ".join("%+.2f" % (m["loudness"][r] - means[r]) for r in RATES) for m in ms]


def _allpass_delay_ms(hz):
    """Largest group delay the bass all-passes of the EQ and impedance curves
    add at hz (48 kHz), in ms."""
    worst = 0.0
    for it in M.IMPEDANCE_CURVES + M.EQ_CURVES:
        sections, a = it.knob
        if sections:
            w = 2.0 * np.pi * hz / it.rate
            worst = max(worst, sections * (1.0 - a * a) / (1.0 + 2.0 * a * np.cos(w) + a * a) / it.rate)
    return 1000.0 * worst


def write(path, stored, measured, diff, tuning):
    cab, imp, eq = measured["cabinet"], measured["impedance_curve"], measured["eq_curve"]
    pairs = [(diff[i, j], i, j) for i in range(len(cab)) for j in range(i + 1, len(cab))
             if (i, j) not in M.NEAR_TWINS]
    smallest = min(pairs)
    worst_above = max(max(m["above"], m["above_stored"]) for ms in measured.values() for m in ms)
    worst_end = max(m["end"] for ms in measured.values() for m in ms)
    lines = [
        "# Built-in impulse responses",
        "",
        "Written by `tools/impulse_responses/generate.py` (see its README); do not edit by hand.",
        "The data are `amp/data/ir_cabinet.bin`, `ir_impedance_curve.bin` and `ir_eq_curve.bin`;",
        "`amp/BuiltInImpulseResponses.cpp` says which model and side plays which stored response.",
        "",
        "Every figure below is taken on the responses as the stages load them: converted to the",
        "stage's rate when it differs from the recording rate (trunc(length x ratio) + 1 samples)",
        "and scaled to a magnitude sum of 4.",
        "",
        "- Loudness: gain for pink noise, the mean power of the magnitude response over 20 Hz-20 kHz",
        "  with equal weight per octave (48 points per octave), against the mean of the set.",
        "- Above 20 kHz: the highest level from 20 kHz to half the rate against the highest level",
        "  from 20 Hz to 20 kHz (stored, and as loaded at 44.1 and 48 kHz).",
        "- End: the largest magnitude of the last 5 % of the samples against the largest of all.",
        "- Cabinet differences: the largest difference of 1/3-octave band levels (100 Hz-8 kHz)",
        "  between two responses, each taken at its own loudness.",
        "",
        "## Figures",
        "",
        "| | cabinets | impedance curves | EQ curves |",
        "|---|---|---|---|",
        "| loudness spread | %s | %s | %s |" % (_spread(cab), _spread(imp), _spread(eq)),
        "| worst above 20 kHz | %.1f dB | %.1f dB | %.1f dB |" % tuple(
            max(max(m["above"], m["above_stored"]) for m in ms) for ms in (cab, imp, eq)),
        "| worst end | %.1f dB | %.1f dB | %.1f dB |" % tuple(max(m["end"] for m in ms) for ms in (cab, imp, eq)),
        "| largest sample at | %s | %s | %s |" % tuple(
            "index %d-%d" % (min(m["peak"] for m in ms), max(m["peak"] for m in ms)) for ms in (cab, imp, eq)),
        "",
        "Worst above 20 kHz over all sets %.1f dB, worst end %.1f dB.  Two distinct cabinet" % (
            worst_above, worst_end),
        "responses differ by at least %.2f dB in some band (responses %d and %d); the two sides of" % smallest,
        "model 8 (one microphone moved by a centimetre) by %.2f dB." % min(diff[i, j] for i, j in M.NEAR_TWINS),
        "",
        "Pictures: `cabinet.png` (all cabinets by kind), `cabinet_presence.png` (the cone break-up",
        "of the close-miked ones, 1-8 kHz), `cabinet_differences.png` (the pairwise band",
        "differences), `impedance_curve.png`, `eq_curve.png`, `loudness.png` (every response",
        "against its set's mean at both rates) and `fades.png` (how every response dies away).",
        "",
        "## Loudness",
        "",
        "The stages scale each response to a magnitude sum of 4, so its level in use follows from",
        "its shape: a smooth, dark response keeps most of its magnitude sum in one lobe and",
        "comes out loud, a bright or finely structured one spreads it and comes out quiet.",
        "The generator brings each set to one loudness:",
        "",
        "- cabinets by the depth of their cone break-up modes (and for the distant microphones the",
        "  strength of the room's reflections) within physical bounds;",
        "- EQ and impedance curves by one or two first-order bass all-passes: their magnitude",
        "  stays as designed and the response still starts at once; the lows arrive a little",
        "  later than the treble (at most %.2f ms at 100 Hz and %.2f ms at 300 Hz here), less" % (
            _allpass_delay_ms(100.0), _allpass_delay_ms(300.0)),
        "  than a cabinet's own bass resonance delays them.",
        "",
        "Natural loudness (before the tuning) against the aim of each set, in dB:",
        "",
    ]
    for key, items in (("cabinet", M.CABINET_RESPONSES), ("impedance_curve", M.IMPEDANCE_CURVES),
                       ("eq_curve", M.EQ_CURVES)):
        natural, aim = tuning[key]
        natural = np.asarray(natural)
        lines.append("- %s: %+.2f .. %+.2f (spread %.2f dB)" % (
            key.replace("_", " ").replace("eq", "EQ"), natural.min() - aim, natural.max() - aim,
            natural.max() - natural.min()))

    lines += ["", "## Cabinets", "",
              "| model | side | stored | length | rate | loudness 44.1 / 48 kHz | above 20 kHz | end | "
              "cabinet and microphone |",
              "|---|---|---|---|---|---|---|---|---|"]
    rel = _relative(cab)
    for m, (l, r) in enumerate(M.CABINET_MODELS):
        for side, k in (("L", l), ("R", r)):
            c, ms = M.CABINET_RESPONSES[k], cab[k]
            lines.append("| %d | %s | %d | %d | %d | %s dB | %.1f dB | %.1f dB | %s |" % (
                m, side, k, c.length, c.rate, rel[k], max(ms["above"], ms["above_stored"]), ms["end"], c.name))
    lines += ["", "Stored cabinet responses and what they are made of (speaker, cabinet and microphone",
              "descriptions in `tools/impulse_responses/models.py`):", ""]
    for k, c in enumerate(M.CABINET_RESPONSES):
        lines.append("- %d, %s: %s" % (k, c.name, c.describe()))

    for key, title, items in (("impedance_curve", "Impedance curves", M.IMPEDANCE_CURVES),
                              ("eq_curve", "EQ curves", M.EQ_CURVES)):
        ms = measured[key]
        rel = _relative(ms)
        lines += ["", "## " + title, "",
                  "| model | length | rate | loudness 44.1 / 48 kHz | above 20 kHz | end | name | design |",
                  "|---|---|---|---|---|---|---|---|"]
        for k, (it, m) in enumerate(zip(items, ms)):
            lines.append("| %d | %d | %d | %s dB | %.1f dB | %.1f dB | %s | %s |" % (
                k, it.length, it.rate, rel[k], max(m["above"], m["above_stored"]), m["end"], it.name,
                it.describe()))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
