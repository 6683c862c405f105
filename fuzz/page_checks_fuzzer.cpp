// libFuzzer entry for the engine's page check: the input's first bytes are
// the sizes of a page header as a client may send them, checked as the job
// checks them; the rest is a picture shrunk to the paper row by row, as both
// front ends shrink a picture.
#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/page_capture.h"
#include "bitmap/page_limits.h"
#include "document/picture_fit.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  unsigned take(unsigned bytes) {
    unsigned value = 0;
    for (unsigned i = 0; i < bytes && size > 0; ++i, ++data, --size) value = value << 8 | *data;
    return value;
  }
};

// A header that passes is one the job then takes lines of: the page fits the
// limits, and the part of each line held is no longer than the line itself.
void checkHeader(const cups_page_header2_t& header) {
  if (!pageProblem(header).empty()) return;
  unsigned long long bytes = static_cast<unsigned long long>(header.cupsBytesPerLine) * header.cupsHeight;
  HeldLines held = heldLines(header, 576);
  if (header.cupsHeight > kMaxPageRows || bytes >= kMaxRawPageBytes || PageImageBytes(&header) >= kMaxRawPageBytes ||
      held.bytesPerLine > header.cupsBytesPerLine || held.width > header.cupsWidth) {
    std::abort();
  }
}

// The picture's width and height and the printable width, then its rows
// (repeated from the input's bytes): the shrink must give each printed row
// once, in order, within the sizes fittedSize gives, and each dot, a mean,
// must lie within the greys of the picture.
void checkShrink(Reader in) {
  // Pictures up to 1024 x 64, paper up to 1024 dots: enough for every
  // ratio and rounding, small enough for thousands of runs a second.
  unsigned width = in.take(2) % 1025, height = in.take(1) % 64 + 1, printable = in.take(2) % 1025;
  unsigned toWidth = 0, toHeight = 0;
  fittedSize(width, height, printable, &toWidth, &toHeight);
  if (width <= printable ? toWidth != width || toHeight != height : toWidth != printable || toHeight > height ||
                                                                        toHeight == 0) {
    std::abort();
  }
  if (width == 0 || toWidth == 0) return;
  unsigned char low = 255, high = 0;
  unsigned completed = 0;
  RowShrinker shrinker(width, height, toWidth, toHeight, [&](unsigned y, const unsigned char* out) {
    if (y != completed++) std::abort();
    for (unsigned x = 0; x < toWidth; ++x) {
      if (out[x] < low || out[x] > high) std::abort();
    }
  });
  std::vector<unsigned char> row(width);
  std::size_t at = 0;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned char& value : row) {
      value = at < in.size ? in.data[at] : 0;
      at = at + 1 < in.size ? at + 1 : 0;
      if (value < low) low = value;
      if (value > high) high = value;
    }
    shrinker.addRow(row.data());
  }
  if (completed != toHeight) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  // Only the sizes are checked; the rest of the header stays zero.
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.cupsWidth = in.take(4);
  header.cupsHeight = in.take(4);
  header.cupsBitsPerPixel = in.take(4);
  header.cupsBytesPerLine = in.take(4);
  checkHeader(header);
  checkShrink(in);
  return 0;
}
