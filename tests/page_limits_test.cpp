// The page check every page passes in the engine's job, as a table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/page_limits.h"

namespace {

cups_page_header2_t header(unsigned width, unsigned height, unsigned bitsPerPixel, unsigned bytesPerLine) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerPixel = bitsPerPixel;
  h.cupsBytesPerLine = bytesPerLine;
  return h;
}

struct HeaderCase {
  unsigned width, height, bitsPerPixel, bytesPerLine;
  bool printable;
};

// The one check every page passes in the engine's job, for the filter and the app alike.
TEST(PageProblem, TableOfHeaders) {
  const HeaderCase cases[] = {
      {576, 670, 8, 576, true},
      {575, 1678, 8, 575, true},
      {576, 10, 1, 72, true},
      {577, 10, 1, 73, true},
      // The width times 8 wraps in 32 bits to the 72 bytes the line holds.
      {0x20000048, 24, 8, 72, false},
      // Wider than the head: held only as wide as the head prints.
      {16385, 1, 8, 16385, true},
      // The widest stored row a band header can carry, and one dot more.
      {524256, 1, 1, 65532, true},
      {524257, 1, 1, 65533, false},
      // Past the page byte limit.
      {16384, 200000, 8, 16384, false},
      // Under the byte limit, but longer than the longest receipt: once 2.1 GB held.
      {16384, 131071, 8, 16384, false},
      {576, 77386, 8, 576, true},
      {576, 77387, 8, 576, false},
  };
  for (const HeaderCase& c : cases) {
    std::string problem = pageProblem(header(c.width, c.height, c.bitsPerPixel, c.bytesPerLine));
    EXPECT_EQ(problem.empty(), c.printable)
        << c.width << "x" << c.height << " at " << c.bitsPerPixel << " bits, " << c.bytesPerLine
        << " bytes per line: " << (problem.empty() ? "printable" : problem);
  }
}

}  // namespace
