// CompactBands through the built filters: white rows inside a page go out as
// ESC J feeds and each band ends at its rows' last dot, for fewer bytes and
// the same paper, dot for dot, as tillprint-preview draws it.
#include <gtest/gtest.h>

#include <filesystem>

#include "preview/png_file.h"
#include "tests/support/expected_output.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

RunResult thresholdJob(const std::vector<RasterPage>& pages, const std::string& options) {
  return runFilter("ImageAlgorithm=0 " + options, writeRaster(pages));
}

Drawing withWhiteRows(Drawing top, int white, const Drawing& bottom, int width) {
  top.insert(top.end(), white, std::string(width, '.'));
  top.insert(top.end(), bottom.begin(), bottom.end());
  return top;
}

// Rows of 16 dots are stored in 4 bytes: a white run of 3 rows (12 bytes)
// costs more than a feed and a band header (11), one of 2 rows does not.
struct Case {
  const char* what;
  Drawing page;
  const char* options;
  const char* bands;  // the page's bytes with CompactBands=1
};

const Case kCases[] = {
    {"a run of 2 white rows stays in the band, one of 3 is fed",
     {
         "#...............",
         "................",
         "................",
         "........#.......",
         "................",
         "................",
         "................",
         ".#..............",
     },
     "",
     "1D 76 30 00 02 00 04 00 80 00 00 00 00 00 00 80 "
     "1B 4A 03 "
     "1D 76 30 00 01 00 01 00 40"},
    {"a run longer than one feed is fed in commands of 255 dots",
     withWhiteRows({"#..............."}, 600, {"...............#"}, 16), "",
     "1D 76 30 00 01 00 01 00 80 1B 4A FF 1B 4A FF 1B 4A 5A 1D 76 30 00 02 00 01 00 00 01"},
    {"a band whose right part is white is as wide as its last dot",
     {
         "#...............................................................",
         "..#.....................#.......................................",
         "...#............................................................",
     },
     "", "1D 76 30 00 04 00 03 00 80 00 00 00 20 00 00 80 10 00 00 00"},
    {"a band of 24 inked rows, then the rest with their own width",
     withWhiteRows(Drawing(24, "#..............."), 0, Drawing(2, "..............#."), 16), "",
     "1D 76 30 00 01 00 18 00 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 "
     "1D 76 30 00 02 00 02 00 00 02 00 02"},
    {"white rows kept at both ends are fed too",
     withWhiteRows(withWhiteRows(Drawing(), 4, {"#..............."}, 16), 5, {}, 16), "BlankSpace=0",
     "1B 4A 04 1D 76 30 00 01 00 01 00 80 1B 4A 05"},
    {"trimmed white rows at both ends are not fed",
     withWhiteRows(withWhiteRows(Drawing(), 4, {"#..............."}, 16), 5, {}, 16), "BlankSpace=2",
     "1D 76 30 00 01 00 01 00 80"},
    {"an all-white page kept whole is one feed", Drawing(7, "................"), "BlankSpace=0", "1B 4A 07"},
    {"an all-white page trimmed sends nothing", Drawing(7, "................"), "", ""},
};

TEST(CompactBands, PagesAsFeedsAndNarrowBands) {
  for (const Case& c : kCases) {
    RunResult on = thresholdJob({drawnPage(c.page, 8)}, std::string(c.options) + " CompactBands=1");
    EXPECT_EQ(on.status, 0) << c.what << "\n" << on.err;
    EXPECT_EQ(hex(on.out), onePageJob(unhex(c.bands))) << c.what;
    // Off, and any value but 1, the bands are as they always were.
    for (const char* off : {"", "CompactBands=0", "CompactBands=2"}) {
      RunResult plain = thresholdJob({drawnPage(c.page, 8)}, std::string(c.options) + " " + off);
      RunResult reference = thresholdJob({drawnPage(c.page, 8)}, c.options);
      EXPECT_EQ(hex(plain.out), hex(reference.out)) << c.what << ", " << off;
    }
  }
}

// Copies and the cut between them frame the compact page as they frame the
// full one: the job's bytes are the full job's with each copy's bands replaced.
TEST(CompactBands, CopiesAndCutsBetweenThemAreUnchanged) {
  const Case& c = kCases[0];
  const std::string full = hex(bandsOf(c.page));
  for (const char* options : {"", "CutEach=1", "CutEach=1 Cutting=4 FeedDist=2", "CommandSet=1 CutEach=1 Cutting=3"}) {
    for (unsigned copies : {2u, 3u}) {
      RasterPage page = drawnPage(c.page, 8);
      page.numCopies = copies;
      std::string expected = hex(thresholdJob({page}, options).out);
      for (size_t at = expected.find(full); at != std::string::npos; at = expected.find(full, at + 1))
        expected.replace(at, full.size(), c.bands);
      EXPECT_EQ(hex(thresholdJob({page}, std::string(options) + " CompactBands=1").out), expected)
          << options << ", " << copies << " copies";
    }
  }
}

// The dots tillprint-preview draws of a printer stream, as rows of '#' and
// '.', each ending at its last dot: the paper is drawn as wide as the widest
// band, which the compact bands make narrower.
Drawing paperOf(const std::string& stream, const std::string& name) {
  std::string path = writeTempFile(name + ".png", "");
  RunResult drawn = runPreview({"--png", path}, stream);
  EXPECT_EQ(drawn.status, 0) << name << "\n" << drawn.err;
  preview::RgbImage image;
  std::string error;
  EXPECT_TRUE(preview::readPng(path, &image, &error)) << name << ": " << error;
  Drawing rows = preview::paperRows(image);
  for (std::string& row : rows) row.erase(row.find_last_not_of('.') + 1);
  return rows;
}

// The sample receipt as a picture, a text receipt and a halftoned grey page:
// the same paper from fewer bytes.
TEST(CompactBands, TheSameReceiptsFromFewerBytes) {
  const std::filesystem::path bin = std::filesystem::path(filterPath()).parent_path();
  RasterPage grey = greyPage(256, 120, [] {
    std::vector<unsigned char> samples(256 * 120, 255);
    for (int y = 20; y < 100; ++y)
      for (int x = 0; x < 160; ++x) samples[y * 256 + x] = static_cast<unsigned char>((x + y) % 256);
    return samples;
  }());
  const std::string raster = writeTempFile("grey.ras", writeRaster({grey}));
  const std::string picture = (std::filesystem::path(TILLPRINT_SOURCE_DIR) / "samples" / "receipt.png").string();
  const std::string text = writeTempFile("receipt.txt",
                                         "THE CORNER SHOP\n\nCoffee beans 250 g          4.50\n"
                                         "Milk 1 l                    1.20\n\n\n\nTOTAL                       5.70\n");
  struct Document {
    const char* what;
    std::string program;
    std::string file;
  } documents[] = {
      {"the sample receipt", (bin / "tillprint-image").string(), picture},
      {"a text receipt", (bin / "tillprint-text").string(), text},
      {"a halftoned grey page", filterPath(), raster},
  };
  for (const Document& d : documents) {
    RunResult off = runProgram({d.program, "1", "user", "title", "1", "BlankSpace=0", d.file});
    RunResult on = runProgram({d.program, "1", "user", "title", "1", "BlankSpace=0 CompactBands=1", d.file});
    ASSERT_EQ(off.status, 0) << d.what << "\n" << off.err;
    ASSERT_EQ(on.status, 0) << d.what << "\n" << on.err;
    EXPECT_LT(on.out.size(), off.out.size()) << d.what;
    Drawing paperOn = paperOf(on.out, "on"), paperOff = paperOf(off.out, "off");
    EXPECT_GT(paperOff.size(), 100u) << d.what;
    // Compared whole, but not shown: hundreds of rows of dots say little to a reader.
    EXPECT_TRUE(paperOn == paperOff) << d.what << ": the paper differs";
  }
}

}  // namespace
