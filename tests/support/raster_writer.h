// Test pages and the raster streams that carry them, written by libcups's own
// raster writer so that the filter reads exactly what the spooler would send.
#pragma once

#include <cups/raster.h>

#include <string>
#include <vector>

namespace testsupport {

struct RasterPage {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bitsPerPixel = 8;
  unsigned bitsPerColor = 8;
  unsigned bytesPerLine = 0;  // 0: the bytes that width pixels need
  unsigned numCopies = 1;
  cups_cspace_t colorSpace = CUPS_CSPACE_W;
  std::string data;  // the page's lines one after the other, written as they are
};

// The bytes per line that width pixels of the page's depth need.
unsigned neededBytesPerLine(unsigned width, unsigned bitsPerPixel);

// A page drawn as rows of '#' (black) and '.' (white) at the given depth:
// 1 bit (a 0 bit is black), 4 and 8 bits of grey, 24 bits (three equal
// bytes) and 32 bits (three equal bytes and a fourth byte of 255).
RasterPage drawnPage(const std::vector<std::string>& rows, unsigned bitsPerPixel);

// An 8-bit grey page from its samples, row by row.
RasterPage greyPage(unsigned width, unsigned height, const std::vector<unsigned char>& samples);

// The whole stream for the pages, in the given writer mode (CUPS_RASTER_WRITE
// for uncompressed v1, CUPS_RASTER_WRITE_COMPRESSED, CUPS_RASTER_WRITE_PWG).
std::string writeRaster(const std::vector<RasterPage>& pages, cups_mode_t mode = CUPS_RASTER_WRITE);

}  // namespace testsupport
