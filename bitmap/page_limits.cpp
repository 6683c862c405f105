#include "bitmap/page_limits.h"

#include <cstdio>

#include "bitmap/cximage.h"
#include "printer/commands.h"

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

unsigned long long PageImageBytes(const cups_page_header2_t* header) {
  unsigned long long storedBits = 0;
  switch (header->cupsBitsPerPixel) {
    case 1: case 4: case 8: case 24: storedBits = header->cupsBitsPerPixel; break;
    case 32: storedBits = 24; break;
    default: return 0;
  }
  unsigned long long rowBytes = storedRowBytes(header->cupsWidth, storedBits);
  if (header->cupsHeight != 0 && rowBytes > ~0ULL / header->cupsHeight) return ~0ULL;
  return rowBytes * header->cupsHeight;
}

std::string pageProblem(const cups_page_header2_t& header) {
  char text[160];
  // A band header carries the row width in two bytes; a wider page cannot be
  // described to the printer, so none of its work is worth doing.
  if (storedRowBytes(header.cupsWidth, 1) > static_cast<unsigned long long>(kBandMaxRowBytes)) {
    std::snprintf(text, sizeof text, "Page is %u dots wide, more than the printer can take", header.cupsWidth);
    return text;
  }
  // The page image's size follows cupsWidth, not the lines the stream carries,
  // so it is held to the raw page's limit: otherwise a header of 1-byte lines
  // under a great width or height has a few bytes of stream take gigabytes.
  // The raw page as sent is held to it too, whatever part of it is kept.
  if (PageImageBytes(&header) >= kMaxRawPageBytes ||
      static_cast<unsigned long long>(header.cupsBytesPerLine) * header.cupsHeight >= kMaxRawPageBytes) {
    return "Unable to allocate memory";
  }
  if (header.cupsHeight > kMaxPageRows) {
    std::snprintf(text, sizeof text, "Page is %u rows long, more than the %u rows of the longest receipt",
                  header.cupsHeight, kMaxPageRows);
    return text;
  }
  return {};
}
