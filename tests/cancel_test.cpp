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

}  // namespace
