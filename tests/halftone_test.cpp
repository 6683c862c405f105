// The halftoning methods on the page image, checked against the rules: the
// worked example, thresholds, clamping, edges, ordered tiles, and the fast
// loops against the plain reference on random pages.
#include <gtest/gtest.h>

#include <random>

#include "bitmap/cximage.h"
#include "bitmap/halftone.h"
#include "bitmap/halftone_loops.h"
#include "tests/support/halftone_reference.h"

using namespace testsupport;

namespace {

using Drawing = std::vector<std::string>;

std::vector<unsigned char> raster(const GreyRows& grey) {
  std::vector<unsigned char> bytes;
  for (const auto& row : grey)
    for (int g : row) bytes.push_back(static_cast<unsigned char>(g));
  return bytes;
}

// Rows of '#' (index 0, black) and '.' (index 1, white) of a 1-bit image.
Drawing drawingOf(CxImage& image) {
  Drawing rows;
  for (unsigned long y = 0; y < image.GetHeight(); ++y) {
    const unsigned char* row = image.GetBits(y);
    std::string line;
    for (unsigned long x = 0; x < image.GetWidth(); ++x) line += (row[x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
    rows.push_back(line);
  }
  return rows;
}

Drawing dither(const GreyRows& grey, std::int64_t method) {
  std::vector<unsigned char> bytes = raster(grey);
  CxImage image(0);
  EXPECT_TRUE(image.CreateFromArray(bytes.data(), grey[0].size(), grey.size(), 8, grey[0].size(), false));
  EXPECT_TRUE(image.Dither(method));
  EXPECT_EQ(image.GetBpp(), 1);
  EXPECT_EQ(image.GetNumColors(), 2u);
  RGBQUAD black = image.GetPaletteColor(0), white = image.GetPaletteColor(1);
  EXPECT_EQ(black.rgbBlue + black.rgbGreen + black.rgbRed + black.rgbReserved, 0);
  EXPECT_EQ(white.rgbBlue + white.rgbGreen + white.rgbRed, 3 * 255);
  return drawingOf(image);
}

GreyRows flat(int width, int height, int g) { return GreyRows(height, std::vector<int>(width, g)); }

GreyRows randomGrey(std::mt19937& rng, int width, int height) {
  std::uniform_int_distribution<int> any(0, 255);
  GreyRows g(height, std::vector<int>(width));
  // Mix smooth ramps with noise and extremes, so that clamping happens often.
  int mode = static_cast<int>(rng() % 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int v = mode == 0 ? any(rng) : mode == 1 ? (x * 7 + y * 3) % 256 : (any(rng) < 128 ? 0 : 255) ^ (x % 5 == 0);
      g[y][x] = v;
    }
  return g;
}

const std::int64_t kDiffusionMethods[] = {0, 2, 3, 4, 5, 6};

TEST(Halftone, FloydSteinbergWorkedExample) {
  EXPECT_EQ(dither(flat(2, 2, 100), 0), (Drawing{"#.", "##"}));
}

TEST(Halftone, GreyOf128IsBlackUnderDiffusionAndWhiteUnderOrderedDither) {
  for (std::int64_t method = 0; method < 8; ++method) {
    bool ordered = method == 1 || method == 7;
    EXPECT_EQ(dither(flat(1, 1, 128), method), Drawing{ordered ? "." : "#"}) << method;
    EXPECT_EQ(dither(flat(1, 1, 129), method), Drawing{"."}) << method;
    EXPECT_EQ(dither(flat(5, 5, 0), method), Drawing(5, "#####")) << method;
    EXPECT_EQ(dither(flat(5, 5, 255), method), Drawing(5, ".....")) << method;
  }
}

// (0,0) is 128: black, e 128. (1,0) gets 56: 250 + 56 stops at 255, white
// with e 0, so the 51 over is lost rather than passed down. (0,1) gets 40 and
// (1,1) 8; (0,1) is black with e 40 and gives (1,1) 17 more: 125, black.
// Passing the excess on would have made (1,1) 144, white.
TEST(Halftone, ClampedAdditionsLoseTheExcess) {
  GreyRows g = {{128, 250}, {0, 100}};
  EXPECT_EQ(dither(g, 0), (Drawing{"#.", "##"}));
}

TEST(Halftone, NothingWrapsIntoTheNextRow) {
  // One column wide: only straight-down shares are left. 100 -> black, e 100,
  // 5/16 gives 31: 131 is white.
  EXPECT_EQ(dither({{100}, {100}}, 0), (Drawing{"#", "."}));
  // The right-hand shares of the last pixel of row 0 must not reach (0,1).
  GreyRows g = {{255, 255, 100}, {129, 255, 255}};
  EXPECT_EQ(dither(g, 0), (Drawing{"..#", "..."}));
  for (std::int64_t method : kDiffusionMethods) EXPECT_EQ(dither(g, method), referenceHalftone(g, method)) << method;
}

TEST(Halftone, MethodNumbersOutsideTheTableRunFloydSteinberg) {
  std::mt19937 rng(7);
  GreyRows g = randomGrey(rng, 13, 7);
  Drawing fs = dither(g, 0);
  EXPECT_NE(fs, dither(g, 2));
  for (std::int64_t method : {8LL, 100LL, -5LL, static_cast<long long>(INT64_MIN), static_cast<long long>(INT64_MAX)})
    EXPECT_EQ(dither(g, method), fs) << method;
  EXPECT_STREQ(selectHalftoneMethod(-1).name, "Floyd-Steinberg");
}

// Flat grey over aligned 4x4 tiles: the white pixels of one tile.
TEST(Halftone, OrderedDitherTiles) {
  struct Case {
    int grey;
    std::int64_t method;
    Drawing tile;
  } cases[] = {
      {48, 1, {".#.#", "####", "##.#", "####"}},
      {48, 7, {".###", "####", ".#.#", "####"}},
      {17, 1, {".###", "####", "####", "####"}},
      {17, 7, {".###", "####", "##.#", "####"}},
      {255, 1, {"....", "....", "....", "...."}},
  };
  for (const Case& c : cases) {
    Drawing expected;
    for (int y = 0; y < 8; ++y) expected.push_back(c.tile[y % 4] + c.tile[y % 4]);
    EXPECT_EQ(dither(flat(8, 8, c.grey), c.method), expected) << c.grey << " method " << c.method;
  }
  auto whites = [](const Drawing& d) {
    int n = 0;
    for (const auto& row : d)
      for (char ch : row) n += ch == '.';
    return n;
  };
  for (int g = 1; g <= 15; ++g) {
    EXPECT_EQ(whites(dither(flat(4, 4, g), 1)), 0) << g;
    EXPECT_EQ(dither(flat(4, 4, g), 7), (Drawing{".###", "####", "####", "####"})) << g;
  }
  for (int g = 241; g <= 254; ++g) {
    EXPECT_EQ(whites(dither(flat(4, 4, g), 1)), 15) << g;
    EXPECT_EQ(whites(dither(flat(4, 4, g), 7)), 16) << g;
  }
  for (int g = 0; g < 256; ++g) {
    EXPECT_EQ(dither(flat(8, 8, g), 1), referenceHalftone(flat(8, 8, g), 1)) << g;
    EXPECT_EQ(dither(flat(8, 8, g), 7), referenceHalftone(flat(8, 8, g), 7)) << g;
  }
}

// The fast loops against the plain rules, over sizes that exercise every
// edge path: narrower than a kernel, exactly as wide, and wide.
TEST(Halftone, FastLoopsMatchThePlainRules) {
  std::mt19937 rng(2024);
  for (std::int64_t method = 0; method < 8; ++method) {
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 33, 64, 101}) {
      for (int height : {1, 2, 3, 4, 5, 9}) {
        GreyRows g = randomGrey(rng, width, height);
        ASSERT_EQ(dither(g, method), referenceHalftone(g, method))
            << "method " << method << ", " << width << " x " << height;
      }
    }
    GreyRows big = randomGrey(rng, 576, 64);
    EXPECT_EQ(dither(big, method), referenceHalftone(big, method)) << "method " << method;
  }
}

// Every loop set this processor runs, the row loop first; each case puts the
// set back as it found it.
std::vector<HalftoneLoops> loopSets() {
  std::vector<HalftoneLoops> sets = {HalftoneLoops::kRowAtATime};
  for (HalftoneLoops loops : {HalftoneLoops::kSse41, HalftoneLoops::kAvx2}) {
    HalftoneLoops before = activeHalftoneLoops();
    if (useHalftoneLoops(loops)) sets.push_back(loops);
    useHalftoneLoops(before);
  }
  return sets;
}

class LoopSet {
 public:
  explicit LoopSet(HalftoneLoops loops) : before_(activeHalftoneLoops()) { EXPECT_TRUE(useHalftoneLoops(loops)); }
  ~LoopSet() { useHalftoneLoops(before_); }

 private:
  HalftoneLoops before_;
};

TEST(Halftone, LoopSetsCanBeChosenAndTheRowLoopAlways) {
  std::vector<HalftoneLoops> sets = loopSets();
  for (HalftoneLoops loops : sets) {
    LoopSet chosen(loops);
    EXPECT_EQ(activeHalftoneLoops(), loops) << halftoneLoopsName(loops);
  }
  EXPECT_EQ(sets.back(), widestHalftoneLoops());
#if defined(__x86_64__)
  // The build compiles the vector loops on x86-64; a processor without them
  // must refuse them rather than run them.
  EXPECT_EQ(useHalftoneLoops(HalftoneLoops::kAvx2), __builtin_cpu_supports("avx2") != 0);
  useHalftoneLoops(widestHalftoneLoops());
#endif
}

// Every loop set against the plain rules on random pages: widths from one
// pixel to more than a band buffer's block, below and beyond the lane count,
// heights from one row to several bands with every kind of remainder under
// the last band (a band is 16 or 8 lanes less the kernel's rows below).
TEST(Halftone, EveryLoopSetMatchesThePlainRules) {
  std::vector<HalftoneLoops> sets = loopSets();
  std::mt19937 rng(15);
  const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 24, 31, 33, 64, 100, 119, 121, 127, 129, 136, 255, 600, 601};
  for (std::int64_t method : kDiffusionMethods) {
    for (int width : widths) {
      for (int height = 1; height <= 40; ++height) {
        GreyRows g = randomGrey(rng, width, height);
        Drawing expected = referenceHalftone(g, method);
        for (HalftoneLoops loops : sets) {
          LoopSet chosen(loops);
          ASSERT_EQ(dither(g, method), expected)
              << halftoneLoopsName(loops) << ", method " << method << ", " << width << " x " << height;
        }
      }
    }
  }
}

// A long receipt page, many bands deep, and a page wider than the wavefront
// loops take (they leave it to the row loop), against the row loop.
TEST(Halftone, EveryLoopSetMatchesTheRowLoopOnLongAndVeryWidePages) {
  std::vector<HalftoneLoops> sets = loopSets();
  std::mt19937 rng(26208);
  const GreyRows pages[] = {randomGrey(rng, 576, 2000), randomGrey(rng, 65536, 17), randomGrey(rng, 65537, 17)};
  for (const GreyRows& g : pages) {
    for (std::int64_t method : kDiffusionMethods) {
      Drawing rowLoop;
      {
        LoopSet chosen(HalftoneLoops::kRowAtATime);
        rowLoop = dither(g, method);
      }
      for (HalftoneLoops loops : sets) {
        LoopSet chosen(loops);
        EXPECT_EQ(dither(g, method), rowLoop)
            << halftoneLoopsName(loops) << ", method " << method << ", " << g[0].size() << " wide";
      }
    }
  }
}

TEST(Halftone, ThresholdMatchesItsRule) {
  std::mt19937 rng(5);
  for (int width : {1, 7, 8, 9, 100}) {
    GreyRows g = randomGrey(rng, width, 5);
    std::vector<unsigned char> bytes = raster(g);
    CxImage image(0);
    ASSERT_TRUE(image.CreateFromArray(bytes.data(), width, 5, 8, width, false));
    ASSERT_TRUE(image.Threshold(127));
    EXPECT_EQ(drawingOf(image), referenceThreshold(g)) << width;
  }
}

TEST(Halftone, OneBitImagesAndEmptyImages) {
  unsigned char bits[] = {0xA5, 0x3C};
  CxImage image(0);
  ASSERT_TRUE(image.CreateFromArray(bits, 8, 2, 1, 1, false));
  for (std::int64_t method : {0LL, 1LL, 2LL, 7LL}) {
    EXPECT_TRUE(image.Dither(method));
    EXPECT_TRUE(image.Threshold(127));
  }
  EXPECT_EQ(drawingOf(image), (Drawing{".#.##.#.", "##....##"}));
  EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 255);
  EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 0);

  CxImage empty(0);
  EXPECT_FALSE(empty.Dither(2));
  EXPECT_FALSE(empty.Threshold(127));
  EXPECT_FALSE(empty.GrayScale());
}

// Colour and 4-bit pages reach the methods as their grey levels, and the
// alpha plane rides along without changing a pixel.
TEST(Halftone, DepthsAreReducedToGreyFirst) {
  std::mt19937 rng(11);
  GreyRows g = randomGrey(rng, 9, 6);
  std::vector<unsigned char> rgba;
  for (const auto& row : g)
    for (int v : row) rgba.insert(rgba.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v),
                                               static_cast<unsigned char>(v), static_cast<unsigned char>(rng())});
  for (std::int64_t method = 0; method < 8; ++method) {
    CxImage image(0);
    ASSERT_TRUE(image.CreateFromArray(rgba.data(), 9, 6, 32, 36, false));
    EXPECT_TRUE(image.AlphaIsValid());
    ASSERT_TRUE(image.Dither(method));
    EXPECT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(drawingOf(image), referenceHalftone(g, method)) << method;
  }
  unsigned char nibbles[] = {0x07, 0x8F};  // samples 0, 7, 8, 15: greys 0, 119, 136, 255
  CxImage four(0);
  ASSERT_TRUE(four.CreateFromArray(nibbles, 4, 1, 4, 2, false));
  ASSERT_TRUE(four.Dither(0));
  EXPECT_EQ(drawingOf(four), referenceHalftone({{0, 119, 136, 255}}, 0));
}

TEST(Halftone, GreyFormula) {
  struct Case {
    unsigned b0, b1, b2, grey;
  } cases[] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {128, 128, 128, 128}, {255, 0, 0, 29},
               {0, 255, 0, 149},     {0, 0, 255, 76}, {0, 218, 0, 127},   {0, 219, 0, 128},
               {10, 20, 30, 21}};
  for (const Case& c : cases) EXPECT_EQ(greyOf(c.b0, c.b1, c.b2), c.grey);
}

TEST(Halftone, TableHoldsEveryMethodOnce) {
  for (int i = 0; i < kHalftoneMethodCount; ++i) {
    const HalftoneMethod& m = kHalftoneMethods[i];
    EXPECT_NE(m.kernel == nullptr, m.ordered == nullptr) << m.name;
    EXPECT_EQ(&selectHalftoneMethod(i), &m);
  }
}

}  // namespace
