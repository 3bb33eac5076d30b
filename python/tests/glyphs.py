"""Lines of drawn characters for the tests: four 7x7 glyphs A, B, C, D (dark strokes on a light,
slightly rippled ground), ten pixels apart; '?' is a smudge no class looks like."""
import numpy as np

PITCH = 10
INK = 40
GROUND = 200

_ROWS = {
    "A": ["..###..", ".#...#.", "#.....#", "#######", "#.....#", "#.....#", "#.....#"],
    "B": ["######.", "#.....#", "#.....#", "######.", "#.....#", "#.....#", "######."],
    "C": [".#####.", "#.....#", "#......", "#......", "#......", "#.....#", ".#####."],
    "D": ["#####..", "#....#.", "#.....#", "#.....#", "#.....#", "#....#.", "#####.."],
    "?": [".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."],
}
GLYPHS = {c: np.array([[ch == "#" for ch in row] for row in rows]) for c, rows in _ROWS.items()}
TRAINING_LINES = ["ABCDAB", "CDABCD", "BADCBA", "DCBADC"]


def canvas(width, height):
    y, x = np.mgrid[0:height, 0:width]
    return (GROUND + ((x * 7 + y * 3) % 5) * 2).astype(np.uint8)


def draw(picture, text, x0, y0):
    """Draws text with its first character centred at (x0, y0); a space leaves its cell empty."""
    for i, c in enumerate(text):
        if c == " ":
            continue
        cx = x0 + i * PITCH
        cell = picture[y0 - 3:y0 + 4, cx - 3:cx + 4]
        cell[GLYPHS[c]] = INK
    return picture


def line_picture(text, dx=0):
    return draw(canvas(20 + PITCH * len(text), 21), text, 10 + dx, 10)


LEARN_OPTIONS = dict(position_tolerance=1, trigger=20, max_ensemble_size=5, max_exit_attachments=8,
                     features_per_class=20, reading_trigger=0)


def training_set(varnozlc, lines=TRAINING_LINES):
    """The first occurrence of a character is its model (window -4..4, advance (PITCH, 0)), every
    later one an instance."""
    ts = varnozlc.TrainingSet(2.0, 0.5)
    modelled = set()
    for n, text in enumerate(lines):
        dx = n % 2
        ts.add_image(line_picture(text, dx))
        for i, c in enumerate(text):
            x, y = 10 + dx + i * PITCH, 10
            if c in modelled:
                ts.mark(c, x, y)
            else:
                modelled.add(c)
                ts.mark(c, x, y, window=(-4, -4, 4, 4), advance=(PITCH, 0))
    return ts
