#!/usr/bin/env python3
"""Writes the built-in icon drawings (resources/embedded/icons/icon_*.svg).

One family: a 24 x 24 grid, black 2-unit strokes with round caps and joins,
solid black only where a shape reads better filled. The SVG files are committed;
rerun this after changing a drawing here."""
import math, os

OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'embedded', 'icons')
BLACK = '#000000'

def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n'
            f'<g fill="none" stroke="{BLACK}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">\n'
            f'{body}\n</g>\n</svg>\n')

def p(d, extra=''):
    return f'<path d="{d}"{extra}/>'

def thin(d):          # letters and other small details
    return p(d, ' stroke-width="1.5"')

def solid(d):
    return f'<path d="{d}" fill="{BLACK}" stroke="none"/>'

def dot(cx, cy, r):
    return f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{BLACK}" stroke="none"/>'

def circle(cx, cy, r):
    return f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}"/>'

def rect(x, y, w, h, rx=0, fill=False):
    f = f' fill="{BLACK}" stroke="none"' if fill else ''
    return f'<rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{rx:g}"{f}/>'

def pt(cx, cy, r, deg):
    a = math.radians(deg)
    return cx + r * math.cos(a), cy + r * math.sin(a)

def f(v):
    return f'{v:.2f}'.rstrip('0').rstrip('.')

def arc(cx, cy, r, a0, a1):
    """Arc from angle a0 to a1 (degrees, screen coordinates, clockwise when a1 > a0)."""
    x0, y0 = pt(cx, cy, r, a0); x1, y1 = pt(cx, cy, r, a1)
    large = 1 if abs(a1 - a0) > 180 else 0
    sweep = 1 if a1 > a0 else 0
    return f'M{f(x0)} {f(y0)} A{f(r)} {f(r)} 0 {large} {sweep} {f(x1)} {f(y1)}'

def head(tipx, tipy, dirdeg, size=3.5):
    """Open arrow head at a tip, pointing along dirdeg."""
    bx, by = pt(tipx, tipy, size * 1.41, dirdeg + 180 - 45)
    cx, cy = pt(tipx, tipy, size * 1.41, dirdeg + 180 + 45)
    return f'M{f(bx)} {f(by)} L{f(tipx)} {f(tipy)} L{f(cx)} {f(cy)}'

def dashed_rect(x0, y0, x1, y1, dash=2.2, gap=2.3):
    d = []
    for (ax, ay, bx, by) in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)):
        length = math.hypot(bx - ax, by - ay)
        n = max(1, round((length + gap) / (dash + gap)))
        step = (length - dash) / max(1, n - 1)
        for i in range(n):
            t0 = i * step / length; t1 = (i * step + dash) / length
            d.append(f'M{f(ax + (bx - ax) * t0)} {f(ay + (by - ay) * t0)} L{f(ax + (bx - ax) * t1)} {f(ay + (by - ay) * t1)}')
    return ' '.join(d)

LETTERS_CH = thin('M18 3.25 H17 Q15.25 3.25 15.25 5 V7.5 Q15.25 9.25 17 9.25 H18') + \
             thin('M20 3.25 V9.25 M22.5 3.25 V9.25 M20 6.25 H22.5')

def gear():
    teeth, ro, ri = 8, 10.5, 8.0
    pts = []
    for i in range(teeth):
        c = i * 360 / teeth - 90
        for da, r in ((-22.5 + 4, ri), (-11, ro), (11, ro), (22.5 - 4, ri)):
            pts.append(pt(12, 12, r, c + da))
    d = 'M' + ' L'.join(f'{f(x)} {f(y)}' for x, y in pts) + ' Z'
    return p(d) + circle(12, 12, 3.2)

def velocity():
    dots = ''.join(dot(*pt(12, 13.5, 9.3, a), 1.1) for a in range(-200, 21, 30))
    px, py = pt(12, 13.5, 3.6, -60)
    return circle(12, 13.5, 5.8) + p(f'M12 13.5 L{f(px)} {f(py)}') + dots

def store_recall():
    a0, a1 = -60, 230
    ex, ey = pt(12, 12, 8.5, a1)
    return p(arc(12, 12, 8.5, a0, a1)) + p(head(ex, ey, a1 + 90 - 12, 3.6))

def send():
    body = p('M8.5 22 L12 11 L15.5 22 M9.6 18.5 H14.4') + dot(12, 8.5, 2)
    for r in (4.5, 8.5):
        body += p(arc(12, 8.5, r, 140, 220)) + p(arc(12, 8.5, r, -40, 40))
    return body

def receive():
    body = p('M3 8 A7.2 7.2 0 0 0 13 18 Z') + p('M8 13 L14.5 6.5') + dot(14.5, 6.5, 1.6)
    body += p('M8.8 15.5 L7 21.5 M4.5 21.5 H10')
    for r in (4.5, 8.0):
        body += p(arc(13.2, 10.8, r, -85, -5))
    return body

def effects():
    halves = (2, 5, 8.5, 4, 9.5, 6, 2.5)
    return p(' '.join(f'M{3 + 3 * i} {f(12 - h)} V{f(12 + h)}' for i, h in enumerate(halves)))

def sysex():
    cells = []
    for row in range(5):
        for col in range(5 if row < 4 else 3):
            cells.append(rect(2 + col * 4.25, 2 + row * 4.25, 3, 3, 0.5, fill=True))
    return ''.join(cells)

def patchbay():
    return p('M4 4 L20 20 M4 20 L20 12 M4 12 L20 4') + ''.join(
        dot(x, y, 2) for x, y in ((4, 4), (20, 20), (4, 20), (20, 12), (4, 12), (20, 4)))

def compact_arrows(c0, c1, lead):
    """Four arrows pointing in from the corners of the square c0..c1 towards the centre."""
    d = []
    m = (c0 + c1) / 2
    for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        ox, oy = m + sx * (m - c0), m + sy * (m - c0)
        tx, ty = m + sx * lead, m + sy * lead
        d.append(f'M{f(ox)} {f(oy)} L{f(tx)} {f(ty)}')
        hs = (m - c0 - lead) * 0.55
        d.append(f'M{f(tx)} {f(ty + sy * hs)} L{f(tx)} {f(ty)} L{f(tx + sx * hs)} {f(ty)}')
    return p(' '.join(d))

ICONS = {
    'keyboard': rect(2, 4, 20, 16, 1.5) + p('M7 13 V20 M12 13 V20 M17 13 V20')
                + rect(5.5, 4, 3, 9, 0.5, True) + rect(10.5, 4, 3, 9, 0.5, True) + rect(15.5, 4, 3, 9, 0.5, True),
    'display': p('M3 5 H21 M3 12 H21 M3 19 H21'),
    'script': p('M5 2 H19 V16 L14 21 H5 Z') + p('M19 16 H14 V21') + p('M8.5 7 H15.5 M8.5 11 H15.5 M8.5 15 H11'),
    'input': p('M11 3 H21 V21 H11') + p('M2 12 H15') + p(head(15, 12, 0)),
    'output': p('M13 3 H3 V21 H13') + p('M9 12 H22') + p(head(22, 12, 0)),
    'notes_remap': p('M2 6 H7 L17 18 H21 M2 18 H7 L17 6 H21') + p(head(21, 6, 0, 3)) + p(head(21, 18, 0, 3)),
    'merger': p('M5 2 V7 L12 14 M19 2 V7 L12 14 V21.5') + p(head(12, 21.5, 90)),
    'splitter': p('M12 2 V8 L5 15 V21.5 M12 8 L19 15 V21.5') + p(head(5, 21.5, 90, 3)) + p(head(19, 21.5, 90, 3)),
    'filter': p('M14 3 V21') + p('M2 8 H21') + p(head(21, 8, 0, 3)) + p('M2 16 H11') + p(head(11, 16, 0, 3)),
    'clock': circle(12, 12, 10) + p('M12 6 V12 H16.5'),
    'transpose_up': p('M4 21 V3.5 M12 21 V3.5 M20 21 V3.5') + ''.join(p(head(x, 3.5, -90, 2.3)) for x in (4, 12, 20)),
    'transpose_down': p('M4 3 V20.5 M12 3 V20.5 M20 3 V20.5') + ''.join(p(head(x, 20.5, 90, 2.3)) for x in (4, 12, 20)),
    'expression': p('M12.5 4 C11 2 8.5 2.5 8 6 L6 18.5 C5.5 21.5 3.5 22 2.5 20.5') + p('M4.5 9 H11')
                  + p('M14.5 11 L21 17.5 M21 11 L14.5 17.5'),
    'random': rect(3, 3, 18, 18, 3) + ''.join(dot(x, y, 1.7) for x, y in ((8, 8), (16, 8), (12, 12), (8, 16), (16, 16))),
    'send_message': p('M2 11 L22 2.5 L15 21.5 L11 13 Z') + p('M11 13 L22 2.5'),
    'sysex': sysex(),
    'velocity': velocity(),
    'ch_remap': p('M4 3 V7 L12 15 V21 M12 3 V7 L4 15 V21') + p(head(4, 21, 90, 2.6)) + p(head(12, 21, 90, 2.6)) + LETTERS_CH,
    'ch_splitter': p('M8 3 V9 L4 13 V21 M8 9 L12 13 V21') + p(head(4, 21, 90, 2.6)) + p(head(12, 21, 90, 2.6)) + LETTERS_CH,
    'delay': p(arc(12, 13, 9.5, 170, 345)) + p(head(*pt(12, 13, 9.5, 345), 345 + 90 - 5, 3)) + circle(12, 13, 5.5)
             + p('M12 10 V13 H14.5') + p('M3 22 H21'),
    'player': '<ellipse cx="6" cy="18.5" rx="3.3" ry="2.5" transform="rotate(-20 6 18.5)" fill="#000000" stroke="none"/>'
              '<ellipse cx="17.5" cy="16.5" rx="3.3" ry="2.5" transform="rotate(-20 17.5 16.5)" fill="#000000" stroke="none"/>'
              + p('M9 17.5 V5.5 M20.5 15.5 V3.5') + solid('M8 4.5 L21.5 2.2 V6.2 L8 8.5 Z'),
    'transport': circle(12, 12, 10) + p('M9.5 7.5 L16.5 12 L9.5 16.5 Z'),
    'monitor': rect(2, 3, 20, 14, 1.5) + p('M12 17 V21 M7 21 H17') + p('M5.5 11 L8.5 8 L11.5 13 L14.5 7 L18.5 11'),
    'curve': rect(2.5, 17.5, 4, 4) + rect(17.5, 2.5, 4, 4) + p('M6.5 19.5 C13 19.5 11 4.5 17.5 4.5'),
    'controller': p('M4.5 3 V21 M9.5 3 V21 M14.5 3 V21 M19.5 3 V21')
                  + ''.join(rect(x - 2.5, y - 1.5, 5, 3, 0.7, True) for x, y in ((4.5, 14), (9.5, 7), (14.5, 16), (19.5, 10))),
    'zones': p('M3 5 H15 M3 12 H21 M9 19 H21'),
    'notes_filter': p('M12 3 V21') + p('M2 9 H9') + p(head(9, 9, 0, 2.6)) + p('M2 17 H21') + p(head(21, 17, 0, 2.6))
                    + '<ellipse cx="17.3" cy="9.6" rx="2.2" ry="1.7" transform="rotate(-20 17.3 9.6)" fill="#000000" stroke="none"/>'
                    + thin('M19.3 9.3 V2.5 L22 4.2'),
    'ch_filter': p('M11 3 V21') + p('M2 8 H8') + p(head(8, 8, 0, 2.6)) + p('M2 16 H21') + p(head(21, 16, 0, 2.6)) + LETTERS_CH,
    'map': ''.join(dot(x, y, 1.8) for x in (3.5, 20.5) for y in (3.5, 9.2, 14.8, 20.5))
           + p('M3.5 3.5 L20.5 14.8 M3.5 9.2 L20.5 3.5 M3.5 14.8 L20.5 20.5 M3.5 20.5 L20.5 9.2'),
    'program': p('M21 8 H3.5') + p(head(3.5, 8, 180, 3)) + p('M3 16 H20.5') + p(head(20.5, 16, 0, 3)),
    'plug': p('M9 2 V7.5 M15 2 V7.5') + p('M5 7.5 H19 V11 Q19 17.5 12 17.5 Q5 17.5 5 11 Z') + p('M12 17.5 V22'),
    'blocks': '<g stroke="none">'
              '<rect x="2" y="2" width="9" height="9" rx="1.5" fill="#FFCC66"/><circle cx="12" cy="6.5" r="1.8" fill="#FFCC66"/>'
              '<rect x="13" y="2" width="9" height="9" rx="1.5" fill="#48CFAD"/><circle cx="17.5" cy="12" r="1.8" fill="#48CFAD"/>'
              '<rect x="13" y="13" width="9" height="9" rx="1.5" fill="#ED7161"/><circle cx="12" cy="17.5" r="1.8" fill="#ED7161"/>'
              '<rect x="2" y="13" width="9" height="9" rx="1.5" fill="#656D78"/><circle cx="6.5" cy="12" r="1.8" fill="#656D78"/>'
              '</g>',
    'settings': gear(),
    'undo': p('M8.5 13.5 L3.5 8.5 L8.5 3.5') + p('M3.5 8.5 H15 A6 6 0 0 1 15 20.5 H10'),
    'redo': p('M15.5 13.5 L20.5 8.5 L15.5 3.5') + p('M20.5 8.5 H9 A6 6 0 0 0 9 20.5 H14'),
    'delete': p('M3 6 H21') + p('M9 6 V3 H15 V6') + p('M5.5 6 L6.5 21 H17.5 L18.5 6') + p('M10 10 V17 M14 10 V17'),
    'switch_1_2': dot(4, 12, 2.2) + p('M4 12 L16.5 6.8') + circle(20, 5.5, 2) + circle(20, 18.5, 2),
    'switch_2_1': dot(20, 12, 2.2) + p('M20 12 L7.5 6.8') + circle(4, 5.5, 2) + circle(4, 18.5, 2),
    'mixer': p('M19 6 V3.5 H5 L12.5 12 L5 20.5 H19 V18'),
    'macro_input': p('M11 3 H3 V21 H21 V13') + p('M21 3 L8.5 15.5') + p('M8.5 9 V15.5 H15'),
    'macro_output': p('M11 3 H3 V21 H21 V13') + p('M9 15 L21 3') + p('M14.5 3 H21 V9.5'),
    'macro': p('M12 2.5 L22 7.5 L12 12.5 L2 7.5 Z') + p('M2 12 L12 17 L22 12') + p('M2 16.5 L12 21.5 L22 16.5'),
    'gate': p('M2 18 H7 L17 5') + p('M17 18 H22') + dot(7, 18, 1.6) + dot(17, 18, 1.6),
    'patchbay': patchbay(),
    'store_recall': store_recall() + dot(12, 12, 2),
    'send': send(),
    'receive': receive(),
    'power': p(arc(12, 13, 9, -125, -415 + 360 - 360)) + p('M12 2 V12'),
    'edit': p('M16 3 L21 8 L8 21 H3 V16 Z') + p('M13.5 5.5 L18.5 10.5'),
    'level_up': p('M3.5 20.5 H14 V4') + p(head(14, 4, -90, 3.5)),
    'copy': rect(8, 8, 13, 13, 1.5) + p('M16 8 V4.5 Q16 3 14.5 3 H4.5 Q3 3 3 4.5 V14.5 Q3 16 4.5 16 H8'),
    'cut': p('M16 8 V4.5 Q16 3 14.5 3 H4.5 Q3 3 3 4.5 V14.5 Q3 16 4.5 16 H8') + p(dashed_rect(8, 8, 21, 21)),
    'paste': p('M16 8 V4.5 Q16 3 14.5 3 H4.5 Q3 3 3 4.5 V14.5 Q3 16 4.5 16 H8') + rect(7, 7, 15, 15, 2, True),
    'compact_view': compact_arrows(2.5, 21.5, 2.5),
    'compact_view_all': p(dashed_rect(2, 2, 22, 22, 2.0, 2.0)) + compact_arrows(6, 18, 1.5),
    'editor_tab': rect(3, 3, 18, 18, 2) + rect(6.5, 6.5, 4.5, 4.5) + p('M14 7 H17.5 M14 10.5 H17.5 M6.5 14.5 H12')
                  + solid('M22 14.5 V19.5 Q22 22 19.5 22 H14.5 Z'),
    'editor_window': rect(2, 3.5, 20, 17, 1.5) + p('M2 8 H22') + rect(5.5, 11, 4.5, 4.5) + p('M13 12 H18.5 M13 15.5 H18.5'),
    'rename': p('M11.5 7 H3.5 Q2 7 2 8.5 V15.5 Q2 17 3.5 17 H11.5 M16.5 7 H20.5 Q22 7 22 8.5 V15.5 Q22 17 20.5 17 H16.5')
              + p('M14 3 V21 M11.5 3 H16.5 M11.5 21 H16.5') + p('M5.5 12 H9'),
    'add_tab': rect(3, 3, 18, 18, 2) + p('M12 7.5 V16.5 M7.5 12 H16.5') + solid('M22 14.5 V19.5 Q22 22 19.5 22 H14.5 Z'),
    'close_tab': rect(3, 3, 18, 18, 2) + p('M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5') + solid('M22 14.5 V19.5 Q22 22 19.5 22 H14.5 Z'),
    'play': solid('M6 2.5 Q6 2 6.5 2.3 L20.5 11.5 Q21 12 20.5 12.5 L6.5 21.7 Q6 22 6 21.5 Z'),
    'stop': rect(4, 4, 16, 16, 2, True),
    'plus': p('M12 3 V21 M3 12 H21'),
    'minus': p('M3 12 H21'),
    'locked': p('M7.5 11 V6.5 A4.5 4.5 0 0 1 16.5 6.5 V11') + rect(4, 10.5, 16, 12, 2, True),
    'unlocked': p('M7.5 11 V5.5 A4.5 4.5 0 0 1 16.5 5.5 V6.5') + rect(4, 10.5, 16, 12, 2, True),
    'internal': circle(12, 12, 10) + dot(12, 12, 4),
    'effects': effects(),
    'synths': rect(2, 3, 20, 18, 1.5) + p('M2 11 H22 M7 11 V21 M12 11 V21 M17 11 V21')
              + ''.join(rect(x - 1.2, 11, 2.4, 5.5, 0.4, True) for x in (7, 12, 17))
              + ''.join(dot(x, 7, 1.5) for x in (6.5, 10.5, 14.5)) + p('M17.5 7 H19'),
    'panic': p('M12 3 L22 20.5 H2 Z') + p('M12 9.5 V14') + dot(12, 17.2, 1.25),
    'import': p('M15 8 V3 H7.5 L3 7.5 V21 H15 V16') + p('M7.5 3 V7.5 H3') + p('M22 12 H9.5') + p(head(9.5, 12, 180, 3.2)),
    'export': p('M15 8 V3 H7.5 L3 7.5 V21 H15 V16') + p('M7.5 3 V7.5 H3') + p('M9.5 12 H22') + p(head(22, 12, 0, 3.2)),
}

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, body in ICONS.items():
        with open(os.path.join(OUT, f'icon_{name}.svg'), 'w') as fh:
            fh.write(svg(body))
    print(len(ICONS), 'icons')
