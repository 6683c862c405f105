// The filter as the spooler runs it: arguments, input, the job and page
// framing on the printer stream, the spooler messages and the exit status.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

const char* const kDefaultPrologue = "1B 40 1F 28 73 01 00 00";
const char* const kDefaultEpilogue = "1B 40";

// A page with no dot: with blank trimming on, its framing is all it sends.
RasterPage blankPage(unsigned copies = 1) {
  RasterPage page = drawnPage({"....", "...."}, 8);
  page.numCopies = copies;
  return page;
}

std::string pageLines(int pages, int copies) {
  std::string lines;
  for (int i = 1; i <= pages; ++i) lines += "PAGE: " + std::to_string(i) + " " + std::to_string(copies) + "\n";
  return lines;
}

// Sets one field of the n-th page header inside a v1 stream written by libcups.
void patchHeader(std::string& stream, int pageIndex, size_t pageBytes, size_t fieldOffset, unsigned value) {
  size_t headerStart = 4 + pageIndex * (sizeof(cups_page_header2_t) + pageBytes);
  std::memcpy(&stream[headerStart + fieldOffset], &value, sizeof value);
}

TEST(FilterArguments, WrongCountGivesUsageAndNoPrinterBytes) {
  for (size_t extra : {4u, 7u}) {
    std::vector<std::string> argv = {filterPath()};
    for (size_t i = 0; i < extra; ++i) argv.push_back("x");
    RunResult r = runProgram(argv);
    EXPECT_EQ(r.err, "ERROR: tillprint job-id user title copies options [file]\n") << extra;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
  }
}

TEST(FilterArguments, MissingFileIsReportedWithTheSystemText) {
  RunResult r = runFilter("", "", "/nonexistent/job.ras");
  EXPECT_EQ(r.err, "ERROR: Unable to open raster file - : No such file or directory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(FilterArguments, FileArgumentIsReadInsteadOfStandardInput) {
  std::string path = writeTempFile("job.ras", writeRaster({blankPage()}));
  RunResult r = runFilter("", "", path);
  EXPECT_EQ(hex(r.out), std::string(kDefaultPrologue) + " 00 1D 0C " + kDefaultEpilogue);
  EXPECT_EQ(r.err, "PAGE: 1 1\nINFO: Ready to print.\n");
  EXPECT_EQ(r.status, 0);
  std::remove(path.c_str());
}

TEST(FilterJob, EmptyInputStillFramesTheJob) {
  RunResult r = runFilter("", "");
  EXPECT_EQ(hex(r.out), std::string(kDefaultPrologue) + " " + kDefaultEpilogue);
  EXPECT_EQ(r.err, "ERROR: No pages found!\n");
  EXPECT_EQ(r.status, 1);
}

TEST(FilterJob, EveryPageIsReportedWithItsHeaderCopies) {
  // The copies argument is "1"; only the headers' NumCopies count.
  RunResult r = runFilter("", writeRaster({blankPage(2), blankPage(2), blankPage(2)}));
  EXPECT_EQ(r.err, pageLines(3, 2) + "INFO: Ready to print.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex(r.out), std::string(kDefaultPrologue) + repeat(" 00 1D 0C", 3) + " " + kDefaultEpilogue);
}

// The engine's trace reaches the spooler's log at LogLevel debug: every line a
// DEBUG: line, the settings the job printed with among them, the printer
// stream the same as ever.
TEST(FilterJob, HeaderWithZeroDimensionEndsThePageLoop) {
  const size_t pageBytes = 2 * 4;  // the blank page: 2 lines of 4 bytes
  struct Case {
    const char* what;
    int badPage;
    size_t field;
    std::string err;
    int status;
  } cases[] = {
      {"second header, no bytes per line", 1, offsetof(cups_page_header2_t, cupsBytesPerLine),
       pageLines(1, 1) + "INFO: Ready to print.\n", 0},
      {"second header, no height", 1, offsetof(cups_page_header2_t, cupsHeight),
       pageLines(1, 1) + "INFO: Ready to print.\n", 0},
      {"first header, no bytes per line", 0, offsetof(cups_page_header2_t, cupsBytesPerLine),
       "ERROR: No pages found!\n", 1},
  };
  for (const Case& c : cases) {
    std::string stream = writeRaster({blankPage(), blankPage(), blankPage()});
    patchHeader(stream, c.badPage, pageBytes, c.field, 0);
    RunResult r = runFilter("", stream);
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    std::string pages = repeat(" 00 1D 0C", static_cast<size_t>(c.badPage));
    EXPECT_EQ(hex(r.out), std::string(kDefaultPrologue) + pages + " " + kDefaultEpilogue) << c.what;
  }
}

// One blank page under each option string: the whole printer stream.
TEST(FilterFraming, OptionsPlaceTheirCommandsExactly) {
  struct Case {
    const char* options;
    const char* bytes;
  } cases[] = {
      {"", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      // The second worked example's epilogue.
      {"FeedDist=2 CashDrawer=2 Cutting=3 Beeper=2",
       "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A 30 1B 70 00 00 00 1B 69 1B 42 02 08 1B 40"},
      {"Cutting=1", "1B 40 1F 28 73 01 00 00 1B 69 | 00 1D 0C | 1B 40"},
      {"Cutting=2", "1B 40 1F 28 73 01 00 00 1B 6D | 00 1D 0C | 1B 40"},
      {"Cutting=4", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 6D 1B 40"},
      {"Cutting=5", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"CashDrawer=1", "1B 40 1F 28 73 01 00 00 1B 70 00 00 00 | 00 1D 0C | 1B 40"},
      {"CashDrawer=3", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"Cutting=1 CashDrawer=1 PrintDensity=1",
       "1B 40 1F 28 73 01 00 01 1B 69 1B 70 00 00 00 | 00 1D 0C | 1B 40"},
      {"PaperType=1", "1B 40 1F 28 73 01 00 00 | 00 1B 23 23 50 50 54 59 00 1D 0C | 1B 40"},
      {"PaperType=3", "1B 40 1F 28 73 01 00 00 | 00 1B 23 23 50 50 54 59 02 1D 0C | 1B 40"},
      {"PaperType=256", "1B 40 1F 28 73 01 00 00 | 00 1B 23 23 50 50 54 59 FF 1D 0C | 1B 40"},
      {"Beeper=9", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 42 09 08 1B 40"},
      {"FeedDist=1 Resolution=300", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A 24 1B 40"},
      {"FeedDist=1 Resolution=600", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A 48 1B 40"},
      {"FeedDist=1 Resolution=150", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A 18 1B 40"},
      {"FeedDist=1 Resolution=300dpi", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A 24 1B 40"},
      {"FeedDist=10", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A F0 1B 40"},
      {"PrintDensity=2x", "1B 40 1F 28 73 01 00 02 | 00 1D 0C | 1B 40"},
      {"PrintDensity=-1", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"PrintDensity=+1", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      // Names are exact and case-sensitive.
      {"cutting=3 BEEPER=1", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"Cutting=3 Beeper=2 FeedDist=5 PageSize=X80mmY3276mm",
       "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A 78 1B 69 1B 42 02 08 1B 40"},
  };
  for (const Case& c : cases) {
    RunResult r = runFilter(c.options, writeRaster({blankPage()}));
    std::string expected = c.bytes;
    std::string plain;
    for (char ch : expected)
      if (ch != '|') plain += ch;
    EXPECT_EQ(hex(r.out), hex(unhex(plain))) << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
  }
}

// Values the printer's commands cannot carry send nothing, or as much as fits.
TEST(FilterFraming, OutOfRangeValuesNeverReachPastATable) {
  std::string feed300mm = repeat("1B 4A FF ", 9) + "1B 4A 69";  // 2400 dots = 9 x 255 + 105
  std::string feed300mmAt600 = repeat("1B 4A FF ", 28) + "1B 4A 3C";  // 7200 dots = 28 x 255 + 60
  struct Case {
    std::string options;
    std::string bytes;
  } cases[] = {
      {"PrintDensity=3", "1B 40 | 00 1D 0C | 1B 40"},
      {"PrintDensity=007", "1B 40 | 00 1D 0C | 1B 40"},
      {"Beeper=10", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"PaperType=257", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"PaperType=99999999999", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      // 33 mm at 8 dots per mm is 264 dots: one full step and the rest.
      {"FeedDist=11", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 4A FF 1B 4A 09 1B 40"},
      // 255 mm is 2040 dots: eight full steps and no empty one after them.
      {"FeedDist=85", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | " + repeat("1B 4A FF ", 8) + "1B 40"},
      {"FeedDist=100", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | " + feed300mm + " 1B 40"},
      {"FeedDist=101", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | " + feed300mm + " 1B 40"},
      {"FeedDist=4294967296", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | " + feed300mm + " 1B 40"},
      {"FeedDist=" + std::string(70, '9'), "1B 40 1F 28 73 01 00 00 | 00 1D 0C | " + feed300mm + " 1B 40"},
      {"FeedDist=100 Resolution=600", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | " + feed300mmAt600 + " 1B 40"},
  };
  for (const Case& c : cases) {
    RunResult r = runFilter(c.options, writeRaster({blankPage()}));
    std::string plain;
    for (char ch : c.bytes)
      if (ch != '|') plain += ch;
    EXPECT_EQ(hex(r.out), hex(unhex(plain))) << c.options;
  }
}

// A job that prints nothing must not open the till, beep, cut or feed: the
// printer is only initialised and left ready.
TEST(FilterFraming, JobWithoutPagesOnlyLeavesThePrinterReady) {
  std::string badFirstHeader = writeRaster({blankPage()});
  patchHeader(badFirstHeader, 0, 8, offsetof(cups_page_header2_t, cupsHeight), 0);
  struct Case {
    const char* options;
    const char* bytes;
  } cases[] = {
      {"Cutting=1 CashDrawer=2 FeedDist=2 Beeper=1", "1B 40 1F 28 73 01 00 00 1B 40"},
      {"Cutting=2 CashDrawer=1 Beeper=9", "1B 40 1F 28 73 01 00 00 1B 40"},
      {"Cutting=3 CashDrawer=1 FeedDist=5 PrintDensity=2", "1B 40 1F 28 73 01 00 02 1B 40"},
      {"Cutting=4 CutEach=1 CashDrawer=2", "1B 40 1F 28 73 01 00 00 1B 40"},
      {"CommandSet=1 Cutting=3 CashDrawer=1 Beeper=2", "1B 40 1B 40"},
      {"CommandSet=1 RealTimeGuard=1 CashDrawer=2", "1B 40 1D 28 44 05 00 14 01 00 02 00 1B 40"},
  };
  for (const Case& c : cases) {
    for (const std::string& input : {std::string(), badFirstHeader}) {
      RunResult r = runFilter(c.options, input);
      EXPECT_EQ(hex(r.out), c.bytes) << c.options << (input.empty() ? " (empty input)" : " (bad header)");
      EXPECT_EQ(r.err, "ERROR: No pages found!\n") << c.options;
      EXPECT_EQ(r.status, 1) << c.options;
    }
  }
}

}  // namespace
