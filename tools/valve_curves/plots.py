"""Pictures of the valve characteristics, telling values marked."""

import os

import matplotlib
matplotlib.use('Agg')
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import generate as G  # noqa: E402


def window(curve, zoom):
    margin = 0.04 * (curve.hi - curve.lo)
    return (curve.lo - margin, curve.hi + margin) if zoom is None else zoom


def panel(ax, curve, rows, color='C0', label=None, logy=False, zoom=None):
    lo, hi = window(curve, zoom)
    vs = np.linspace(lo, hi, 3000)
    ys = np.array([G.evaluate(curve, rows, v) for v in vs])
    if logy:
        ax.semilogy(vs, np.maximum(ys, 1e-20), color=color, lw=1.2, label=label)
    else:
        ax.plot(vs, ys, color=color, lw=1.2, label=label)
    tv = [(v, float(t)) for v, t in curve.telling if lo <= v <= hi]
    ax.plot([a for a, _ in tv], [b for _, b in tv], 'o', ms=4, mfc='none', color='k')
    rv = [(v, y) for v, y in curve.rest if lo <= v <= hi]
    ax.plot([a for a, _ in rv], [b for _, b in rv], 'x', ms=6, color='C3')
    thresholds(ax, curve, lo, hi)


def slope_panel(ax, curve, rows, zoom, color='C0', label=None):
    """The slope on a fine grid: a glitch or a wobble shows at once."""
    lo, hi = zoom
    vs = np.linspace(lo, hi, 3001)
    ax.plot(vs, [G.slope(curve, rows, v) for v in vs], color=color, lw=1.0, label=label)
    for v, _ in curve.rest:
        if lo <= v <= hi:
            ax.axvline(v, color='C3', lw=0.6, ls=':')
    thresholds(ax, curve, lo, hi)


def thresholds(ax, curve, lo, hi):
    for x in (curve.lower_limit, curve.upper_limit):
        if lo <= x <= hi:
            ax.axvline(x, color='0.7', lw=0.6, ls='--')
    ax.grid(True, lw=0.3)


def draw(results, folder):
    results = [(r.curve, r.rows) for r in results]
    pre = [r for r in results if not hasattr(r[0], 'valve')]
    power = [r for r in results if hasattr(r[0], 'valve')]
    if pre:
        fig, axes = plt.subplots(6, 4, figsize=(16, 19))
        for k, (curve, rows) in enumerate(pre):
            ax_full, ax_zoom, ax_slope = (axes[(k // 4) * 3 + j][k % 4] for j in range(3))
            current = curve.kind == 'current'
            unit = 'A' if current else 'V'
            panel(ax_full, curve, rows, logy=current)
            ax_full.set_title(curve.title + (' (A, log)' if current else ' (V)'), fontsize=9)
            zoom = (-6.0, min(curve.hi + 0.5, 12.0))
            panel(ax_zoom, curve, rows, zoom=zoom)
            ax_zoom.set_title(curve.title + ' near rest', fontsize=9)
            slope_panel(ax_slope, curve, rows, zoom)
            ax_slope.set_title('its slope (%s/V)' % unit, fontsize=9)
            ax_slope.set_xlabel('grid voltage (V)', fontsize=8)
        fig.suptitle('Preamplifier valve characteristics (o telling values, x resting point, -- tail thresholds)')
        fig.tight_layout(rect=(0, 0, 1, 0.98))
        fig.savefig(os.path.join(folder, 'preamp.png'), dpi=60)
        plt.close(fig)
    if power:
        fig, axes = plt.subplots(6, 4, figsize=(19, 22))
        by_type = {}
        for r in power:
            by_type.setdefault(r[0].valve, []).append(r)
        for k, (tname, pair) in enumerate(by_type.items()):
            ax_full, ax_zoom, ax_sat, ax_slope = axes[k]
            for (curve, rows), color in zip(pair, ('C0', 'C1')):
                half = curve.title.split()[1]
                panel(ax_full, curve, rows, color=color, label=half)
                panel(ax_zoom, curve, rows, color=color, zoom=(-110.0, 10.0))
                panel(ax_sat, curve, rows, color=color, zoom=(-20.0, 260.0))
                slope_panel(ax_slope, curve, rows, (-55.0, -35.0), color=color, label=half)
            ax_full.set_title('%s plate voltage (V), A and B' % tname, fontsize=9)
            ax_zoom.set_title('%s from cut-off through the -45 V bias point' % tname, fontsize=9)
            ax_sat.set_title('%s driven into saturation' % tname, fontsize=9)
            ax_slope.set_title('%s slope (V/V) around the bias point' % tname, fontsize=9)
            top = max(float(t) for v, t in pair[0][0].telling if v >= 0) * 1.6
            ax_sat.set_ylim(0, top)
            ax_full.legend(fontsize=8)
            ax_sat.set_xlabel('grid voltage (V)', fontsize=8)
            ax_slope.set_xlabel('grid voltage (V)', fontsize=8)
        fig.suptitle('Output valve characteristics on a 450 V supply (o telling values, x resting point at -45 V)')
        fig.tight_layout(rect=(0, 0, 1, 0.98))
        fig.savefig(os.path.join(folder, 'power.png'), dpi=50)
        plt.close(fig)
