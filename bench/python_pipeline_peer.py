"""A whole-process peer of the filter benchmark: what shop software written in
Python does for a receipt picture, from the interpreter's start to the bytes.

Usage: python_pipeline_peer.py PAGE.pgm > OUT
Loads the grey page with Pillow, reduces it with convert('1') (Floyd-Steinberg),
packs its rows (tobytes) and writes them to standard output.
"""
import sys

from PIL import Image


def main():
    page = Image.open(sys.argv[1])
    dots = page.convert("1").tobytes()
    sys.stdout.buffer.write(dots)


if __name__ == "__main__":
    main()
