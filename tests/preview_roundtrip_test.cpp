// Pages through the filter and then the preview: the picture's dots are the
// pages' black pixels, and the listing names the job's commands in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "preview/paper_picture.h"
#include "preview/png_file.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

namespace {

using testsupport::RunResult;

struct Page {
  std::vector<std::string> rows;
  unsigned copies = 1;
};

const Page kReceipt = {{
    "#############",
    "#...........#",
    "#.##.#.#.##.#",
    "#...........#",
    "#############",
    ".....#.#.....",
    ".............",
    ".............",
}};

const Page kBlank = {{
    "........",
    "........",
}};

// 50 rows, three bands, 37 dots: rows of 64 dots with fill bits, and blank
// rows inside the page that must stay.
Page tallPage() {
  Page page;
  for (unsigned y = 0; y < 50; ++y) {
    std::string row(37, '.');
    for (unsigned x = 0; x < row.size() && y % 7 != 3 && y < 47; ++x) {
      if ((x * 3 + y) % 5 == 0 || x == y % 37) row[x] = '#';
    }
    page.rows.push_back(row);
  }
  return page;
}

// The paper the pages should make: every page once per copy, without its
// trailing blank rows when trimming, each row as long as the widest page's
// rows in the printer (a whole number of 32-dot words).
std::vector<std::string> expectedPaper(const std::vector<Page>& pages, bool trim) {
  std::size_t dots = 0;
  for (const Page& page : pages) dots = std::max(dots, (page.rows[0].size() + 31) / 32 * 32);
  std::vector<std::string> paper;
  for (const Page& page : pages) {
    std::size_t printed = page.rows.size();
    while (trim && printed > 0 && page.rows[printed - 1].find('#') == std::string::npos) --printed;
    for (unsigned copy = 0; copy < page.copies; ++copy) {
      for (std::size_t y = 0; y < printed; ++y) {
        paper.push_back(page.rows[y] + std::string(dots - page.rows[y].size(), '.'));
      }
    }
  }
  return paper;
}

struct RoundTripCase {
  const char* name;
  std::vector<Page> pages;
  unsigned depth;
  std::string options;
};

TEST(PreviewRoundTrip, PictureDotsAreThePageBitmap) {
  const std::string threshold = "ImageAlgorithm=0";
  const RoundTripCase cases[] = {
      {"1 bit", {kReceipt, tallPage()}, 1, threshold},
      {"4 bits", {kReceipt, tallPage()}, 4, threshold},
      {"8 bits", {kReceipt, tallPage()}, 8, threshold},
      {"24 bits", {kReceipt, tallPage()}, 24, threshold},
      {"32 bits", {kReceipt, tallPage()}, 32, threshold},
      // a 1-bit page passes every halftoning method unchanged
      {"1 bit, default halftoning", {kReceipt}, 1, ""},
      {"copies", {{kReceipt.rows, 3}, {tallPage().rows, 2}}, 8, threshold},
      // a blank page sends no band when trimming, all its rows when not
      {"trimmed", {kReceipt, kBlank, tallPage()}, 8, threshold},
      {"untrimmed", {kReceipt, kBlank, tallPage()}, 8, threshold + " BlankSpace=0"},
  };
  for (const RoundTripCase& c : cases) {
    std::vector<testsupport::RasterPage> raster;
    for (const Page& page : c.pages) {
      raster.push_back(testsupport::drawnPage(page.rows, c.depth));
      raster.back().numCopies = page.copies;
    }
    RunResult filtered = testsupport::runFilter(c.options, testsupport::writeRaster(raster));
    ASSERT_EQ(filtered.status, 0) << c.name << "\n" << filtered.err;

    std::string path = testsupport::writeTempFile("roundtrip.png", "");
    std::remove(path.c_str());
    RunResult previewed = testsupport::runPreview({"--png", path}, filtered.out);
    EXPECT_EQ(previewed.status, 0) << c.name << "\n" << previewed.err;
    preview::RgbImage image;
    std::string error;
    ASSERT_TRUE(preview::readPng(path, &image, &error)) << c.name << ": " << error;

    bool trim = c.options.find("BlankSpace=0") == std::string::npos;
    EXPECT_EQ(preview::paperRows(image), expectedPaper(c.pages, trim)) << c.name;
  }
}

TEST(PreviewRoundTrip, ListingNamesTheJobsCommandsInOrder) {
  std::string raster = testsupport::writeRaster({testsupport::drawnPage({"#...#", ".#.#.", "..#..", "....."}, 8)});
  RunResult filtered = testsupport::runFilter(
      "PrintDensity=1 PaperType=1 FeedDist=2 CashDrawer=2 Cutting=3 Beeper=2 ImageAlgorithm=0", raster);
  ASSERT_EQ(filtered.status, 0) << filtered.err;
  RunResult listed = testsupport::runPreview({"--list"}, filtered.out);
  EXPECT_EQ(listed.out,
            "0 ESC @ initialise\n"
            "2 density level 1\n"
            "8 NUL start of page\n"
            "9 paper type 0\n"
            "17 GS v 0 band 4 bytes x 3 rows\n"
            "37 GS FF end of page\n"
            "39 ESC J feed 48 dots (6.0 mm at 203 dpi)\n"
            "42 ESC p drawer kick pin 2 (on 0 ms, off 0 ms)\n"
            "47 ESC i cut\n"
            "49 ESC B beep 2 times, length 8\n"
            "53 ESC @ initialise\n");
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.status, 0);
}

}  // namespace
