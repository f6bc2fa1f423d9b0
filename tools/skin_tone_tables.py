#!/usr/bin/env python3
"""Generates the two skin-tone mask tables of the look engine.

Writes data/skin_tones_normal.txt (select_skintones) and
data/skin_tones_extreme.txt (select_skintones_extreme): 4913 integers k each,
the weight k/255 of the 17-point LUT node (r, g, b), one line per (r, g) with
b = 0..16, r outermost. k = 0 marks a skin tone (the look leaves it alone),
k = 255 a colour the look may change freely.

The tables come from a smooth model of where skin tones lie in HSV (a wedge
of warm hues that widens towards weak saturation and fades towards grey and
black), fitted so that the mean weight of every 30-degree hue band matches the
profile the look was tuned with, with a handful of anchor rows fixed exactly.
The extreme table protects weakly saturated dark-to-mid colours and the
mid-grey diagonal more and light weakly saturated colours less.

Only exact arithmetic (integers, fractions, IEEE +-*/) is used, so every
machine produces the same tables. Run from anywhere:
    python3 tools/skin_tone_tables.py
"""
from fractions import Fraction
import os
import sys

N = 17
COUNT = N * N * N
ZEROS = 643
FULL_NORMAL = 2087
FULL_EXTREME = 2038
DIFFERING = 540
MOST_LOWER = 72
MOST_HIGHER_LIGHT = 41
MOST_HIGHER_DARK = 44
FEW = 4

# Mean k of the nodes with value >= 0.3, per 30-degree hue band [30i, 30i+30):
# (saturation >= 0.3: normal, extreme), (0 < saturation < 0.3: normal, extreme).
BAND_MEANS = [
    ((5, 5), (38, 44)),
    ((8, 8), (7, 8)),
    ((169, 169), (47, 49)),
    ((246, 246), (104, 104)),
    ((253, 253), (198, 197)),
    ((255, 255), (250, 248)),
    ((254, 254), (254, 247)),
    ((253, 253), (247, 240)),
    ((253, 253), (225, 214)),
    ((249, 249), (174, 166)),
    ((178, 177), (128, 119)),
    ((24, 23), (44, 45)),
]

# Rows fixed exactly, as k for b = 0..16: (r, g) -> (normal, extreme); the
# grey diagonal separately.
ANCHOR_ROWS = {
    (8, 8): ([62, 58, 57, 51, 39, 22, 14, 89, 223, 240, 233, 226, 245, 254, 255, 255, 255],
             [62, 58, 57, 51, 39, 21, 12, 78, 200, 185, 213, 224, 245, 254, 255, 255, 255]),
    (12, 10): ([8, 4, 3, 2, 2, 2, 1, 0, 0, 0, 18, 87, 126, 140, 200, 248, 255],
               [8, 4, 3, 2, 2, 2, 1, 0, 0, 0, 27, 100, 127, 140, 200, 248, 255]),
    (16, 12): ([0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 15, 69, 149],
               [0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 15, 69, 149]),
}
GREY_DIAGONAL = ([227, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 223, 249],
                 [240, 231, 205, 187, 188, 189, 188, 191, 200, 221, 236, 237, 237, 238, 238, 239, 251])


def index(r, g, b):
    return (r * N + g) * N + b


def hsv(r, g, b):
    """Exact HSV of the node's coordinates: hue in degrees (None for grey)."""
    mx, mn = max(r, g, b), min(r, g, b)
    c = mx - mn
    if c == 0:
        hue = None
    elif mx == r:
        hue = Fraction(60 * (g - b), c) % 360
    elif mx == g:
        hue = Fraction(60 * (b - r), c) + 120
    else:
        hue = Fraction(60 * (r - g), c) + 240
    sat = Fraction(c, mx) if mx else Fraction(0)
    return hue, sat, Fraction(mx, 16)


class Node:
    def __init__(self, r, g, b):
        self.r, self.g, self.b = r, g, b
        self.i = index(r, g, b)
        self.hue, self.sat, self.val = hsv(r, g, b)
        self.h = float(self.hue) if self.hue is not None else 0.0
        self.s = float(self.sat)
        self.v = float(self.val)
        self.warm = self.hue is not None and (self.hue >= 330 or self.hue <= 60)
        self.may_be_zero = self.warm and self.sat >= Fraction(19, 100) and self.val >= Fraction(18, 100)
        self.band = None
        if self.hue is not None and self.val >= Fraction(3, 10):
            self.band = (int(self.hue // 30), 0 if self.sat >= Fraction(3, 10) else 1)


def ramp(x, lo, hi):
    if x <= lo:
        return 0.0
    if x >= hi:
        return 1.0
    t = (x - lo) / (hi - lo)
    return t * t * (3.0 - 2.0 * t)


def periodic(h, points):
    """Piecewise-linear periodic curve through (hue, value) points."""
    pts = sorted(points)
    ext = [(pts[-1][0] - 360.0, pts[-1][1])] + pts + [(pts[0][0] + 360.0, pts[0][1])]
    for (h0, v0), (h1, v1) in zip(ext, ext[1:]):
        if h0 <= h <= h1:
            return v0 + (v1 - v0) * (h - h0) / (h1 - h0)
    raise ValueError(h)


# Skin depth along the hue circle, for saturated colours and for weakly
# saturated ones; above 1 lies the core that becomes exactly 0.
DEPTH_SATURATED = [(15, 1.6), (45, 1.45), (75, 0.45), (105, 0.05), (135, -0.2), (165, -0.6), (195, -0.6),
                   (225, -0.5), (255, -0.4), (285, 0.0), (315, 0.5), (345, 1.25)]
DEPTH_WEAK = [(15, 0.9), (45, 1.5), (75, 0.95), (105, 0.6), (135, 0.25), (165, -0.1), (195, -0.3),
              (225, -0.15), (255, 0.1), (285, 0.35), (315, 0.55), (345, 0.95)]
GREY_DEPTH = 0.125


def depth(n):
    """Continuous protection: 0 leaves a colour to the look, 1 protects it."""
    if n.hue is None:
        hue_depth = GREY_DEPTH
    else:
        weak = periodic(n.h, DEPTH_WEAK)
        strong = periodic(n.h, DEPTH_SATURATED)
        hue_depth = weak + (strong - weak) * ramp(n.s, 0.2, 0.55)
        hue_depth = GREY_DEPTH + (hue_depth - GREY_DEPTH) * ramp(n.s, 0.03, 0.2)
    dark = 0.3 + 0.7 * ramp(n.v, 0.05, 0.35)
    return hue_depth * dark if hue_depth > 0 else hue_depth


def lower_region(n):
    """Weakly saturated dark-to-mid colours, which the extreme table protects more."""
    return n.hue is not None and n.sat <= Fraction(3, 10) and 3 <= max(n.r, n.g, n.b) <= 10


def light_region(n):
    """Light weakly saturated colours, which the extreme table protects less."""
    return n.hue is not None and n.sat <= Fraction(3, 10) and n.val >= Fraction(7, 10)


def dark_region(n):
    """Very dark saturated colours, which the extreme table protects less."""
    return n.hue is not None and n.sat >= Fraction(1, 2) and max(n.r, n.g, n.b) <= 2


# How strongly each region moves, along the hue circle.
LOWER_BY_HUE = [(15, 0.35), (45, 0.2), (75, 0.35), (105, 0.6), (135, 0.7), (165, 0.8), (195, 0.65), (225, 1.4),
                (255, 1.0), (285, 1.5), (315, 1.0), (345, 0.5)]
HIGHER_BY_HUE = [(15, 0.45), (45, 0.02), (75, 0.19), (105, 0.1), (135, 0.25), (165, 0.2), (195, 0.1), (225, 0.1),
                 (255, 0.05), (285, 0.1), (315, 0.1), (345, 0.21)]


def extreme_shift(n):
    """How far the extreme table moves from the normal one, in units of k."""
    if n.hue is None:
        return 0.0
    if lower_region(n):
        return -MOST_LOWER * periodic(n.h, LOWER_BY_HUE) * ramp(n.s, 0.0, 0.15) * ramp(n.v, 0.1, 0.3) \
            * (1.0 - 0.6 * ramp(n.v, 0.4, 0.65)) * (1.0 - 0.7 * ramp(n.s, 0.2, 0.3))
    if light_region(n):
        return MOST_HIGHER_LIGHT * periodic(n.h, HIGHER_BY_HUE) * ramp(n.s, 0.0, 0.15) * ramp(n.v, 0.65, 0.9)
    if dark_region(n):
        return MOST_HIGHER_DARK * ramp(n.s, 0.5, 1.0) * (1.0 if n.warm else 0.3)
    # Elsewhere the tables differ by a unit or two, a little more protection
    # for mid-saturated mid tones.
    return -2.4 * ramp(n.s, 0.3, 0.4) * (1.0 - ramp(n.s, 0.5, 0.7)) * ramp(n.v, 0.15, 0.3) * (1.0 - ramp(n.v, 0.6, 0.7))


def window(mean, count):
    """Sums whose mean rounds to `mean` under any rounding rule."""
    lo = ((2 * mean - 1) * count) // 2 + 1
    hi = ((2 * mean + 1) * count - 1) // 2
    return lo, hi


def fit_band(members, values, target_lo, target_hi, lo_cap, hi_cap, shift_of, avoid=None):
    """Shifts the free members of a band by a common offset until the band's
    sum lies in the target window, keeping each within its caps and off the
    value `avoid` gives it (if any)."""
    avoid = avoid or {}
    free = [n for n in members if n.i in shift_of]

    def value(n, t):
        v = min(hi_cap(n), max(lo_cap(n), round_half_up(shift_of[n.i] + t)))
        if avoid.get(n.i) == v:
            v = v + 1 if (v < hi_cap(n) and shift_of[n.i] > avoid[n.i]) or v == lo_cap(n) else v - 1
        return v

    fixed_sum = sum(values[n.i] for n in members if n.i not in shift_of)

    def total(t):
        return fixed_sum + sum(value(n, t) for n in free)

    current = total(0.0)
    t = 0.0
    if not target_lo <= current <= target_hi:
        goal = target_lo if current < target_lo else target_hi
        lo, hi = (0.0, 512.0) if current < goal else (-512.0, 0.0)
        for _ in range(200):
            mid = (lo + hi) / 2.0
            if total(mid) < goal:
                lo = mid
            else:
                hi = mid
        t = hi if current < goal else lo
    for n in free:
        values[n.i] = value(n, t)
    s = sum(values[n.i] for n in members)
    # A common offset moves the sum in jumps; settle the rest one unit at a
    # time on the members closest to rounding the other way.
    order = sorted(free, key=lambda n: (abs((shift_of[n.i] + t) - values[n.i]), n.i))
    for n in order:
        if s < target_lo and values[n.i] < hi_cap(n) and avoid.get(n.i) != values[n.i] + 1:
            values[n.i] += 1
            s += 1
        elif s > target_hi and values[n.i] > lo_cap(n) and avoid.get(n.i) != values[n.i] - 1:
            values[n.i] -= 1
            s -= 1
    if not target_lo <= s <= target_hi:
        raise ValueError("band cannot reach its mean: sum %d, window %d..%d" % (s, target_lo, target_hi))


def round_half_up(x):
    f = int(x // 1)
    return f + 1 if x - f >= 0.5 else f


def generate():
    nodes = [Node(r, g, b) for r in range(N) for g in range(N) for b in range(N)]
    anchors = ({}, {})
    for (r, g), rows in ANCHOR_ROWS.items():
        for t in range(2):
            for b in range(N):
                anchors[t][index(r, g, b)] = rows[t][b]
    for t in range(2):
        for v in range(N):
            anchors[t][index(v, v, v)] = GREY_DIAGONAL[t][v]

    # Normal table: continuous value, 0 inside the skin core, 255 far from it.
    raw = [255.0 * (1.0 - depth(n)) for n in nodes]

    anchored_zeros = [i for i, k in anchors[0].items() if k == 0]
    candidates = sorted((n for n in nodes if n.may_be_zero and n.i not in anchors[0]), key=lambda n: (raw[n.i], n.i))
    zeros = set(anchored_zeros) | {n.i for n in candidates[:ZEROS - len(anchored_zeros)]}

    bands = {}
    for n in nodes:
        if n.band is not None:
            bands.setdefault(n.band, []).append(n)

    # A first fit on the continuous values decides which nodes reach 255.
    trial = [0] * COUNT
    shift = {n.i: raw[n.i] for n in nodes if n.i not in anchors[0] and n.i not in zeros}
    for i, k in anchors[0].items():
        trial[i] = k
    for i in zeros:
        if i not in anchors[0]:
            trial[i] = 0
    offsets = {}
    for key, members in bands.items():
        lo, hi = window(BAND_MEANS[key[0]][key[1]][0], len(members))
        before = {n.i: raw[n.i] for n in members if n.i in shift}
        fit_band(members, trial, lo, hi, lambda n: 1, lambda n: 254 if n.warm else 255, shift)
        for n in members:
            if n.i in before:
                offsets[n.i] = trial[n.i] - before[n.i]
    ranked = [raw[n.i] + offsets.get(n.i, 0.0) for n in nodes]
    anchored_full = [i for i, k in anchors[0].items() if k == 255]
    eligible = sorted((n for n in nodes if not n.warm and n.hue is not None and n.i not in anchors[0]),
                      key=lambda n: (-ranked[n.i], n.i))
    full = set(anchored_full) | {n.i for n in eligible[:FULL_NORMAL - len(anchored_full)]}

    normal = [0] * COUNT
    free = {}
    for n in nodes:
        if n.i in anchors[0]:
            normal[n.i] = anchors[0][n.i]
        elif n.i in zeros:
            normal[n.i] = 0
        elif n.i in full:
            normal[n.i] = 255
        else:
            normal[n.i] = min(254, max(1, round_half_up(ranked[n.i])))
            free[n.i] = ranked[n.i]
    # Where the extreme table's band mean differs, the normal table's sum sits
    # at the edge of its window next to the extreme one, so that the extreme
    # table reaches its mean with the smallest change.
    for key, members in sorted(bands.items()):
        mean_n, mean_e = BAND_MEANS[key[0]][key[1]]
        lo, hi = window(mean_n, len(members))
        if mean_e < mean_n:
            hi = lo
        elif mean_e > mean_n:
            lo = hi
        fit_band(members, normal, lo, hi, lambda n: 1, lambda n: 254, free)

    # Extreme table: the normal one moved by a smooth shift on exactly the
    # DIFFERING nodes that the shift moves most.
    moved = [extreme_shift(n) for n in nodes]
    anchored_diff = [i for i in anchors[1] if anchors[1][i] != anchors[0][i]]
    lowered_full_needed = FULL_NORMAL - FULL_EXTREME - sum(1 for i in anchored_diff if normal[i] == 255)
    full_candidates = sorted((n for n in nodes if n.i in full and n.i not in anchors[1] and moved[n.i] < 0),
                             key=lambda n: (moved[n.i], n.i))
    chosen = set(anchored_diff) | {n.i for n in full_candidates[:lowered_full_needed]}
    movable = [n for n in nodes if n.i not in full and n.i not in zeros and n.i not in anchors[1]]
    others = sorted((n for n in movable if can_move(normal[n.i], moved[n.i])), key=lambda n: (-abs(moved[n.i]), n.i))
    # Bands whose mean must change but which the shift does not reach get one
    # node moved by a unit or so: the one nearest the middle of the k range.
    needs = []
    for key, members in sorted(bands.items()):
        mean_n, mean_e = BAND_MEANS[key[0]][key[1]]
        if mean_n != mean_e:
            needs.append((key, 1 if mean_e > mean_n else -1))
    reserve = len(needs)
    chosen |= {n.i for n in others[:DIFFERING - len(chosen) - reserve]}
    for key, direction in needs:
        members = bands[key]
        if any(n.i in chosen and n.i not in anchors[1] and moved[n.i] * direction > 0 for n in members):
            continue
        pick = sorted((n for n in members if n in movable and n.i not in chosen and 2 <= normal[n.i] <= 253),
                      key=lambda n: (abs(normal[n.i] - 128), n.i))[0]
        chosen.add(pick.i)
        moved[pick.i] = float(direction)
    rest = [n for n in others if n.i not in chosen]
    chosen |= {n.i for n in rest[:DIFFERING - len(chosen)]}

    extreme = list(normal)
    floor = lambda n: extreme_floor(n, normal[n.i])
    ceiling = lambda n: extreme_ceiling(n, normal[n.i], n.i in full)
    target = {}
    for i in chosen:
        if i in anchors[1]:
            extreme[i] = anchors[1][i]
        else:
            target[i] = normal[i] + moved[i]
    # Each region reaches its largest move exactly once, at the node its
    # shift moves most.
    for region, most, room in ((lower_region, -MOST_LOWER, lambda k: k > MOST_LOWER),
                               (light_region, MOST_HIGHER_LIGHT, lambda k: k + MOST_HIGHER_LIGHT <= 254),
                               (dark_region, MOST_HIGHER_DARK, lambda k: k + MOST_HIGHER_DARK <= 254)):
        peak = sorted((n for n in nodes if n.i in target and region(n) and room(normal[n.i])),
                      key=lambda n: (-moved[n.i] * (1 if most > 0 else -1), n.i))[0]
        extreme[peak.i] = normal[peak.i] + most
        del target[peak.i]
    avoid = {i: normal[i] for i in target}
    for n in nodes:
        if n.i in target:
            extreme[n.i] = min(ceiling(n), max(floor(n), round_half_up(target[n.i])))
            if extreme[n.i] == normal[n.i]:
                extreme[n.i] += 1 if (moved[n.i] > 0 and extreme[n.i] < ceiling(n)) or extreme[n.i] == floor(n) else -1
    for key, members in sorted(bands.items()):
        lo, hi = window(BAND_MEANS[key[0]][key[1]][1], len(members))
        # Only nodes already moving the way the band must go take up the rest,
        # so no node is pushed against its own shift.
        natural = sum(extreme[n.i] for n in members)
        direction = 1 if natural < lo else -1 if natural > hi else 0
        inside = {n.i: target[n.i] for n in members if n.i in target}
        along = {i: t for i, t in inside.items() if moved[i] * direction > 0}
        saved = list(extreme)
        try:
            fit_band(members, extreme, lo, hi, floor, ceiling, along or inside, avoid)
        except ValueError:
            extreme[:] = saved
            fit_band(members, extreme, lo, hi, floor, ceiling, inside, avoid)
    return nodes, normal, extreme


def extreme_floor(n, k):
    return max(1, k - (MOST_LOWER if lower_region(n) else FEW))


def extreme_ceiling(n, k, full):
    if full:
        return 254
    if light_region(n):
        most = MOST_HIGHER_LIGHT
    elif dark_region(n):
        most = MOST_HIGHER_DARK
    else:
        most = FEW
    return min(254, k + most)


def can_move(k, shift):
    return (shift > 0 and k < 254) or (shift < 0 and k > 1)


def write_table(path, name, values):
    with open(path, "w") as f:
        f.write("# %s: weight k/255 of 17-point LUT node (r, g, b); one line per (r, g), b = 0..16.\n" % name)
        f.write("# Generated by tools/skin_tone_tables.py; do not edit.\n")
        for r in range(N):
            for g in range(N):
                f.write(" ".join("%d" % values[index(r, g, b)] for b in range(N)) + "\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data")
    _, normal, extreme = generate()
    write_table(os.path.join(out, "skin_tones_normal.txt"), "select_skintones", normal)
    write_table(os.path.join(out, "skin_tones_extreme.txt"), "select_skintones_extreme", extreme)


if __name__ == "__main__":
    main()
