"""Draws the bundled sample receipt: text, a logo and a grey photo-like area.

Writes receipt.png (576 dots wide, 72 mm at 203 dpi, 8-bit grey) and
receipt.pdf (the same picture as one page of exactly that size), so both
the image and the PDF paths of a CUPS chain can be fed the same receipt.
"""
import math
import sys
import zlib
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

WIDTH = 576          # 72 mm at 203 dpi
DPI = 203
MARGIN = 16
FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")

ITEMS = [
    ("Flat white", 1, "3.40"),
    ("Sourdough loaf", 1, "5.20"),
    ("Blueberry muffin", 2, "5.60"),
    ("Oat milk", 1, "0.50"),
]
TOTAL = "14.70"


def font(name, size):
    return ImageFont.truetype(str(FONT_DIR / name), size)


def logo(size):
    """A steaming cup in a ring: solid shapes and thin strokes, a test of both."""
    im = Image.new("L", (size, size), 255)
    d = ImageDraw.Draw(im)
    d.ellipse((2, 2, size - 3, size - 3), outline=0, width=6)
    s = size / 100
    d.rounded_rectangle((28 * s, 45 * s, 64 * s, 78 * s), radius=int(8 * s), fill=0)
    d.arc((56 * s, 50 * s, 76 * s, 68 * s), start=270, end=90, fill=0, width=int(5 * s))
    for x in (36, 46, 56):
        pts = [((x + 4 * math.sin(t / 3)) * s, (40 - t) * s) for t in range(0, 20)]
        d.line(pts, fill=0, width=max(2, int(3 * s)))
    return im


def photo(w, h):
    """A soft landscape in mid greys: sky gradient, sun, hills and some texture,
    so halftoning has smooth ramps as well as edges to work on."""
    sky = Image.linear_gradient("L").resize((w, h)).point(lambda v: 90 + v * 130 // 255)
    im = sky.copy()
    d = ImageDraw.Draw(im)
    d.ellipse((w * 0.68, h * 0.12, w * 0.84, h * 0.12 + w * 0.16), fill=245)
    for base, amp, period, shade in ((0.55, 0.08, 0.9, 150), (0.7, 0.06, 0.6, 105), (0.85, 0.04, 0.4, 60)):
        pts = [(x, h * base + h * amp * math.sin(x / w * 2 * math.pi / period + base * 7)) for x in range(0, w + 1, 4)]
        d.polygon(pts + [(w, h), (0, h)], fill=shade)
    im = im.filter(ImageFilter.GaussianBlur(2))
    # A few trees in front stay sharp.
    d = ImageDraw.Draw(im)
    for i, x in enumerate(range(30, w, 70)):
        top = h * (0.62 + 0.05 * (i % 3))
        d.polygon([(x, top), (x - 14, h * 0.9), (x + 14, h * 0.9)], fill=30 + 10 * (i % 4))
    d.rectangle((0, 0, w - 1, h - 1), outline=0, width=2)
    return im


def draw_receipt():
    title = font("DejaVuSans-Bold.ttf", 34)
    body = font("DejaVuSans.ttf", 22)
    bold = font("DejaVuSans-Bold.ttf", 24)
    small = font("DejaVuSansCondensed.ttf", 18)

    im = Image.new("L", (WIDTH, 760), 255)
    d = ImageDraw.Draw(im)
    y = MARGIN

    im.paste(logo(110), (MARGIN, y))
    d.text((MARGIN + 128, y + 14), "Corner Bakery", font=title, fill=0)
    d.text((MARGIN + 128, y + 60), "12 Mill Lane, Harbourside", font=small, fill=0)
    y += 130

    d.line((MARGIN, y, WIDTH - MARGIN, y), fill=0, width=3)
    y += 12
    d.text((MARGIN, y), "Receipt 000417   2024-03-08 09:41", font=small, fill=0)
    y += 34
    for name, qty, price in ITEMS:
        d.text((MARGIN, y), f"{qty} x {name}", font=body, fill=0)
        d.text((WIDTH - MARGIN, y), price, font=body, fill=0, anchor="ra")
        y += 32
    d.line((MARGIN, y + 4, WIDTH - MARGIN, y + 4), fill=0, width=1)
    y += 14
    d.text((MARGIN, y), "TOTAL", font=bold, fill=0)
    d.text((WIDTH - MARGIN, y), TOTAL, font=bold, fill=0, anchor="ra")
    y += 44

    ph = photo(WIDTH - 2 * MARGIN, 200)
    im.paste(ph, (MARGIN, y))
    y += ph.height + 12

    # A stepped grey scale shows each level the halftoning has to render.
    steps = 8
    step_w = (WIDTH - 2 * MARGIN) // steps
    for i in range(steps):
        x = MARGIN + i * step_w
        d.rectangle((x, y, x + step_w - 1, y + 28), fill=i * 255 // (steps - 1))
    d.rectangle((MARGIN, y, MARGIN + steps * step_w - 1, y + 28), outline=0, width=1)
    y += 40

    d.text((WIDTH // 2, y), "Thank you, see you soon!", font=body, fill=0, anchor="ma")
    y += 40
    return im.crop((0, 0, WIDTH, y))


def write_pdf(im, path):
    """One page of exactly the picture's size with the picture losslessly
    inside (Pillow would store grey as JPEG, which blurs the text)."""
    w_pt = im.width * 72 / DPI
    h_pt = im.height * 72 / DPI
    data = zlib.compress(im.tobytes(), 9)
    content = f"q {w_pt:.3f} 0 0 {h_pt:.3f} 0 0 cm /Im0 Do Q".encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w_pt:.3f} {h_pt:.3f}] "
        f"/Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>".encode(),
        f"<< /Type /XObject /Subtype /Image /Width {im.width} /Height {im.height} "
        f"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
        f"/Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream",
        f"<< /Length {len(content)} >>\nstream\n".encode() + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    Path(path).write_bytes(out)


def main():
    out_dir = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    im = draw_receipt()
    im.save(out_dir / "receipt.png", dpi=(DPI, DPI), optimize=True)
    write_pdf(im, out_dir / "receipt.pdf")
    print(f"receipt: {im.width}x{im.height} grey, {out_dir}/receipt.png and receipt.pdf")


if __name__ == "__main__":
    main()
