// The model's own print head through the built filter: the feed counted in
// the dots of its resolution, and rows cut to the dots its head has, with one
// INFO line a job saying how many were cut.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

constexpr const char* kPrologue = "1B 40 1F 28 73 01 00 00";

// FeedDist counts 3 mm steps; whole dots a millimetre at each resolution.
TEST(Feed, InTheDotsOfTheResolution) {
  struct Case {
    const char* options;
    const char* feed;
  } cases[] = {
      // 180 dpi: 7 dots a millimetre, 3 mm is 21 dots.
      {"FeedDist=1 Resolution=180", "1B 4A 15"},
      {"FeedDist=5 Resolution=180dpi", "1B 4A 69"},
      {"FeedDist=12 Resolution=180", "1B 4A FC"},
      // Past one ESC J's 255 dots the feed goes on in a second command.
      {"FeedDist=13 Resolution=180", "1B 4A FF 1B 4A 12"},
      // The values of before keep their bytes.
      {"FeedDist=1", "1B 4A 18"},
      {"FeedDist=1 Resolution=203", "1B 4A 18"},
      {"FeedDist=1 Resolution=150", "1B 4A 18"},
      {"FeedDist=1 Resolution=300", "1B 4A 24"},
  };
  RasterPage blank = drawnPage({"....", "...."}, 8);
  for (const Case& c : cases) {
    RunResult r = runFilter(c.options, writeRaster({blank}));
    EXPECT_EQ(hex(r.out), hex(unhex(std::string(kPrologue) + " | 00 1D 0C | " + c.feed + " 1B 40"))) << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
  }
}

// A page of 40 black dots a row, two rows; the page image stores a row in 8
// bytes, which go out whole when no head width is known.
TEST(HeadDots, RowsCutToTheHead) {
  const std::string black(40, '#');
  struct Case {
    const char* options;
    const char* band;  // the GS v 0 band the page prints as
    int cutDots;       // dots the INFO line names; 0: no line
  } cases[] = {
      {"", "1D 76 30 00 08 00 02 00 FF FF FF FF FF 00 00 00 FF FF FF FF FF 00 00 00", 0},
      {"HeadDots=0", "1D 76 30 00 08 00 02 00 FF FF FF FF FF 00 00 00 FF FF FF FF FF 00 00 00", 0},
      {"HeadDots=-8", "1D 76 30 00 08 00 02 00 FF FF FF FF FF 00 00 00 FF FF FF FF FF 00 00 00", 0},
      {"HeadDots=64", "1D 76 30 00 08 00 02 00 FF FF FF FF FF 00 00 00 FF FF FF FF FF 00 00 00", 0},
      // A head wider than the page but narrower than its stored row: the
      // blank stored bytes past the head are not sent.
      {"HeadDots=48", "1D 76 30 00 06 00 02 00 FF FF FF FF FF 00 FF FF FF FF FF 00", 0},
      {"HeadDots=40", "1D 76 30 00 05 00 02 00 FF FF FF FF FF FF FF FF FF FF", 0},
      // Narrower than the page: its first dots, the last byte cleared past the head.
      {"HeadDots=36", "1D 76 30 00 05 00 02 00 FF FF FF FF F0 FF FF FF FF F0", 4},
      {"HeadDots=16", "1D 76 30 00 02 00 02 00 FF FF FF FF", 24},
      {"HeadDots=1", "1D 76 30 00 01 00 02 00 80 80", 39},
  };
  for (const Case& c : cases) {
    RasterPage page = drawnPage({black, black}, 8);
    page.numCopies = 1;
    // Two pages: the INFO line comes once for the job.
    RunResult r = runFilter(c.options, writeRaster({page, page}));
    std::string pageBytes = std::string("00 ") + c.band + " 1D 0C";
    EXPECT_EQ(hex(r.out), hex(unhex(std::string(kPrologue) + " | " + pageBytes + " | " + pageBytes + " | 1B 40")))
        << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
    std::string info = "INFO: The page is 40 dots wide and the print head ";
    size_t at = r.err.find(info);
    if (c.cutDots == 0) {
      EXPECT_EQ(at, std::string::npos) << c.options << "\n" << r.err;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << c.options << "\n" << r.err;
    EXPECT_EQ(r.err.find(info, at + 1), std::string::npos) << "said twice: " << r.err;
    std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_EQ(line, info + std::to_string(40 - c.cutDots) + ": " + std::to_string(c.cutDots) +
                        " dots of each row are cut off")
        << c.options;
  }
}

}  // namespace
