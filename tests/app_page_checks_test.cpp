// The page header check every page passes and the app's picture sizes, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/page_checks.h"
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

struct SizeCase {
  unsigned width, height, printable, wantWidth, wantHeight;
};

TEST(PrintedSize, PixelsAreDots) {
  const SizeCase cases[] = {
      {576, 670, 576, 576, 670},    // as wide as the paper: 1:1
      {100, 40, 576, 100, 40},      // narrower: never enlarged
      {1200, 300, 576, 576, 144},   // wider: shrunk, proportions kept
      {800, 400, 576, 576, 288},    // landscape: shrunk, not turned
      {16384, 1, 576, 576, 1},      // at least one row
      {1153, 3, 576, 576, 1},
      {640, 480, 384, 384, 288},    // 58 mm paper
  };
  for (const SizeCase& c : cases) {
    PictureSize got = printedSize(c.width, c.height, c.printable);
    EXPECT_EQ(got.width, c.wantWidth) << c.width << "x" << c.height << " on " << c.printable;
    EXPECT_EQ(got.height, c.wantHeight) << c.width << "x" << c.height << " on " << c.printable;
  }
}

// Rows drawn as # (0) and . (255); each printed dot the average of the pixels it covers.
TEST(PictureShrinker, AveragesTheCoveredPixels) {
  const char* picture[] = {"##..", "##..", "#.#.", ".#.#"};
  PictureShrinker shrinker({4, 4}, {2, 2});
  std::vector<unsigned char> row(4), out(2);
  std::vector<std::vector<unsigned char>> printed;
  for (const char* text : picture) {
    for (int x = 0; x < 4; ++x) row[x] = text[x] == '#' ? 0 : 255;
    if (shrinker.addRow(row.data(), out.data())) printed.push_back(out);
  }
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], (std::vector<unsigned char>{0, 255}));
  EXPECT_EQ(printed[1], (std::vector<unsigned char>{128, 128}));
}

TEST(PictureShrinker, SameSizePassesRowsUnchanged) {
  PictureShrinker shrinker({3, 2}, {3, 2});
  unsigned char row[3] = {1, 2, 3}, out[3] = {};
  EXPECT_TRUE(shrinker.addRow(row, out));
  EXPECT_EQ(std::memcmp(row, out, 3), 0);
}

}  // namespace
