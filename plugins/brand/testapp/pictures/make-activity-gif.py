# Writes an 8-frame looping spinner GIF (16x16) with a 4-entry palette, without any library.
import math, struct, sys
W = H = 16
FRAMES = 8
palette = [(255, 255, 255), (30, 111, 217), (165, 196, 238), (0, 0, 0)]

def frame(k):
    px = []
    for y in range(H):
        for x in range(W):
            dx, dy = x + 0.5 - 8, y + 0.5 - 8
            r = math.hypot(dx, dy)
            c = 0
            if 4.0 <= r <= 7.2:
                a = (math.degrees(math.atan2(dy, dx)) + 360) % 360
                seg = int(a // 45)
                c = 1 if seg == k else 2
                # gaps between the segments
                if (a % 45) < 8:
                    c = 0
            px.append(c)
    return px

def lzw(px):
    # Code size 3 throughout: a clear code every two pixels keeps the table from growing.
    codes = []
    for i in range(0, len(px), 2):
        codes.append(4)
        codes.extend(px[i:i + 2])
    codes.append(5)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xff)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xff)
    data = bytearray([2])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        data += bytes([len(chunk)]) + chunk
    data += b'\x00'
    return data

g = bytearray(b'GIF89a')
g += struct.pack('<HHBBB', W, H, 0x80 | 0x01, 0, 0)
for c in palette:
    g += bytes(c)
g += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
for k in range(FRAMES):
    g += b'\x21\xf9\x04' + struct.pack('<BHBB', 0x09, 10, 0, 0)  # transparent index 0, restore background, 100 ms
    g += b'\x2c' + struct.pack('<HHHHB', 0, 0, W, H, 0)
    g += lzw(frame(k))
g += b'\x3b'
open(sys.argv[1], 'wb').write(g)
