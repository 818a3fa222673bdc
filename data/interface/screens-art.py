# Draws the quest screen's, the map's and the story screen's pictures of the interface as RGBA PNG
# files (with zlib only): python3 data/interface/screens-art.py data/interface
import math, random, struct, sys, zlib, os

def write(path, img):
    h = len(img); w = len(img[0])
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in img)
    def chunk(t, c): return struct.pack('>I', len(c)) + t + c + struct.pack('>I', zlib.crc32(t + c) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

def canvas(w, h, c=(0, 0, 0, 0)): return [[c for _ in range(w)] for _ in range(h)]
def put(img, x, y, c):
    if 0 <= y < len(img) and 0 <= x < len(img[0]): img[y][x] = c
def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1): put(img, x, y, c)
def blend(a, b, t): return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))
def disc(img, cx, cy, r, c):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r: put(img, x, y, c)

out = sys.argv[1]
WHITE = (255, 255, 255, 255); GOLD = (255, 224, 64, 255); INK = (70, 45, 25, 255)

# quests.png, 128 x 128 (the console draws square textures of a power of two), in its top rows: the ticked box at (6, 3), the empty box at (35, 3), each 19 x 16; the down
# arrow at (63, 3) and the up arrow at (92, 3), each 28 x 16.
q = canvas(128, 128)
for bx in (6, 35):
    rect(q, bx + 1, 4, bx + 17, 18, (20, 30, 60, 200))
    for i in range(bx + 1, bx + 17): put(q, i, 4, WHITE); put(q, i, 17, WHITE)
    for j in range(4, 18): put(q, bx + 1, j, WHITE); put(q, bx + 16, j, WHITE)
for i in range(5):  # the tick: down to the right, then up
    for t in range(2): put(q, 6 + 4 + i, 10 + i + t, GOLD)
for i in range(9):
    for t in range(2): put(q, 6 + 8 + i, 14 - i + t - 1, GOLD)
for ax, up in ((63, False), (92, True)):
    for row in range(12):
        half = row if up else 11 - row
        for x in range(14 - half - 1, 14 + half + 1): put(q, ax + x, 5 + row, GOLD)
write(os.path.join(out, 'quests.png'), q)

# The map, 256 x 256 texels in four quarters of 128: parchment, the sea to the east, hills, woods,
# a river and a coast line.
random.seed(7)
PAPER = (214, 190, 140, 255); SEA = (96, 136, 160, 255); HILL = (150, 120, 80, 255)
WOOD = (80, 112, 60, 255); RIVER = (80, 120, 150, 255)
m = canvas(256, 256)
for y in range(256):
    for x in range(256):
        coast = 200 + 18 * math.sin(y / 23.0) + 8 * math.sin(y / 7.0)
        n = random.random() * 0.06
        if x > coast: c = blend(SEA, (60, 100, 130, 255), (x - coast) / 60.0 + n)
        elif x > coast - 3: c = (120, 90, 60, 255)
        else: c = blend(PAPER, (190, 160, 110, 255), n + 0.15 * math.sin(x / 40.0) * math.sin(y / 33.0))
        m[y][x] = c
for cx, cy, r in ((150, 60, 14), (170, 80, 10), (130, 40, 9), (60, 190, 11), (40, 170, 8)):
    for k in range(3):  # a hill: three ridges of ink
        for a in range(-60, 61):
            t = math.radians(a); rr = r - k * 3
            put(m, int(cx + rr * math.sin(t)), int(cy - rr * math.cos(t) * 0.6 + k * 2), HILL)
for cx, cy in [(48 + 9 * i + (j % 2) * 4, 72 + 8 * j) for i in range(5) for j in range(4)]:
    disc(m, cx, cy, 3.2, WOOD); put(m, int(cx), int(cy + 4), INK)
for y in range(256):  # the river, from the hills to the sea
    x = int(120 + 30 * math.sin(y / 40.0) + y * 0.25)
    if y > 30:
        for d in range(-1, 2): put(m, x + d, y, RIVER)
for y in range(0, 256, 2):  # the frame
    for x in (1, 254): put(m, x, y, INK); put(m, y, 1, INK); put(m, y, 254, INK)
for name, x0, y0 in (('map-ul.png', 0, 0), ('map-ur.png', 128, 0), ('map-ll.png', 0, 128), ('map-lr.png', 128, 128)):
    write(os.path.join(out, name), [row[x0:x0 + 128] for row in m[y0:y0 + 128]])

# map-marks.png, 256 x 256: the star at (0, 0), 19 x 19; the demo lands' trail at (0, 20), 24 x
# 100, up from the map's south edge; the glade's trail at (26, 20), 104 x 92, from the glade down to
# the demo lands; the indicator, a ring, at (135, 3), 121 x 118.
p = canvas(256, 256)
RED = (170, 30, 20, 255)
for y in range(19):  # a five-pointed star
    for x in range(19):
        dx = x + 0.5 - 9.5; dy = y + 0.5 - 9.5
        ang = math.atan2(dy, dx); rr = math.hypot(dx, dy)
        lim = 4 + 5.5 * (0.5 + 0.5 * math.cos(5 * (ang + math.pi / 2)))
        if rr <= lim: put(p, x, y, GOLD if rr < lim - 1.2 else INK)
for j in range(0, 100, 6):  # dashes down the first trail
    for t in range(3):
        for d in range(-1, 2): put(p, 12 + d, 20 + j + t, RED)
for s in range(0, 100, 6):  # dashes from (2, 2) to (102, 89) of the second trail
    for t in range(3):
        f = (s + t) / 100.0
        x = 26 + 2 + f * 100; y = 20 + 2 + f * 87 + 6 * math.sin(f * math.pi)
        for d in range(-1, 2): put(p, int(x + d), int(y), RED)
for y in range(118):
    for x in range(121):
        dx = (x + 0.5 - 60.5) / 60.5; dy = (y + 0.5 - 59) / 59.0
        r = math.hypot(dx, dy)
        if 0.78 <= r <= 0.95: put(p, 135 + x, 3 + y, (200, 40, 30, 220))
        elif 0.74 <= r < 0.78 or 0.95 < r <= 0.99: put(p, 135 + x, 3 + y, (60, 10, 10, 160))
write(os.path.join(out, 'map-marks.png'), p)

# The story picture, drawn as it shows (640 x 268 pixels, the top 60 % of the screen) and kept as
# 256 x 256 texels in four quarters of 128: a dusk sky over dark hills, and on a raised platform a
# chest between two standing guards.
W, H = 640, 268
s = canvas(W, H)
for y in range(H):
    for x in range(W):
        sky = blend((40, 40, 90, 255), (230, 140, 80, 255), y / 170.0) if y < 170 else (230, 140, 80, 255)
        hill = 165 + 22 * math.sin(x / 75.0) + 10 * math.sin(x / 27.0)
        s[y][x] = sky if y < hill else blend((40, 50, 40, 255), (20, 25, 20, 255), (y - hill) / 80.0)
disc(s, 500, 80, 20, (255, 220, 150, 255))
rect(s, 175, 200, 465, 268, (90, 85, 80, 255))
rect(s, 175, 200, 465, 205, (140, 130, 120, 255))
rect(s, 290, 165, 350, 200, (110, 70, 30, 255)); rect(s, 284, 156, 356, 170, (140, 90, 40, 255))
rect(s, 314, 174, 326, 188, GOLD)
DARK = (30, 30, 35, 255)
for gx in (225, 410):  # the guards: a head, a body, two legs, a spear
    disc(s, gx, 128, 9, DARK); rect(s, gx - 10, 137, gx + 12, 178, DARK)
    rect(s, gx - 10, 178, gx - 2, 200, DARK); rect(s, gx + 4, 178, gx + 12, 200, DARK)
    rect(s, gx + 17, 98, gx + 20, 200, (60, 50, 40, 255)); rect(s, gx + 15, 92, gx + 22, 102, (180, 180, 190, 255))
t = [[s[min(H - 1, int((v + 0.5) * H / 256))][min(W - 1, int((u + 0.5) * W / 256))] for u in range(256)]
     for v in range(256)]
for name, x0, y0 in (('story-ul.png', 0, 0), ('story-ur.png', 128, 0), ('story-ll.png', 0, 128), ('story-lr.png', 128, 128)):
    write(os.path.join(out, name), [row[x0:x0 + 128] for row in t[y0:y0 + 128]])
