#!/usr/bin/python3
"""Draws the two About-page logos (ZEPUI vector JSON) and the product wordmark (SVG).

Everything is outlines: the lettering comes from the glyph outlines of Noto Sans Display
(SIL Open Font License, Debian package fonts-noto-core), the emblems are plain geometry.
Needs python3-fonttools. Run from the repository root:

    /usr/bin/python3 tools/make_logos.py

and commit the three files it rewrites in resources/.
"""

import json
import math
from pathlib import Path

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT_DIR = Path("/usr/share/fonts/truetype/noto")
BOLD = FONT_DIR / "NotoSansDisplay-Bold.ttf"
REGULAR = FONT_DIR / "NotoSansDisplay-Regular.ttf"
RESOURCES = Path(__file__).resolve().parent.parent / "resources"

LOGO_COLOUR = "#f3f1ec"
TEXT_COLOUR = "#eff1f3"
ACCENT_COLOUR = "#64d8df"
KAPPA = 0.5522847498  # cubic handle length of a quarter circle


def r(value):
    value = round(value, 3)
    return 0.0 if value == 0 else value


class Node:
    """A point with its incoming and outgoing cubic handles; a corner has both on the point."""

    def __init__(self, x, y, in_handle=None, out_handle=None):
        self.x, self.y = x, y
        self.inX, self.inY = in_handle if in_handle else (x, y)
        self.outX, self.outY = out_handle if out_handle else (x, y)

    def as_json(self):
        return {"x": r(self.x), "y": r(self.y), "inX": r(self.inX), "inY": r(self.inY),
                "outX": r(self.outX), "outY": r(self.outY)}


class Contour:
    def __init__(self, nodes=None, closed=True):
        self.nodes = nodes or []
        self.closed = closed

    def points(self):
        for n in self.nodes:
            yield (n.x, n.y)
            yield (n.inX, n.inY)
            yield (n.outX, n.outY)


class OutlinePen(BasePen):
    """Collects glyph outlines as contours of cubic nodes, scaled and flipped to y-down."""

    def __init__(self, glyph_set, scale, origin_x, baseline_y):
        super().__init__(glyph_set)
        self.scale, self.origin_x, self.baseline_y = scale, origin_x, baseline_y
        self.contours = []
        self.current = None

    def map(self, p):
        return (self.origin_x + p[0] * self.scale, self.baseline_y - p[1] * self.scale)

    def _moveTo(self, p):
        self.current = Contour([Node(*self.map(p))], closed=False)
        self.contours.append(self.current)

    def _lineTo(self, p):
        self.current.nodes.append(Node(*self.map(p)))

    def _curveToOne(self, c1, c2, p):
        last = self.current.nodes[-1]
        last.outX, last.outY = self.map(c1)
        x, y = self.map(p)
        self.current.nodes.append(Node(x, y, in_handle=self.map(c2)))

    def _qCurveToOne(self, c, p):
        p0 = self.current.nodes[-1]
        cx, cy = self.map(c)
        x, y = self.map(p)
        c1 = (p0.x + 2.0 / 3.0 * (cx - p0.x), p0.y + 2.0 / 3.0 * (cy - p0.y))
        c2 = (x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y))
        self._curve_mapped(c1, c2, (x, y))

    def _curve_mapped(self, c1, c2, p):
        last = self.current.nodes[-1]
        last.outX, last.outY = c1
        self.current.nodes.append(Node(p[0], p[1], in_handle=c2))

    def _closePath(self):
        nodes = self.current.nodes
        if len(nodes) > 1 and abs(nodes[-1].x - nodes[0].x) < 1e-9 and abs(nodes[-1].y - nodes[0].y) < 1e-9:
            nodes[0].inX, nodes[0].inY = nodes[-1].inX, nodes[-1].inY
            nodes.pop()
        self.current.closed = True

    def _endPath(self):
        self.current.closed = False


class Face:
    def __init__(self, path):
        self.font = TTFont(str(path))
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.units = self.font["head"].unitsPerEm
        self.cap_height = self.font["OS/2"].sCapHeight

    def advance(self, char):
        return self.font["hmtx"][self.cmap[ord(char)]][0]

    def text_width(self, text, cap_height, tracking, kerning=None):
        scale = cap_height / self.cap_height
        width = sum(self.advance(c) for c in text) * scale + tracking * (len(text) - 1)
        if kerning:
            width += sum(kerning.get(text[i:i + 2], 0) for i in range(len(text) - 1)) * scale
        return width

    def outline(self, text, x, baseline, cap_height, tracking=0.0, kerning=None):
        """Outlines of `text` starting at x on `baseline`; tracking in design units per gap."""
        scale = cap_height / self.cap_height
        contours = []
        for i, char in enumerate(text):
            name = self.cmap[ord(char)]
            pen = OutlinePen(self.glyphs, scale, x, baseline)
            self.glyphs[name].draw(pen)
            contours += pen.contours
            x += self.advance(char) * scale + tracking
            if kerning and i + 1 < len(text):
                x += kerning.get(text[i:i + 2], 0) * scale
        return contours


def polygon(points):
    return Contour([Node(x, y) for x, y in points])


def circle(cx, cy, radius, clockwise=True):
    k = radius * KAPPA
    quarter = [((cx, cy - radius), (-k, 0), (k, 0)), ((cx + radius, cy), (0, -k), (0, k)),
               ((cx, cy + radius), (k, 0), (-k, 0)), ((cx - radius, cy), (0, k), (0, -k))]
    nodes = [Node(x, y, (x + ix, y + iy), (x + ox, y + oy)) for (x, y), (ix, iy), (ox, oy) in quarter]
    if not clockwise:
        nodes = [Node(n.x, n.y, (n.outX, n.outY), (n.inX, n.inY)) for n in reversed(nodes)]
    return Contour(nodes)


def rounded_square(x, y, size, radius):
    k = radius * (1 - KAPPA)
    right, bottom = x + size, y + size
    return Contour([
        Node(x + radius, y, (x + k, y), None), Node(right - radius, y, None, (right - k, y)),
        Node(right, y + radius, (right, y + k), None), Node(right, bottom - radius, None, (right, bottom - k)),
        Node(right - radius, bottom, (right - k, bottom), None), Node(x + radius, bottom, None, (x + k, bottom)),
        Node(x, bottom - radius, (x, bottom - k), None), Node(x, y + radius, None, (x, y + k)),
    ])


def bounds_of(contours):
    points = [p for c in contours for p in c.points()]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def element(identifier, name, contours, fill_rule="nonzero"):
    left, top, right, bottom = bounds_of(contours)
    return {
        "id": identifier, "name": name, "type": "path", "fillRule": fill_rule, "visible": True, "opacity": 1,
        "geometry": {"x": r(left), "y": r(top), "width": r(right - left), "height": r(bottom - top)},
        "fill": {"type": "solid", "color": LOGO_COLOUR, "opacity": 1},
        "stroke": {"enabled": False},
        "contours": [{"closed": c.closed, "nodes": [n.as_json() for n in c.nodes]} for c in contours],
    }


def letters(face, text, x, baseline, cap_height, tracking, prefix):
    """One element per letter, so a designer can nudge a single glyph."""
    items = []
    for i, char in enumerate(text):
        if char != " ":
            items.append(element(f"{prefix}-{i}", f"{prefix} {char}",
                                 face.outline(char, x, baseline, cap_height)))
        x += face.advance(char) * cap_height / face.cap_height + tracking
    return items


def write_json(path, document):
    text = json.dumps(document, ensure_ascii=False, indent=2).replace("\n", "\r\n")
    path.write_bytes(text.encode("utf-8"))


def zepui(elements, width, height, name=None, source_key="vectorSource", source=""):
    document = {"format": "ZEPUI", "schemaVersion": 1, "runtimeFormat": "JUCE_NATIVE_VECTOR",
                "allowSvgRuntime": False}
    if name:
        document["name"] = name
    document["designSize"] = {"width": r(width), "height": r(height)}
    document["metadata"] = {"artBounds": {"x": 0, "y": 0, "width": r(width), "height": r(height)},
                            source_key: source}
    document["elements"] = elements
    return document


def k_monogram(x, y, size):
    """A K as one polygon, to be cut out of the badge."""
    stem_left, stem_right = x + 0.29 * size, x + 0.43 * size
    top, bottom, middle = y + 0.22 * size, y + 0.78 * size, y + 0.50 * size
    arm = 0.15 * size
    return polygon([
        (stem_left, top), (stem_right, top), (stem_right, middle - 0.055 * size),
        (x + 0.60 * size, top), (x + 0.60 * size + arm, top),
        (x + 0.515 * size, middle - 0.02 * size),
        (x + 0.62 * size + arm, bottom), (x + 0.62 * size, bottom),
        (x + 0.455 * size, middle + 0.07 * size), (stem_right, middle + 0.13 * size),
        (stem_right, bottom), (stem_left, bottom),
    ])


def company_logo(bold, regular):
    """The badge, KORVEX spread over the text block, and TONEMARCH between two rules below it."""
    width, height = 400.0, 76.0
    badge = 76.0
    elements = [element("badge", "Badge with the K cut out",
                        [rounded_square(0, 0, badge, 15), k_monogram(0, 0, badge)], "evenodd")]
    text_left = badge + 22
    block = width - text_left
    name_cap, tag_cap = 44.0, 11.0
    name_tracking = (block - bold.text_width("KORVEX", name_cap, 0)) / 5
    elements += letters(bold, "KORVEX", text_left, 3 + name_cap, name_cap, name_tracking, "name")

    tag_tracking = 0.55 * tag_cap
    tag_width = regular.text_width("TONEMARCH", tag_cap, tag_tracking)
    tag_left = text_left + (block - tag_width) / 2
    baseline = height - 3
    elements += letters(regular, "TONEMARCH", tag_left, baseline, tag_cap, tag_tracking, "tagline")
    rule_y, rule_height, rule_gap = baseline - tag_cap / 2 - 0.6, 1.2, 12.0
    for name, left, right in (("rule-left", text_left, tag_left - rule_gap),
                              ("rule-right", tag_left + tag_width + rule_gap, width)):
        elements.append(element(name, "Rule beside the tagline",
                                [polygon([(left, rule_y), (right, rule_y), (right, rule_y + rule_height),
                                          (left, rule_y + rule_height)])]))
    return zepui(elements, width, height, name="KORVEX Tonemarch company logo",
                 source="Generated by tools/make_logos.py; lettering from Noto Sans Display outlines.")


def string_wave(cx, cy, half_width, amplitude, thickness, steps=32):
    """One period of a vibrating string as a filled band, thinning towards its ends."""
    upper, lower = [], []
    for i in range(steps + 1):
        t = i / steps
        x = cx - half_width + 2 * half_width * t
        y = cy - amplitude * math.sin(2 * math.pi * t)
        half = thickness * (0.45 + 0.55 * math.sin(math.pi * t)) / 2
        upper.append((x, y - half))
        lower.append((x, y + half))
    return polygon(upper + list(reversed(lower)))


def studio_logo(bold, regular):
    width, height = 390.0, 32.77083
    radius = height / 2
    ring = [circle(radius, radius, radius), circle(radius, radius, radius - 2.6, clockwise=False)]
    elements = [element("ring", "Ring", ring, "evenodd"),
                element("wave", "String in the ring", [string_wave(radius, radius, radius - 6.0, 5.5, 2.6)])]
    cap = 23.0
    baseline = radius + cap / 2
    left = height + 16
    word_gap_units = 2.2  # the gap between the words, in tracked letter gaps
    natural = bold.text_width("TORVALE", cap, 0) + regular.text_width("LABS", cap, 0)
    tracking = (width - left - natural) / (6 + 3 + word_gap_units + 1)
    elements += letters(bold, "TORVALE", left, baseline, cap, tracking, "torvale")
    labs_left = left + bold.text_width("TORVALE", cap, tracking) + tracking * (1 + word_gap_units)
    elements += letters(regular, "LABS", labs_left, baseline, cap, tracking, "labs")
    return zepui(elements, width, height, source_key="source",
                 source="Generated by tools/make_logos.py; lettering from Noto Sans Display outlines.")


def svg_path(contours):
    parts = []
    for c in contours:
        nodes = c.nodes
        parts.append(f"M{r(nodes[0].x)} {r(nodes[0].y)}")
        pairs = list(zip(nodes, nodes[1:])) + ([(nodes[-1], nodes[0])] if c.closed else [])
        for a, b in pairs:
            if (a.outX, a.outY) == (a.x, a.y) and (b.inX, b.inY) == (b.x, b.y):
                parts.append(f"L{r(b.x)} {r(b.y)}")
            else:
                parts.append(f"C{r(a.outX)} {r(a.outY)} {r(b.inX)} {r(b.inY)} {r(b.x)} {r(b.y)}")
        if c.closed:
            parts.append("Z")
    return "".join(parts)


def plectrum(cx, cy, scale):
    def p(x, y):
        return (cx + x * scale, cy + y * scale)
    return Contour([
        Node(*p(-10, -7), p(-13.2, -0.5), p(-6.5, -11.5)),
        Node(*p(10, -7), p(6.5, -11.5), p(13.2, -0.5)),
        Node(*p(0, 12), p(4.5, 8.5), p(-4.5, 8.5)),
    ])


def wordmark(bold, regular):
    width, height = 260, 58
    cap = 17.0
    baseline = 29 + cap / 2
    kerning = {"To": -70, "rv": -10, "va": -15}
    torvale = bold.outline("Torvale", 56, baseline, cap, 0.3, kerning)
    guitar_left = 56 + bold.text_width("Torvale", cap, 0.3, kerning) + 6.5
    guitar = regular.outline("Guitar", guitar_left, baseline, cap, 0.3)
    pick = plectrum(33, 28.5, 1.05)
    # The pick's string: a thin band cut through it with the even-odd rule.
    string = polygon([(22.6, 26.2), (43.4, 26.2), (43.4, 27.6), (22.6, 27.6)])
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}">',
        f'  <path fill="{ACCENT_COLOUR}" fill-rule="evenodd" d="{svg_path([pick, string])}"/>',
        f'  <path fill="{TEXT_COLOUR}" d="{svg_path(torvale)}"/>',
        f'  <path fill="{ACCENT_COLOUR}" d="{svg_path(guitar)}"/>',
        '</svg>',
    ]
    right = bounds_of(guitar)[2]
    assert right < 250, f"wordmark too wide: {right}"
    return "\n".join(lines) + "\n"


def main():
    bold, regular = Face(BOLD), Face(REGULAR)
    write_json(RESOURCES / "KorvexLogo.zepui", company_logo(bold, regular))
    write_json(RESOURCES / "TorvaleLabsLogo.zepui", studio_logo(bold, regular))
    (RESOURCES / "TorvaleGuitarWordmark.svg").write_text(wordmark(bold, regular), encoding="utf-8")


if __name__ == "__main__":
    main()
