// One grey page through the whole filter under every ImageAlgorithm value:
// the band bytes must be the reference halftone of the page.
#include <gtest/gtest.h>

#include "tests/support/expected_output.h"
#include "tests/support/halftone_reference.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

// A soft diagonal ramp with a dark block, so that every method leaves its own pattern.
GreyRows samplePage() {
  GreyRows g(30, std::vector<int>(37));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 37; ++x) g[y][x] = (x * 255 / 36 + y * 3) % 256;
  for (int y = 10; y < 14; ++y)
    for (int x = 5; x < 9; ++x) g[y][x] = 20;
  return g;
}

std::vector<unsigned char> samples(const GreyRows& g) {
  std::vector<unsigned char> bytes;
  for (const auto& row : g)
    for (int v : row) bytes.push_back(static_cast<unsigned char>(v));
  return bytes;
}

// Trailing rows without a dot are not sent.
Drawing trimmed(Drawing rows) {
  while (!rows.empty() && rows.back().find('#') == std::string::npos) rows.pop_back();
  return rows;
}

TEST(HalftoneFilter, EveryImageAlgorithmPrintsItsMethod) {
  GreyRows g = samplePage();
  std::string stream = writeRaster({greyPage(37, 30, samples(g))});
  for (int algorithm = 0; algorithm <= 9; ++algorithm) {
    Drawing expected = algorithm == 0 ? referenceThreshold(g) : referenceHalftone(g, algorithm - 1);
    RunResult r = runFilter("ImageAlgorithm=" + std::to_string(algorithm), stream);
    EXPECT_EQ(hex(r.out), onePageJob(bandsOf(trimmed(expected)))) << "ImageAlgorithm=" << algorithm;
    EXPECT_EQ(r.status, 0);
  }
  // Without the option the job uses Burkes.
  EXPECT_EQ(hex(runFilter("", stream).out), onePageJob(bandsOf(trimmed(referenceHalftone(g, 2)))));
}

TEST(HalftoneFilter, ColourPagesAreHalftonedFromTheirGrey) {
  GreyRows g = samplePage();
  RasterPage page;
  page.width = 37;
  page.height = 30;
  page.bitsPerPixel = 24;
  page.colorSpace = CUPS_CSPACE_RGB;
  for (const auto& row : g)
    for (int v : row) page.data.append(3, static_cast<char>(v));
  RunResult r = runFilter("ImageAlgorithm=5", writeRaster({page}));
  EXPECT_EQ(hex(r.out), onePageJob(bandsOf(trimmed(referenceHalftone(g, 4)))));
}

// The halftoning loops chosen through the environment print the reference's
// bytes too: the vector sets, the row loop, and a name the filter does not
// know (the widest set the processor has).
TEST(HalftoneFilter, EveryLoopSetPrintsTheSameBytes) {
  GreyRows g(61, std::vector<int>(203));
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 203; ++x) g[y][x] = (x * 5 + y * 11 + (x * y) % 37) % 256;
  std::string stream = writeRaster({greyPage(203, 61, samples(g))});
  for (int algorithm : {1, 3, 7}) {
    std::string expected = onePageJob(bandsOf(trimmed(referenceHalftone(g, algorithm - 1))));
    for (const char* loops : {"row", "sse4.1", "avx2", "simd-please"}) {
      RunOptions job;
      job.input = stream;
      job.env.push_back(std::string("TILLPRINT_HALFTONE_LOOPS=") + loops);
      RunResult r = runProgram({filterPath(), "1", "user", "title", "1", "ImageAlgorithm=" + std::to_string(algorithm)}, job);
      EXPECT_EQ(hex(r.out), expected) << loops << ", ImageAlgorithm=" << algorithm;
      EXPECT_EQ(r.status, 0);
    }
  }
}

}  // namespace
