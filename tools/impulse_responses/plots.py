"""Pictures of the built-in responses, all as the stages load them (scaled to
a magnitude sum of 4) at their own recording rate."""

import os

import numpy as np

import design as D
import models as M

F = np.geomspace(20.0, 24000.0, 700)


def _plt():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _finish(fig, path):
    fig.tight_layout()
    fig.savefig(path, dpi=60)
    _plt().close(fig)


def _loaded(h, rate):
    return D.as_loaded(np.asarray(h, dtype=np.float64), rate, rate)


def _response_panel(ax, entries, ylim, title=None):
    """entries: (label, h, rate); level relative to the response's pink loudness."""
    for label, h, rate in entries:
        hn = _loaded(h, rate)
        f = F[F <= rate / 2.0]
        ax.semilogx(f, D.level_db(hn, rate, f) - D.pink_loudness_db(hn, rate), lw=1.0, label=label)
    ax.axvline(D.STOP_HZ, color="k", lw=0.6, ls=":")
    ax.set_xlim(20, 24000)
    ax.set_ylim(*ylim)
    ax.grid(True, which="both", alpha=0.3)
    ax.set_ylabel("dB re pink loudness")
    ax.legend(fontsize=6.5, loc="lower left", ncol=1)
    if title:
        ax.set_title(title, fontsize=9)


def cabinet_entries(stored):
    cab = stored["cabinet"]
    out = []
    for k, c in enumerate(M.CABINET_RESPONSES):
        users = ["%d%s" % (m, "" if l == r else ("L" if l == k else "R"))
                 for m, (l, r) in enumerate(M.CABINET_MODELS) if k in (l, r)]
        out.append(("%s: %s" % ("/".join(users), c.name), cab[k], c.rate))
    return out


def draw_cabinets(path, stored):
    plt = _plt()
    entries = cabinet_entries(stored)
    # grouped by kind: open backs, closed 4x12s, other closed, distant microphones
    groups = [
        ("Open backs", [k for k, c in enumerate(M.CABINET_RESPONSES)
                        if "open" in c.cabinet and c.close()]),
        ("Closed 4x12s, close microphones", [k for k, c in enumerate(M.CABINET_RESPONSES)
                                              if c.cabinet == "4x12 closed" and c.close()]),
        ("Closed 1x12 and 2x12s, close microphones", [k for k, c in enumerate(M.CABINET_RESPONSES)
                                                      if c.cabinet in ("1x12 closed", "2x12 closed")
                                                      and c.close()]),
        ("Microphones at a distance", [k for k, c in enumerate(M.CABINET_RESPONSES) if not c.close()]),
    ]
    fig, axes = plt.subplots(len(groups), 1, figsize=(10, 3.6 * len(groups)))
    for ax, (title, ks) in zip(axes, groups):
        _response_panel(ax, [entries[k] for k in ks], (-45, 15),
                        "Cabinet responses (model numbers from 0; L/R: the side): " + title)
    axes[-1].set_xlabel("Hz")
    _finish(fig, path)


def draw_presence(path, stored):
    """Close-up of the presence range of the close-miked cabinets."""
    plt = _plt()
    entries = cabinet_entries(stored)
    close = [k for k, c in enumerate(M.CABINET_RESPONSES) if c.close()]
    halves = [close[:len(close) // 2], close[len(close) // 2:]]
    fig, axes = plt.subplots(2, 1, figsize=(10, 7.5))
    f = np.geomspace(1000.0, 8000.0, 400)
    for ax, ks in zip(axes, halves):
        for k in ks:
            label, h, rate = entries[k]
            hn = _loaded(h, rate)
            ax.semilogx(f, D.level_db(hn, rate, f) - D.pink_loudness_db(hn, rate), lw=1.0, label=label)
        ax.axvspan(2000, 6000, color="0.9", zorder=0)
        ax.set_xlim(1000, 8000)
        ax.set_ylim(-25, 15)
        ax.grid(True, which="both", alpha=0.3)
        ax.set_ylabel("dB re pink loudness")
        ax.legend(fontsize=6.5, loc="lower left")
    axes[0].set_title("Close-miked cabinets, 1-8 kHz: cone break-up peaks and notches (shaded 2-6 kHz)",
                      fontsize=9)
    axes[-1].set_xlabel("Hz")
    _finish(fig, path)


def draw_curves(path, title, items, hs, ylim, split=None):
    plt = _plt()
    entries = [("%d: %s" % (k, it.name), h, it.rate) for k, (it, h) in enumerate(zip(items, hs))]
    groups = split or [list(range(len(entries)))]
    fig, axes = plt.subplots(len(groups), 1, figsize=(10, 3.6 * len(groups)), squeeze=False)
    for ax, ks in zip(axes[:, 0], groups):
        _response_panel(ax, [entries[k] for k in ks], ylim, title)
    axes[-1, 0].set_xlabel("Hz")
    _finish(fig, path)


def draw_loudness(path, measured):
    """Pink-noise loudness of every response at 44.1 and 48 kHz, against the
    set's mean, with the +-1.5 dB band."""
    plt = _plt()
    names = [("cabinet", "Cabinet responses (stored order)"), ("impedance_curve", "Impedance curves"),
             ("eq_curve", "EQ curves")]
    fig, axes = plt.subplots(3, 1, figsize=(10, 8))
    for ax, (key, title) in zip(axes, names):
        ms = measured[key]
        x = np.arange(len(ms))
        for off, rate, colour in ((-0.2, 44100, "C0"), (0.2, 48000, "C1")):
            lv = np.array([m["loudness"][rate] for m in ms])
            ax.bar(x + off, lv - lv.mean(), width=0.4, color=colour, label="%d Hz" % rate)
        ax.axhspan(-1.5, 1.5, color="0.92", zorder=0)
        ax.axhline(0, color="k", lw=0.6)
        ax.set_ylim(-2.0, 2.0)
        ax.set_xticks(x)
        ax.set_ylabel("dB re mean")
        ax.set_title("Pink-noise loudness after the magnitude-sum normalisation: " + title, fontsize=9)
        ax.legend(fontsize=7, loc="upper right")
    _finish(fig, path)


def draw_ends(path, stored):
    """Envelope of every response over its length: all fade to their end."""
    plt = _plt()
    fig, axes = plt.subplots(1, 3, figsize=(12, 3.6), sharey=True)
    for ax, (key, items, title) in zip(axes, (("cabinet", M.CABINET_RESPONSES, "Cabinets"),
                                              ("impedance_curve", M.IMPEDANCE_CURVES, "Impedance curves"),
                                              ("eq_curve", M.EQ_CURVES, "EQ curves"))):
        for it, h in zip(items, stored[key]):
            h = np.abs(np.asarray(h, dtype=np.float64))
            env = np.maximum.accumulate(h[::-1])[::-1]      # largest magnitude from here on
            x = (np.arange(len(h)) + 1.0) / len(h)
            ax.plot(x, 20.0 * np.log10(np.maximum(env / h.max(), 1e-9)), lw=0.8)
        ax.axvspan(0.95, 1.0, color="0.9", zorder=0)
        ax.axhline(-50.0, color="k", lw=0.6, ls=":")
        ax.set_xlim(0, 1)
        ax.set_ylim(-120, 3)
        ax.grid(True, alpha=0.3)
        ax.set_xlabel("time / length")
        ax.set_title(title + ": largest magnitude from here to the end", fontsize=9)
    axes[0].set_ylabel("dB re largest sample")
    _finish(fig, path)


def draw_differences(path, diff):
    plt = _plt()
    n = diff.shape[0]
    fig, ax = plt.subplots(figsize=(7.5, 6.5))
    shown = np.where(np.eye(n) > 0, np.nan, diff)
    im = ax.imshow(shown, cmap="viridis", vmin=0, vmax=15)
    for i, j in M.NEAR_TWINS:
        for a, b in ((i, j), (j, i)):
            ax.add_patch(plt.Rectangle((b - 0.5, a - 0.5), 1, 1, fill=False, ec="w", lw=1.5))
    for i in range(n):
        for j in range(n):
            if i != j and diff[i, j] < 4.0:
                ax.text(j, i, "%.1f" % diff[i, j], ha="center", va="center", fontsize=5, color="w")
    ax.set_xticks(range(n))
    ax.set_yticks(range(n))
    ax.tick_params(labelsize=6)
    ax.set_title("Cabinet responses (stored order): largest 1/3-octave difference,\n100 Hz-8 kHz, "
                 "at equal loudness (dB; the framed pair is one mic moved 1 cm)", fontsize=9)
    fig.colorbar(im, ax=ax, shrink=0.8)
    _finish(fig, path)


def draw_all(docs, stored, measured, diff):
    draw_cabinets(os.path.join(docs, "cabinet.png"), stored)
    draw_presence(os.path.join(docs, "cabinet_presence.png"), stored)
    draw_differences(os.path.join(docs, "cabinet_differences.png"), diff)
    draw_curves(os.path.join(docs, "impedance_curve.png"), "Impedance-curve models",
                M.IMPEDANCE_CURVES, stored["impedance_curve"], (-15, 15))
    draw_curves(os.path.join(docs, "eq_curve.png"), "EQ-curve models", M.EQ_CURVES, stored["eq_curve"],
                (-20, 15), [list(range(0, 7)), list(range(7, 13))])
    draw_loudness(os.path.join(docs, "loudness.png"), measured)
    draw_ends(os.path.join(docs, "fades.png"), stored)
