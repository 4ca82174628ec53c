"""Picture files for the photo tests, made with ImageMagick's convert from raw pixels
or from the face detector package's sample photo; and the pixels of window screenshots."""

import os
import subprocess

import harness

ID_WIDTH, ID_HEIGHT = 295, 413
ID_PIXELS = ID_WIDTH * ID_HEIGHT  # 121,835
MAX_LIFE_PHOTO_BYTES = 5 * 1024 * 1024
FACES = os.path.join(harness.SOURCE_DIR, "ui", "node_modules", "tracking", "examples", "assets", "faces.jpg")

WHITE = (255, 255, 255)
# Neither white nor blue: no channel above 200 besides red, blue below red.
RED = (200, 30, 30)


def convert(args, data=None):
    return subprocess.run(["convert", *args], input=data, stdout=subprocess.PIPE, check=True).stdout


def from_pixels(path, width, height, rgb, quality=100):
    """A picture from raw RGB bytes; JPEG at the given quality without chroma subsampling."""
    extra = ["-quality", str(quality), "-sampling-factor", "1x1"] if path.endswith((".jpg", ".jpeg")) else []
    convert(["-size", "%dx%d" % (width, height), "-depth", "8", "rgb:-", *extra, path], bytes(rgb))
    return path


def background_count(path):
    """Pixels on a white or blue ground, counted as the page counts them, after decoding."""
    raw = convert([path, "-depth", "8", "rgba:-"])
    n = 0
    for i in range(0, len(raw), 4):
        r, g, b, a = raw[i], raw[i + 1], raw[i + 2], raw[i + 3]
        if a > 0 and ((b > r and b > g) or (r > 200 and g > 200 and b > 200)):
            n += 1
    return n


def size_of(path):
    out = convert([path, "-format", "%w %h", "info:"]).decode().split()
    return int(out[0]), int(out[1])


def ground(path, white_pixels):
    """295 × 413: the first white_pixels pixels (row by row) white, the rest red."""
    rgb = bytearray()
    for p in range(ID_PIXELS):
        rgb += bytes(WHITE if p < white_pixels else RED)
    from_pixels(path, ID_WIDTH, ID_HEIGHT, rgb)
    counted = background_count(path)
    if counted != white_pixels:
        raise harness.HarnessError("%s decodes with %d ground pixels, not %d" % (path, counted, white_pixels))
    return path


def face(path, blue=False, scale=1):
    """One face of the detector's sample photo at 295 × 413 times scale (its own proportions
    kept); blue: toned blue all over, so that every pixel is on a blue ground."""
    size = "%dx%d!" % (ID_WIDTH * scale, ID_HEIGHT * scale)
    args = [FACES, "-crop", "200x280+180+60", "+repage", "-resize", size]
    if blue:
        args += ["-colorspace", "Gray", "-type", "TrueColor", "-channel", "R", "-evaluate", "multiply", "0.8",
                 "-channel", "G", "-evaluate", "multiply", "0.8", "-channel", "B", "-evaluate", "multiply", "0.8",
                 "-evaluate", "add", "20%", "+channel"]
    convert(args + ["-quality", "92", path])
    return path


def square(path, side=600, black=300):
    """side × side white with a black square of `black` pixels in the middle."""
    lo, hi = (side - black) // 2, (side + black) // 2
    rgb = bytearray()
    for y in range(side):
        for x in range(side):
            rgb += b"\0\0\0" if lo <= x < hi and lo <= y < hi else bytes(WHITE)
    return from_pixels(path, side, side, rgb, quality=95)


def plain(path, width, height, colour=(90, 140, 60), quality=90):
    return from_pixels(path, width, height, bytes(colour) * (width * height), quality)


def transparent_png(path, width=120, height=90):
    """White, and every pixel fully transparent."""
    convert(["-size", "%dx%d" % (width, height), "xc:rgba(255,255,255,0)", "PNG32:" + path])
    return path


def corrupt_jpeg(path):
    """A JPEG start marker and header, then bytes that no decoder takes."""
    with open(path, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + b"\x13\x37" * 2000)
    return path


def padded(source, path, size):
    """The picture source followed by zero bytes up to exactly `size` bytes (decoders stop at its end)."""
    with open(source, "rb") as f:
        data = f.read()
    if len(data) > size:
        raise harness.HarnessError("%s is larger than %d bytes" % (source, size))
    with open(path, "wb") as f:
        f.write(data + b"\0" * (size - len(data)))
    return path


def text_file(path):
    with open(path, "w", encoding="utf-8") as f:
        f.write("这不是照片\n")
    return path


def crop(png, rect):
    """The RGB bytes of a rectangle (x, y, width, height in CSS pixels) of a screenshot."""
    x, y, w, h = (int(round(v)) for v in rect)
    return convert(["png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"], png)


def dark_pixels(rgb, below=128):
    """How many pixels of raw RGB bytes are darker than `below` (luma, 0 to 255): the ink of
    dark text on a light ground."""
    n = 0
    for i in range(0, len(rgb) - 2, 3):
        if 299 * rgb[i] + 587 * rgb[i + 1] + 114 * rgb[i + 2] < below * 1000:
            n += 1
    return n
