// tillprint-preview --png: the paper at its true dot grid, paper advance by
// bands and feeds, and the marks for cuts, drawer kicks, beeps and page ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "preview/paper_picture.h"
#include "preview/png_file.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"

namespace {

using preview::Ink;
using preview::inkColour;
using preview::kMarginWidth;
using testsupport::hex;
using testsupport::unhex;

// A GS v 0 band of the drawn rows; their width is a whole number of bytes.
std::string band(const std::vector<std::string>& rows) {
  unsigned bytesPerRow = static_cast<unsigned>(rows[0].size() / 8);
  std::string bytes = unhex("1D 76 30 00");
  for (unsigned value : {bytesPerRow, static_cast<unsigned>(rows.size())}) {
    bytes += static_cast<char>(value % 256);
    bytes += static_cast<char>(value / 256);
  }
  for (const std::string& row : rows) {
    for (unsigned i = 0; i < bytesPerRow; ++i) {
      unsigned byte = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (row[8 * i + bit] == '#') byte |= 0x80u >> bit;
      }
      bytes += static_cast<char>(byte);
    }
  }
  return bytes;
}

struct Drawn {
  testsupport::RunResult run;
  bool written = false;
  preview::RgbImage image;
};

Drawn draw(const std::string& stream, const std::string& name, std::vector<std::string> options = {}) {
  Drawn drawn;
  std::string path = testsupport::writeTempFile(name + ".png", "");
  std::remove(path.c_str());
  options.insert(options.begin(), {"--png", path});
  drawn.run = testsupport::runPreview(options, stream);
  std::string error;
  drawn.written = preview::readPng(path, &drawn.image, &error);
  return drawn;
}

// The rows in which some pixel between the columns shows the ink.
std::vector<unsigned> rowsWith(const preview::RgbImage& image, Ink ink, unsigned fromX, unsigned toX) {
  std::vector<unsigned> rows;
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = fromX; x < toX; ++x) {
      if (image.at(x, y) == inkColour(ink)) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

// A part of the picture drawn as text: each ink in the legend as its letter,
// anything else as '.'.
std::vector<std::string> sketch(const preview::RgbImage& image, unsigned fromX, unsigned toX, unsigned fromY,
                                unsigned toY, const std::vector<std::pair<Ink, char>>& legend) {
  std::vector<std::string> rows;
  for (unsigned y = fromY; y < toY; ++y) {
    std::string row;
    for (unsigned x = fromX; x < toX; ++x) {
      char letter = '.';
      for (const auto& [ink, shown] : legend) {
        if (image.at(x, y) == inkColour(ink)) letter = shown;
      }
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<unsigned> span(unsigned first, unsigned count) {
  std::vector<unsigned> rows;
  for (unsigned y = first; y < first + count; ++y) rows.push_back(y);
  return rows;
}

TEST(PreviewPicture, PlacesBandsAndFeedsOnTheDotGrid) {
  std::string stream = band({
                           "#......#",
                           ".#.##.#.",
                       }) +
                       unhex("1B 4A 03") +
                       band({
                           "...............#",
                       }) +
                       band({
                           "#.......",
                       });
  Drawn drawn = draw(stream, "grid");
  ASSERT_TRUE(drawn.written) << drawn.run.err;
  EXPECT_EQ(drawn.run.status, 0);
  // The paper is as wide as the widest band; narrower bands start at its left edge.
  EXPECT_EQ(drawn.image.width, kMarginWidth + 16);
  EXPECT_EQ(preview::paperRows(drawn.image), (std::vector<std::string>{
                                                 "#......#........",
                                                 ".#.##.#.........",
                                                 "................",
                                                 "................",
                                                 "................",
                                                 "...............#",
                                                 "#...............",
                                             }));
  // Only dots and bare paper: nothing else is drawn on it.
  for (const std::string& row : sketch(drawn.image, kMarginWidth, drawn.image.width, 0, drawn.image.height,
                                       {{Ink::Dot, '#'}, {Ink::Paper, ' '}})) {
    EXPECT_EQ(row.find('.'), std::string::npos) << row;
  }
}

TEST(PreviewPicture, ShowsDefaultPaperWhenNoBandCame) {
  Drawn drawn = draw(unhex("1B 40 1F 28 73 01 00 00 1B 40"), "blank");
  ASSERT_TRUE(drawn.written) << drawn.run.err;
  EXPECT_EQ(drawn.image.width, kMarginWidth + preview::kDefaultPaperDots);
  EXPECT_EQ(drawn.image.height, 1u);
  EXPECT_EQ(drawn.run.out, "");  // --png alone draws without listing
}

TEST(PreviewPicture, MarksCutsDrawerBeepAndPageEnds) {
  // Cut at the start, a page of 2 rows, a feed of 30 dots, then drawer, cut
  // and beep, all at row 32, stacked downwards in the margin.
  std::string stream = unhex("1B 40 1B 69 00") + band({".#......", ".#......"}) +
                       unhex("1D 0C 1B 4A 1E 1B 70 00 00 00 1B 6D 1B 42 02 08 1B 40");
  Drawn drawn = draw(stream, "marks");
  ASSERT_TRUE(drawn.written) << drawn.run.err;
  const preview::RgbImage& image = drawn.image;
  const unsigned step = preview::kMarkHeight + 2;
  EXPECT_EQ(image.height, 32 + 3 * step - 2);

  std::vector<unsigned> cutMarks = span(0, preview::kMarkHeight), drawerMark = span(32, preview::kMarkHeight);
  for (unsigned y : span(32 + step, preview::kMarkHeight)) cutMarks.push_back(y);
  EXPECT_EQ(rowsWith(image, Ink::Cut, 0, kMarginWidth), cutMarks);
  EXPECT_EQ(rowsWith(image, Ink::Drawer, 0, kMarginWidth), drawerMark);
  EXPECT_EQ(rowsWith(image, Ink::Beep, 0, kMarginWidth), span(32 + 2 * step, preview::kMarkHeight));
  EXPECT_EQ(rowsWith(image, Ink::PageEnd, 0, kMarginWidth), std::vector<unsigned>{2});

  // The dashed cut line crosses the paper at the cut's position and leaves dots black.
  EXPECT_EQ(rowsWith(image, Ink::Cut, kMarginWidth, image.width), (std::vector<unsigned>{0, 32}));
  EXPECT_EQ(sketch(image, kMarginWidth, image.width, 0, 1, {{Ink::Cut, '-'}, {Ink::Dot, '#'}}),
            std::vector<std::string>{"-#----.."});

  // The cut mark as drawn: the letter C in paper white on the cut's red.
  EXPECT_EQ(sketch(image, 0, kMarginWidth, 0, preview::kMarkHeight, {{Ink::Cut, 'C'}, {Ink::Paper, ' '}}),
            (std::vector<std::string>{
                        "...CCCCCCCCCCCCCC...",
                        "...CCCCCCCCCCCCCC...",
                        "...CCCC      CCCC...",
                        "...CCCC      CCCC...",
                        "...CC  CCCCCC  CC...",
                        "...CC  CCCCCC  CC...",
                        "...CC  CCCCCCCCCC...",
                        "...CC  CCCCCCCCCC...",
                        "...CC  CCCCCCCCCC...",
                        "...CC  CCCCCCCCCC...",
                        "...CC  CCCCCCCCCC...",
                        "...CC  CCCCCCCCCC...",
                        "...CC  CCCCCC  CC...",
                        "...CC  CCCCCC  CC...",
                        "...CCCC      CCCC...",
                        "...CCCC      CCCC...",
                        "...CCCCCCCCCCCCCC...",
                        "...CCCCCCCCCCCCCC...",
                    }));
}

// A GS V cut is drawn as ESC i and ESC m are, the drawer kick on pin 5 and
// the real-time pulse as ESC p on pin 2; the real-time switch and status queries leave no mark.
TEST(PreviewPicture, MarksStandardCutsAndKicksLikeTheVendorOnes) {
  std::string page = unhex("1B 40 1D 28 44 05 00 14 01 00 02 00 10 04 04 00") + band({".#......", ".#......"}) +
                     unhex("1D 0C 1B 4A 1E 10 04 02");
  Drawn standard = draw(page + unhex("1B 70 01 32 32 1D 56 41 00 1B 40"), "standard-marks");
  Drawn vendor = draw(page + unhex("1B 70 00 00 00 1B 69 1B 40"), "vendor-marks");
  Drawn realTime = draw(page + unhex("10 14 01 00 01 1B 6D 1B 40"), "real-time-marks");
  ASSERT_TRUE(standard.written) << standard.run.err;
  ASSERT_TRUE(vendor.written) << vendor.run.err;
  EXPECT_EQ(standard.image.width, vendor.image.width);
  EXPECT_EQ(standard.image.height, vendor.image.height);
  EXPECT_TRUE(standard.image.rgb == vendor.image.rgb);
  EXPECT_TRUE(realTime.image.rgb == vendor.image.rgb);
  const unsigned step = preview::kMarkHeight + 2;
  EXPECT_EQ(rowsWith(standard.image, Ink::Drawer, 0, kMarginWidth), span(32, preview::kMarkHeight));
  EXPECT_EQ(rowsWith(standard.image, Ink::Cut, 0, kMarginWidth), span(32 + step, preview::kMarkHeight));
  EXPECT_EQ(rowsWith(standard.image, Ink::Cut, kMarginWidth, standard.image.width), std::vector<unsigned>{32});
}

TEST(PreviewPicture, DrawsWhatCameBeforeAnError) {
  std::string stream = unhex("1B 40 00") + band({"##......"}) + unhex("1D 76 30 00 01 00 05 00 FF");
  Drawn drawn = draw(stream, "broken", {"--list"});
  EXPECT_EQ(drawn.run.status, 1);
  EXPECT_EQ(drawn.run.out, "0 ESC @ initialise\n2 NUL start of page\n3 GS v 0 band 1 byte x 1 row\n");
  EXPECT_EQ(drawn.run.err, "tillprint-preview: offset 12: GS v 0 band needs 1 x 5 = 5 data bytes, the input has 1\n");
  ASSERT_TRUE(drawn.written);
  EXPECT_EQ(preview::paperRows(drawn.image), std::vector<std::string>{"##......"});
}

TEST(PreviewPicture, RefusesPaperTooLongToDraw) {
  // 255 dots a feed: this many feeds exceed the picture limit at the default width.
  std::size_t feeds = preview::kMaxPicturePixels / (kMarginWidth + preview::kDefaultPaperDots) / 255 + 1;
  Drawn drawn = draw(testsupport::repeat(unhex("1B 4A FF"), feeds), "long");
  EXPECT_EQ(drawn.run.status, 1);
  EXPECT_EQ(drawn.run.err, "tillprint-preview: the paper is too long to draw (over " +
                               std::to_string(preview::kMaxPicturePixels) + " pixels)\n");
  EXPECT_FALSE(drawn.written);
}

// With --dpi the picture carries the printer's resolution (a pHYs chunk in
// pixels per metre), so that it shows at true size; its pixels are the same.
TEST(PreviewPicture, CarriesTheResolutionGiven) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"--dpi", "180"}, "70 48 59 73 00 00 1B AF 00 00 1B AF 01"},  // 7087 per metre
      {{"--dpi", "203"}, "70 48 59 73 00 00 1F 38 00 00 1F 38 01"},  // 7992
  };
  std::string stream = band({"#.......#.......", "........########"}) + unhex("1B 4A 02 1B 69");
  Drawn plain = draw(stream, "resolution-plain");
  ASSERT_TRUE(plain.written);
  for (const auto& [options, chunk] : cases) {
    std::string name = "resolution-" + (options.empty() ? std::string("none") : options[1]);
    std::string path = testsupport::writeTempFile(name + ".png", "");
    std::vector<std::string> arguments = {"--png", path};
    arguments.insert(arguments.end(), options.begin(), options.end());
    testsupport::RunResult run = testsupport::runPreview(arguments, stream);
    EXPECT_EQ(run.status, 0) << run.err;
    preview::RgbImage image;
    std::string error;
    ASSERT_TRUE(preview::readPng(path, &image, &error)) << name << ": " << error;
    EXPECT_EQ(image.rgb, plain.image.rgb) << name;
    std::ifstream file(path, std::ios::binary);
    std::string bytes = hex(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    if (chunk.empty()) {
      EXPECT_EQ(bytes.find("70 48 59 73"), std::string::npos) << name;
    } else {
      EXPECT_NE(bytes.find(chunk), std::string::npos) << name;
    }
  }
}

}  // namespace
