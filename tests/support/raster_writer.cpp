/*
 * Builds raster pages in memory and serialises them through libcups into a string, without
 * touching a file. A page comes from a text drawing or from grey samples, and holds its lines
 * packed at its own depth with no check against its header fields. The writer turns each page into
 * a header followed by those bytes, and libcups hands its output piece by piece to a callback that
 * appends to the string. Malformed drawings and failures to open the writer or write a header
 * surface as exceptions.
 */
#include "tests/support/raster_writer.h"

#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// The write callback for cupsRasterOpenIO, with the target string as its context. Returning the
// full count tells libcups that nothing is left to write.
ssize_t appendToString(void* ctx, unsigned char* buffer, size_t bytes) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<char*>(buffer), bytes);
  return static_cast<ssize_t>(bytes);
}

}  // namespace

// Rounds up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2. The product is taken in 64
// bits so that a large width can't wrap before the division.
unsigned neededBytesPerLine(unsigned width, unsigned bitsPerPixel) {
  return static_cast<unsigned>((static_cast<unsigned long long>(width) * bitsPerPixel + 7) / 8);
}

RasterPage drawnPage(const std::vector<std::string>& rows, unsigned bitsPerPixel) {
  RasterPage page;
  page.height = static_cast<unsigned>(rows.size());
  page.width = rows.empty() ? 0 : static_cast<unsigned>(rows[0].size());
  page.bitsPerPixel = bitsPerPixel;
  page.bitsPerColor = bitsPerPixel >= 24 ? 8 : bitsPerPixel;
  page.colorSpace = bitsPerPixel >= 24 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
  unsigned bpl = neededBytesPerLine(page.width, bitsPerPixel);
  for (const std::string& row : rows) {
    if (row.size() != page.width) throw std::invalid_argument("ragged drawing");
    // Starting from zero bytes leaves black pixels and the padding bits at the line's end already
    // done; the packed depths only set bits for white.
    std::string line(bpl, '\0');
    for (unsigned x = 0; x < page.width; ++x) {
      bool white = row[x] != '#';
      switch (bitsPerPixel) {
        case 1:
          // The leftmost pixel is the highest bit: x = 9 sets 0x80 >> 1 = 0x40 in byte 1.
          if (white) line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
          break;
        case 4:
          // An even x takes the high half of its byte, an odd one the low half.
          if (white) line[x / 2] = static_cast<char>(line[x / 2] | (x % 2 ? 0x0F : 0xF0));
          break;
        case 8:
          line[x] = white ? '\xFF' : '\0';
          break;
        case 24:
          std::memset(&line[3 * x], white ? 0xFF : 0x00, 3);
          break;
        case 32:
          std::memset(&line[4 * x], white ? 0xFF : 0x00, 3);
          line[4 * x + 3] = '\xFF';
          break;
        default:
          // Reached only from a pixel, so a drawing without pixels passes at any depth.
          throw std::invalid_argument("no drawing at this depth");
      }
    }
    page.data += line;
  }
  return page;
}

RasterPage greyPage(unsigned width, unsigned height, const std::vector<unsigned char>& samples) {
  if (samples.size() != static_cast<size_t>(width) * height) throw std::invalid_argument("sample count");
  RasterPage page;
  page.width = width;
  page.height = height;
  page.data.assign(samples.begin(), samples.end());
  return page;
}

std::string writeRaster(const std::vector<RasterPage>& pages, cups_mode_t mode) {
  std::string stream;
  cups_raster_t* ras = cupsRasterOpenIO(appendToString, &stream, mode);
  if (!ras) throw std::runtime_error("cupsRasterOpenIO failed");
  for (const RasterPage& page : pages) {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    std::strcpy(header.MediaClass, "PwgRaster");
    header.HWResolution[0] = header.HWResolution[1] = 203;
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsBitsPerPixel = page.bitsPerPixel;
    header.cupsBitsPerColor = page.bitsPerColor;
    // An explicit line length changes only the header, never the data, so a test can declare a
    // length that its bytes don't match.
    header.cupsBytesPerLine =
        page.bytesPerLine ? page.bytesPerLine : neededBytesPerLine(page.width, page.bitsPerPixel);
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = page.colorSpace;
    header.NumCopies = page.numCopies;
    // Points, rounded down: 576 dots at 203 dpi give 576 * 72 / 203 = 204.
    header.PageSize[0] = page.width * 72 / 203;
    header.PageSize[1] = page.height * 72 / 203;
    if (!cupsRasterWriteHeader2(ras, &header)) throw std::runtime_error("cupsRasterWriteHeader2 failed");
    // A page without data leaves just its header in the stream.
    if (!page.data.empty()) {
      std::string copy = page.data;  // the writer takes a non-const buffer
      cupsRasterWritePixels(ras, reinterpret_cast<unsigned char*>(&copy[0]),
                            static_cast<unsigned>(copy.size()));
    }
  }
  cupsRasterClose(ras);
  return stream;
}

}  // namespace testsupport
