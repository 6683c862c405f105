// Pages through the filter under the fixed threshold: every raster depth, the
// print bitmap's row layout and fill bits, the bands, copies, trimming, and
// pages the filter refuses or receives cut short.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/expected_output.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

const std::string kPrologue = "1B 40 1F 28 73 01 00 00";

RunResult thresholdJob(const std::vector<RasterPage>& pages, const std::string& extra = "") {
  return runFilter("ImageAlgorithm=0 " + extra, writeRaster(pages));
}

const Drawing kPicture = {
    "#..#......#",
    ".##.......#",
    "...........",
    "#.#.#.#.#.#",
};

TEST(PagePipeline, EveryAcceptedDepthPrintsTheSameDots) {
  for (unsigned bpp : {1u, 4u, 8u, 24u, 32u}) {
    RunResult r = thresholdJob({drawnPage(kPicture, bpp)});
    EXPECT_EQ(hex(r.out), onePageJob(bandsOf(kPicture))) << bpp << " bits per pixel";
    EXPECT_EQ(r.err, "PAGE: 1 1\nINFO: Ready to print.\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(PagePipeline, OneBitRasterIsComplementedByteForByte) {
  RasterPage page;
  page.width = 576;
  page.height = 3;
  page.bitsPerPixel = page.bitsPerColor = 1;
  for (int i = 0; i < 72 * 3; ++i) page.data += static_cast<char>((i * 37 + 11) & 0xFF);
  page.data[72 * 3 - 1] = '\x00';  // the last row keeps a dot, so nothing is trimmed
  std::string rows;
  for (char c : page.data) rows += static_cast<char>(~c);
  RunResult r = thresholdJob({page});
  EXPECT_EQ(hex(r.out), onePageJob(bandsOf(rows, 72)));
}

// Black 1-bit lines: every dot printed, every fill bit left blank.
TEST(PagePipeline, FillBitsAreBlankAtEveryWidth) {
  struct Case {
    unsigned width;
    const char* row;
  } cases[] = {
      {576, nullptr},
      {512, nullptr},
      {500, nullptr},  // 64 bytes: 62 full, then F0, then 00
      {1, "80 00 00 00"},
      {33, "FF FF FF FF 80 00 00 00"},
  };
  for (const Case& c : cases) {
    RasterPage page;
    page.width = c.width;
    page.height = 2;
    page.bitsPerPixel = page.bitsPerColor = 1;
    page.data = std::string(2 * neededBytesPerLine(c.width, 1), '\0');
    std::string row;
    if (c.row) {
      row = unhex(c.row);
    } else {
      size_t rowBytes = 4 * ((c.width + 31) / 32);
      row = std::string(c.width / 8, '\xFF');
      if (c.width % 8) row += static_cast<char>(0xFF00 >> (c.width % 8));
      row.resize(rowBytes, '\0');
    }
    RunResult r = thresholdJob({page});
    EXPECT_EQ(hex(r.out), onePageJob(bandsOf(row + row, row.size()))) << c.width;
  }
}

// One pixel per case, on one row; '#' where the threshold must print a dot.
TEST(PagePipeline, ThresholdBoundaryAtEachDepth) {
  struct Case {
    const char* what;
    unsigned bpp;
    const char* line;  // raster bytes
    const char* dots;
  } cases[] = {
      {"8 bit 127 / 128", 8, "7F 80 00 FF", "#.#."},
      {"4 bit 7 / 8", 4, "78 0F", "#.#."},
      {"24 bit greys", 24,
       "FF FF FF  00 00 00  80 80 80  7F 7F 7F  FF 00 00  00 FF 00  00 00 FF  00 DA 00  00 DB 00",
       ".#.##.##."},
      // The fourth byte never counts.
      {"32 bit greys", 32, "FF FF FF 00  00 00 00 FF  80 80 80 00  7F 7F 7F 80  0A 14 1E 00  0A 14 1E FF",
       ".#.###"},
  };
  for (const Case& c : cases) {
    RasterPage page;
    page.bitsPerPixel = c.bpp;
    page.bitsPerColor = c.bpp >= 24 ? 8 : c.bpp;
    page.colorSpace = c.bpp >= 24 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
    page.data = unhex(c.line);
    std::string dots = c.dots;
    page.width = static_cast<unsigned>(dots.size());
    page.height = 1;
    RunResult r = thresholdJob({page});
    EXPECT_EQ(hex(r.out), onePageJob(bandsOf(Drawing{dots}))) << c.what;
  }
}

TEST(PagePipeline, BandsHoldTwentyFourRowsAndTheRest) {
  struct Case {
    int rows;
    const char* heights;
  } cases[] = {{23, "17"}, {24, "18"}, {25, "18 01"}, {49, "18 18 01"}};
  for (const Case& c : cases) {
    Drawing picture(c.rows, "#...");
    RunResult r = thresholdJob({drawnPage(picture, 8)});
    std::string expected = onePageJob(bandsOf(picture));
    EXPECT_EQ(hex(r.out), expected) << c.rows;
    std::string heights;
    for (size_t at = r.out.find(unhex("1D 76 30 00")); at != std::string::npos;
         at = r.out.find(unhex("1D 76 30 00"), at + 1))
      heights += (heights.empty() ? "" : " ") + hex(r.out.substr(at + 6, 1));
    EXPECT_EQ(heights, c.heights) << c.rows;
  }
}

TEST(PagePipeline, CopiesRepeatTheWholePage) {
  Drawing picture(30, "..#.");
  for (unsigned copies : {0u, 1u, 3u}) {
    RasterPage page = drawnPage(picture, 8);
    page.numCopies = copies;
    RunResult r = thresholdJob({page});
    EXPECT_EQ(hex(r.out), onePageJob(bandsOf(picture, copies))) << copies;
    EXPECT_EQ(r.err, "PAGE: 1 " + std::to_string(copies) + "\nINFO: Ready to print.\n");
  }
}

TEST(PagePipeline, TrailingBlankRowsAreDroppedUnlessBlankSpaceIsOff) {
  const Drawing picture = {"....", "#...", "....", "...#", "....", "...."};
  const Drawing printed = {"....", "#...", "....", "...#"};
  const Drawing blank(5, "....");
  EXPECT_EQ(hex(thresholdJob({drawnPage(picture, 8)}).out), onePageJob(bandsOf(printed)));
  EXPECT_EQ(hex(thresholdJob({drawnPage(picture, 8)}, "BlankSpace=0").out), onePageJob(bandsOf(picture)));
  EXPECT_EQ(hex(thresholdJob({drawnPage(blank, 8)}).out), onePageJob(""));
  EXPECT_EQ(hex(thresholdJob({drawnPage(blank, 8)}, "BlankSpace=0").out), onePageJob(bandsOf(blank)));
  // A dot in the last byte of the last row keeps the row.
  Drawing lastDot(2, std::string(40, '.'));
  lastDot[1][39] = '#';
  EXPECT_EQ(hex(thresholdJob({drawnPage(lastDot, 1)}).out), onePageJob(bandsOf(lastDot)));
}

TEST(PagePipeline, WideRowsCarryTheirWidthInTwoHeaderBytes) {
  RasterPage page = drawnPage({std::string(2400, '#')}, 8);
  RunResult r = thresholdJob({page});
  ASSERT_GE(r.out.size(), 18u);
  EXPECT_EQ(hex(r.out.substr(9, 8)), "1D 76 30 00 2C 01 01 00");
}

// Depths the page image does not take, and pages without width, are framed,
// counted and reported, and send nothing.
TEST(PagePipeline, RefusedPagesAreFramedAndCounted) {
  struct Case {
    unsigned bpp, width, bytesPerLine;
  } cases[] = {{2, 4, 1}, {16, 4, 8}, {8, 0, 4}};
  for (const Case& c : cases) {
    RasterPage page;
    page.bitsPerPixel = c.bpp;
    page.bitsPerColor = c.bpp == 16 ? 16 : c.bpp;
    page.width = c.width;
    page.height = 2;
    page.bytesPerLine = c.bytesPerLine;
    page.data = std::string(2 * c.bytesPerLine, '\0');
    RasterPage next = drawnPage({"#"}, 8);
    RunResult r = thresholdJob({page, next});
    EXPECT_EQ(hex(r.out), hex(unhex(kPrologue + " 00 1D 0C 00") + bandsOf(Drawing{"#"}) + unhex("1D 0C 1B 40")))
        << c.bpp << " bits, width " << c.width;
    EXPECT_EQ(r.err, "PAGE: 1 1\nPAGE: 2 1\nINFO: Ready to print.\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(PagePipeline, LinesLongerThanTheRowLeaveTheirTailUnused) {
  RasterPage page = drawnPage({"#.#.", ".#.#"}, 8);
  page.bytesPerLine = 8;
  page.data = unhex("00 FF 00 FF 00 00 00 00  FF 00 FF 00 00 00 00 00");
  EXPECT_EQ(hex(thresholdJob({page}).out), onePageJob(bandsOf(Drawing{"#.#.", ".#.#"})));
}

// Pixels the line does not reach print white, never stale or black.
TEST(PagePipeline, LinesShorterThanTheRowLeaveTheRestWhite) {
  struct Case {
    const char* what;
    unsigned bpp, width, bytesPerLine;
    const char* line;
    const char* dots;
  } cases[] = {
      {"8 bit", 8, 8, 3, "00 00 00", "###....."},
      {"1 bit", 1, 40, 1, "00", "########................................"},
      // libcups takes only whole pixels per line at these depths.
      {"24 bit", 24, 3, 6, "00 00 00 00 00 00", "##."},
      {"32 bit", 32, 3, 4, "00 00 00 FF", "#.."},
  };
  for (const Case& c : cases) {
    RasterPage page;
    page.bitsPerPixel = c.bpp;
    page.bitsPerColor = c.bpp >= 24 ? 8 : c.bpp;
    page.width = c.width;
    page.height = 2;
    page.bytesPerLine = c.bytesPerLine;
    page.data = unhex(c.line) + unhex(c.line);
    EXPECT_EQ(hex(thresholdJob({page}).out), onePageJob(bandsOf(Drawing{c.dots, c.dots}))) << c.what;
  }
}

// A stream that ends inside a page prints what arrived; the rest is white.
TEST(PagePipeline, PageCutShortPrintsWhatArrived) {
  const Drawing picture = {"####", "#..#", "####", "#..#", "####"};
  std::string stream = writeRaster({drawnPage(picture, 8)});
  stream.resize(stream.size() - 4 * 2 - 2);  // two whole lines and half of one are missing
  RunResult r = runFilter("ImageAlgorithm=0", stream);
  EXPECT_EQ(hex(r.out), onePageJob(bandsOf(Drawing{"####", "#..#"})));
  EXPECT_EQ(r.err, "PAGE: 1 1\nINFO: Ready to print.\n");
  r = runFilter("ImageAlgorithm=0 BlankSpace=0", stream);
  EXPECT_EQ(hex(r.out), onePageJob(bandsOf(Drawing{"####", "#..#", "....", "....", "...."})));
}

ssize_t appendTo(void* ctx, unsigned char* buffer, size_t bytes) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<char*>(buffer), bytes);
  return static_cast<ssize_t>(bytes);
}

// A page of 2^31 bytes can't be held; its lines are passed over and the next
// page prints. The compressed writer keeps the stream small.
TEST(PagePipeline, PageTooLargeToHoldIsSkippedAndTheJobGoesOn) {
  std::string stream;
  cups_raster_t* ras = cupsRasterOpenIO(appendTo, &stream, CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.cupsWidth = 32768;
  header.cupsHeight = 65536;
  header.cupsBitsPerPixel = header.cupsBitsPerColor = 8;
  header.cupsBytesPerLine = 32768;
  header.cupsColorSpace = CUPS_CSPACE_W;
  header.NumCopies = 1;
  ASSERT_TRUE(cupsRasterWriteHeader2(ras, &header));
  std::string black(32768, '\0');
  for (unsigned y = 0; y < header.cupsHeight; ++y)
    cupsRasterWritePixels(ras, reinterpret_cast<unsigned char*>(&black[0]), 32768);
  cupsRasterClose(ras);
  std::string next = writeRaster({drawnPage({"#.#"}, 8)}, CUPS_RASTER_WRITE_COMPRESSED);
  stream += next.substr(4);  // the second page follows without another sync word

  RunResult r = runFilter("ImageAlgorithm=0", stream);
  EXPECT_EQ(r.err, "PAGE: 1 1\nERROR: Unable to allocate memory\nPAGE: 2 1\nINFO: Ready to print.\n");
  EXPECT_EQ(hex(r.out), hex(unhex(kPrologue + " 00 1D 0C 00") + bandsOf(Drawing{"#.#"}) + unhex("1D 0C 1B 40")));
  EXPECT_EQ(r.status, 0);
}

// Rows of more than 65535 bytes can't be told to the printer: the page is
// reported and passed over, and the job goes on.
TEST(PagePipeline, PageTooWideForABandIsSkipped) {
  RasterPage wide;
  wide.width = 524288 + 1;
  wide.height = 2;
  wide.bitsPerPixel = wide.bitsPerColor = 1;
  wide.data = std::string(2 * neededBytesPerLine(wide.width, 1), '\0');
  RunResult r = thresholdJob({wide, drawnPage({"#"}, 8)});
  EXPECT_EQ(r.err,
            "PAGE: 1 1\nERROR: Page is 524289 dots wide, more than the printer can take\nPAGE: 2 1\n"
            "INFO: Ready to print.\n");
  EXPECT_EQ(hex(r.out), hex(unhex(kPrologue + " 00 1D 0C 00") + bandsOf(Drawing{"#"}) + unhex("1D 0C 1B 40")));
}

}  // namespace
