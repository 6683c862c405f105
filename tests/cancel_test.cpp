// Cancelling a job: SIGTERM in the middle of a long page leaves the printer
// with whole commands only, the page and job closed, and no further page.
#include <gtest/gtest.h>

#include "preview/stream_parser.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

TEST(Cancel, SigtermMidPageEndsWithWholeCommandsAndTheEpilogues) {
  // Two long black pages: 20000 rows of 72 bytes each send about 1.4 MB of
  // bands, far more than a pipe holds, so the filter is still writing bands
  // when the signal comes.
  RasterPage page = drawnPage(std::vector<std::string>(20000, std::string(576, '#')), 8);
  std::string raster = writeRaster({page, page});
  RunOptions options;
  options.input = raster;
  options.signal = SIGTERM;
  options.signalAfterBytes = 200000;
  RunResult r = runProgram({filterPath(), "7", "user", "title", "1", "ImageAlgorithm=0 Cutting=3"}, options);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "PAGE: 1 1\nINFO: Ready to print.\n");
  preview::ParsedStream parsed = preview::parsePrinterStream(r.out);
  ASSERT_FALSE(parsed.error.has_value()) << parsed.error->message << " at " << parsed.error->offset;

  size_t bands = 0, pages = 0;
  for (const preview::Command& c : parsed.commands) {
    bands += c.kind() == preview::CommandKind::Band;
    pages += c.kind() == preview::CommandKind::StartOfPage;
  }
  EXPECT_EQ(pages, 1u);
  EXPECT_GT(bands, 0u);
  EXPECT_LT(bands, 20000u / 24) << "the page was not cut short";
  // The page epilogue, then the job epilogue with its cut.
  ASSERT_GE(r.out.size(), 6u);
  EXPECT_EQ(hex(r.out.substr(r.out.size() - 6)), "1D 0C 1B 69 1B 40");
}

// A cancelled receipt is torn off, never paid out: no drawer kick and no beep
// after the cancel, but the page is closed, fed and cut as the job asked.
TEST(Cancel, NoDrawerOrBeepAfterTheCancel) {
  RasterPage page = drawnPage(std::vector<std::string>(20000, std::string(576, '#')), 8);
  std::string raster = writeRaster({page});
  struct Case {
    const char* options;
    const char* prologue;  // the job's first bytes, up to the first page's NUL
    const char* ending;    // the stream's last bytes, from the page epilogue on
  } cases[] = {
      {"CashDrawer=2 Beeper=2", "1B 40 1F 28 73 01 00 00 00", "1D 0C 1B 40"},
      {"CashDrawer=2 Beeper=9 Cutting=3 FeedDist=2", "1B 40 1F 28 73 01 00 00 00", "1D 0C 1B 4A 30 1B 69 1B 40"},
      // The kick at job start went out once the first page was read.
      {"CashDrawer=1 Cutting=1 Beeper=1", "1B 40 1F 28 73 01 00 00 1B 69 1B 70 00 00 00 00", "1D 0C 1B 40"},
      {"CashDrawer=2 Cutting=4 CutEach=1", "1B 40 1F 28 73 01 00 00 00", "1D 0C 1B 6D 1B 40"},
      {"CommandSet=1 CashDrawer=2 Cutting=3 Beeper=3", "1B 40 00", "1D 0C 1D 56 41 00 1B 40"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.input = raster;
    options.signal = SIGTERM;
    options.signalAfterBytes = 200000;
    RunResult r = runProgram({filterPath(), "7", "user", "title", "1", std::string("ImageAlgorithm=0 ") + c.options},
                             options);
    EXPECT_EQ(r.status, 0) << c.options;
    std::string prologue = unhex(c.prologue), ending = unhex(c.ending);
    ASSERT_GT(r.out.size(), prologue.size() + ending.size()) << c.options;
    EXPECT_EQ(hex(r.out.substr(0, prologue.size())), hex(prologue)) << c.options;
    EXPECT_EQ(hex(r.out.substr(r.out.size() - ending.size())), hex(ending)) << c.options;
    preview::ParsedStream parsed = preview::parsePrinterStream(r.out);
    EXPECT_LT(parsed.commands.size(), 20000u / 24) << c.options << ": the page was not cut short";
  }
}

}  // namespace
