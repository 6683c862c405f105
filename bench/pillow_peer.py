"""The peer of the filter benchmark: Pillow's reductions of the same grey page.

Usage: pillow_peer.py PAGE.pgm RUNS
Loads the page once, then times Floyd-Steinberg (convert('1')) and the plain
threshold (convert('1') without dithering: white from grey 128 up, the same
split as the filter's threshold) RUNS times each. Prints the two median times
in seconds on one line.
"""
import statistics
import sys
import time

from PIL import Image


def median_seconds(convert, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        convert()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    page = Image.open(sys.argv[1])
    page.load()
    runs = int(sys.argv[2])
    floyd_steinberg = median_seconds(lambda: page.convert("1"), runs)
    threshold = median_seconds(lambda: page.convert("1", dither=Image.Dither.NONE), runs)
    print(f"{floyd_steinberg:.6f} {threshold:.6f}")


if __name__ == "__main__":
    main()
