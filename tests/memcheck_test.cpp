// The filter under valgrind's memcheck: jobs at every raster depth under every
// image method, with short and long raster lines and a page cut short, must
// draw no report, so no byte that was never written reaches the printer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <tuple>

#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"
#include "tests/support/sanitizer.h"

using namespace testsupport;

namespace {

constexpr int kReportStatus = 99;

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Grey that changes along both axes, so every method makes a mixed pattern
// and every row differs.
unsigned greyAt(unsigned x, unsigned y) { return (x * 7 + y * 13) % 256; }

// A page of greys at the depth, its lines cut or padded to lineBytes. The
// width is odd, so rows end in fill bits, and the height makes a full band
// and a partial one.
RasterPage greyRamp(unsigned bitsPerPixel, int lineChange, unsigned width = 37, unsigned height = 26) {
  RasterPage page;
  page.width = width;
  page.height = height;
  page.bitsPerPixel = bitsPerPixel;
  page.bitsPerColor = bitsPerPixel >= 24 ? 8 : bitsPerPixel;
  page.colorSpace = bitsPerPixel >= 24 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
  unsigned needed = neededBytesPerLine(page.width, bitsPerPixel);
  // libcups takes only whole pixels per line at 24 and 32 bits.
  unsigned pixelBytes = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
  page.bytesPerLine = lineChange < 0 ? needed / 2 / pixelBytes * pixelBytes : needed + lineChange * pixelBytes;
  for (unsigned y = 0; y < page.height; ++y) {
    std::string line(needed, '\0');
    for (unsigned x = 0; x < page.width; ++x) {
      unsigned g = greyAt(x, y);
      switch (bitsPerPixel) {
        case 1: line[x / 8] = static_cast<char>(line[x / 8] | ((g > 127) << (7 - x % 8))); break;
        case 4: line[x / 2] = static_cast<char>(line[x / 2] | ((g >> 4) << (x % 2 ? 0 : 4))); break;
        case 8: line[x] = static_cast<char>(g); break;
        default:
          line[pixelBytes * x] = static_cast<char>(g);
          line[pixelBytes * x + 1] = static_cast<char>(255 - g);
          line[pixelBytes * x + 2] = static_cast<char>(g / 2);
          if (pixelBytes == 4) line[4 * x + 3] = static_cast<char>(x);
      }
    }
    line.resize(page.bytesPerLine, '\x5A');
    page.data += line;
  }
  return page;
}

// Every depth with lines as long as they need, half as long, and longer; the
// stream ends a third of the way into the last page's lines.
std::string everyDepthJob(cups_mode_t mode) {
  std::vector<RasterPage> pages;
  for (unsigned bpp : {1u, 4u, 8u, 24u, 32u}) {
    for (int lineChange : {0, -1, 3}) pages.push_back(greyRamp(bpp, lineChange));
  }
  pages[1].numCopies = 2;
  std::string whole = writeRaster(pages, mode);
  pages.pop_back();
  size_t lastPageStart = writeRaster(pages, mode).size();
  return whole.substr(0, lastPageStart + (whole.size() - lastPageStart) / 3);
}

// Pages wide and tall enough for every halftoning loop to run whole bands,
// with rows that start and end in the middle of one and rows under the last.
std::string wideGreyJob() {
  std::vector<RasterPage> pages;
  for (int lineChange : {0, -1, 3}) pages.push_back(greyRamp(8, lineChange, 203, 41));
  pages.push_back(greyRamp(32, 0, 150, 30));
  return writeRaster(pages, CUPS_RASTER_WRITE);
}

// The filter under valgrind beside its plain run: no report, the same bytes.
void expectNoReport(const std::string& input, const std::string& options, const std::string& loops = "") {
#ifdef TILLPRINT_UNDER_ASAN
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
  std::string valgrind = findOnPath("valgrind");
  ASSERT_FALSE(valgrind.empty()) << "valgrind is not installed; scripts/deps.sh valgrind installs it";

  RunOptions job;
  job.input = input;
  if (!loops.empty()) job.env.push_back("TILLPRINT_HALFTONE_LOOPS=" + loops);
  std::vector<std::string> filterArgs = {filterPath(), "42", "user", "title", "1", options};

  std::vector<std::string> argv = {valgrind, "--quiet", "--error-exitcode=" + std::to_string(kReportStatus),
                                   "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                                   "--track-origins=yes"};
  argv.insert(argv.end(), filterArgs.begin(), filterArgs.end());
  RunResult checked = runProgram(argv, job);
  RunResult plain = runProgram(filterArgs, job);

  EXPECT_NE(checked.status, kReportStatus) << checked.err;
  EXPECT_EQ(checked.status, 0) << checked.err;
  // valgrind is quiet unless it has something to report.
  EXPECT_EQ(checked.err, plain.err);
  EXPECT_EQ(checked.out, plain.out) << "the printer stream differs under valgrind";
  EXPECT_FALSE(plain.out.empty());
}

class Memcheck : public ::testing::TestWithParam<int> {};

TEST_P(Memcheck, NoReportAtAnyDepth) {
  int algorithm = GetParam();
  const cups_mode_t modes[] = {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED, CUPS_RASTER_WRITE_PWG};
  // Trimming reads every byte of the page, sending every row writes them all.
  expectNoReport(everyDepthJob(modes[algorithm % 3]),
                 "ImageAlgorithm=" + std::to_string(algorithm) + " BlankSpace=" + std::to_string(algorithm % 2));
}

// ImageAlgorithm 0 is the fixed threshold, 1 to 8 the eight halftoning methods.
INSTANTIATE_TEST_SUITE_P(EveryMethod, Memcheck, ::testing::Range(0, 9));

// Every error-diffusion method under each set of halftoning loops; a set the
// processor lacks falls back to one it has.
class MemcheckLoops : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(MemcheckLoops, NoReportOnWidePages) {
  expectNoReport(wideGreyJob(), "ImageAlgorithm=" + std::to_string(std::get<0>(GetParam())), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryDiffusionMethod, MemcheckLoops,
                         ::testing::Combine(::testing::Values(1, 3, 4, 5, 6, 7),
                                            ::testing::Values("row", "sse4.1", "avx2")),
                         [](const ::testing::TestParamInfo<MemcheckLoops::ParamType>& param) {
                           std::string loops = std::get<1>(param.param);
                           for (char& c : loops) c = c == '.' ? '_' : c;
                           return "ImageAlgorithm" + std::to_string(std::get<0>(param.param)) + "_" + loops;
                         });

}  // namespace
