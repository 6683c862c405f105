#include "bitmap/page_limits.h"

#include "bitmap/cximage.h"

HeldLines heldLines(const cups_page_header2_t& header, int headDots) {
  unsigned width = header.cupsWidth;
  // A page without columns keeps its lines, for the image to refuse.
  if (width == 0) return {header.cupsWidth, header.cupsBytesPerLine};
  if (headDots > 0 && width > static_cast<unsigned>(headDots)) width = static_cast<unsigned>(headDots);
  unsigned long long bits = header.cupsBitsPerPixel;
  unsigned long long bytes = 0;
  switch (header.cupsBitsPerPixel) {
    // The page image takes these lines over where they have its row length.
    case 1: case 4: case 8: bytes = storedRowBytes(width, bits); break;
    // These become grey pixel by pixel: whole pixels are all that count.
    case 24: case 32: bytes = (width * bits + 7) / 8; break;
    default: return {header.cupsWidth, header.cupsBytesPerLine};
  }
  if (bytes > header.cupsBytesPerLine) bytes = header.cupsBytesPerLine;
  return {width, static_cast<unsigned>(bytes)};
}
