// The receipt options beyond the first set, through the built filter: the
// standard command set, the drawer pin and pulse, the real-time guard, a cut
// between receipts, blank rows trimmed at both ends, and option names in the
// wrong case.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/expected_output.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

RasterPage blankPage() { return drawnPage({"....", "...."}, 8); }

// One blank page under each option string: the whole printer stream.
TEST(CommandSet, PrologueAndEpilogueForEachSetting) {
  struct Case {
    const char* options;
    const char* bytes;
  } cases[] = {
      // The vendor set stays as it was, whatever the new options' defaults.
      {"CommandSet=0", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"CommandSet=0 CashDrawer=1", "1B 40 1F 28 73 01 00 00 1B 70 00 00 00 | 00 1D 0C | 1B 40"},
      {"CommandSet=2 Cutting=1", "1B 40 1F 28 73 01 00 00 1B 69 | 00 1D 0C | 1B 40"},
      {"CommandSet=x Cutting=4", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 6D 1B 40"},
      // Standard ESC/POS: no vendor density or paper type, GS V cuts, a real pulse.
      {"CommandSet=1", "1B 40 | 00 1D 0C | 1B 40"},
      {"CommandSet=1 PrintDensity=2 PaperType=3", "1B 40 | 00 1D 0C | 1B 40"},
      {"CommandSet=1 Cutting=1", "1B 40 1D 56 41 00 | 00 1D 0C | 1B 40"},
      {"CommandSet=1 Cutting=2", "1B 40 1D 56 42 00 | 00 1D 0C | 1B 40"},
      {"CommandSet=1 Cutting=3", "1B 40 | 00 1D 0C | 1D 56 41 00 1B 40"},
      {"CommandSet=1 Cutting=4", "1B 40 | 00 1D 0C | 1D 56 42 00 1B 40"},
      {"CommandSet=1 CashDrawer=1", "1B 40 1B 70 00 32 32 | 00 1D 0C | 1B 40"},
      {"CommandSet=1 FeedDist=2 CashDrawer=2 Cutting=3 Beeper=2",
       "1B 40 | 00 1D 0C | 1B 4A 30 1B 70 00 32 32 1D 56 41 00 1B 42 02 08 1B 40"},
      // Pin and pulse in both sets: m 1 for pin 5; t = pulse / 2, from 1 to 255.
      {"CommandSet=1 CashDrawer=2 DrawerPin=5", "1B 40 | 00 1D 0C | 1B 70 01 32 32 1B 40"},
      {"CommandSet=1 CashDrawer=2 DrawerPulse=240", "1B 40 | 00 1D 0C | 1B 70 00 78 78 1B 40"},
      {"CashDrawer=1 DrawerPin=5", "1B 40 1F 28 73 01 00 00 1B 70 01 00 00 | 00 1D 0C | 1B 40"},
      {"CashDrawer=1 DrawerPulse=100", "1B 40 1F 28 73 01 00 00 1B 70 00 32 32 | 00 1D 0C | 1B 40"},
      // A pin other than 5 is pin 2; a pulse under 2 ms is one unit, past 510 ms is 510.
      {"CashDrawer=1 DrawerPin=3", "1B 40 1F 28 73 01 00 00 1B 70 00 00 00 | 00 1D 0C | 1B 40"},
      {"CashDrawer=1 DrawerPulse=1", "1B 40 1F 28 73 01 00 00 1B 70 00 01 01 | 00 1D 0C | 1B 40"},
      {"CashDrawer=1 DrawerPulse=511", "1B 40 1F 28 73 01 00 00 1B 70 00 FF FF | 00 1D 0C | 1B 40"},
      {"CommandSet=1 CashDrawer=1 DrawerPulse=99999999999",
       "1B 40 1B 70 00 FF FF | 00 1D 0C | 1B 40"},
      // DrawerPulse 0 is the set's own pulse.
      {"CommandSet=1 CashDrawer=1 DrawerPulse=0", "1B 40 1B 70 00 32 32 | 00 1D 0C | 1B 40"},
      // GS ( D right after the initialise that opens the job, in either set.
      {"RealTimeGuard=1", "1B 40 1D 28 44 05 00 14 01 00 02 00 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
      {"RealTimeGuard=1 CommandSet=1 Cutting=3",
       "1B 40 1D 28 44 05 00 14 01 00 02 00 | 00 1D 0C | 1D 56 41 00 1B 40"},
      {"RealTimeGuard=2", "1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 40"},
  };
  for (const Case& c : cases) {
    RunResult r = runFilter(c.options, writeRaster({blankPage()}));
    EXPECT_EQ(hex(r.out), hex(unhex(c.bytes))) << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
  }
}

// Two pages of two copies each: with CutEach every copy is its own receipt.
TEST(CutEach, CutsAfterEveryCopyOfEveryPage) {
  const Drawing drawing = {"#..#", ".##."};
  RasterPage page = drawnPage(drawing, 8);
  page.numCopies = 2;
  const std::string band = hex(bandsOf(drawing));
  struct Case {
    const char* options;
    const char* prologue;
    const char* cut;       // after each copy, feed included
    const char* epilogue;  // after the last page's end
  } cases[] = {
      {"CutEach=0", "1B 40 1F 28 73 01 00 00", "", "1B 40"},
      {"CutEach=2 Cutting=3", "1B 40 1F 28 73 01 00 00", "", "1B 69 1B 40"},
      // With no cut chosen the cut between receipts is a full one.
      {"CutEach=1", "1B 40 1F 28 73 01 00 00", "1B 69", "1B 40"},
      // The job-end cut and its feed are not doubled.
      {"CutEach=1 Cutting=3 FeedDist=1", "1B 40 1F 28 73 01 00 00", "1B 4A 18 1B 69", "1B 40"},
      {"CutEach=1 Cutting=4 Beeper=1 CashDrawer=2", "1B 40 1F 28 73 01 00 00", "1B 6D",
       "1B 70 00 00 00 1B 42 01 08 1B 40"},
      {"CutEach=1 Cutting=2", "1B 40 1F 28 73 01 00 00 1B 6D", "1B 6D", "1B 40"},
      {"CutEach=1 CommandSet=1 Cutting=3", "1B 40", "1D 56 41 00", "1B 40"},
  };
  for (const Case& c : cases) {
    std::string cut = c.cut[0] ? std::string(" ") + c.cut : "";
    std::string onePage = " 00 " + band + cut + " " + band + " 1D 0C" + cut;
    std::string expected = c.prologue + onePage + onePage + " " + c.epilogue;
    RunResult r = runFilter(c.options, writeRaster({page, page}));
    EXPECT_EQ(hex(r.out), expected) << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
  }
}

// BlankSpace 2 drops the blank rows above the first printed row as well as
// those below the last; rows between printed rows stay.
TEST(BlankSpace, TwoTrimsBothEnds) {
  const Drawing tall = {"....", "....", ".#..", "....", "#..#", "....", "...."};
  Drawing thirty(30, "....");
  thirty[3] = "#...";
  thirty[29] = "...#";
  struct Case {
    const char* what;
    Drawing page;
    const char* options;
    unsigned copies;
    Drawing printed;  // empty: no band at all
  } cases[] = {
      {"rows between printed rows stay", tall, "BlankSpace=2", 1, {".#..", "....", "#..#"}},
      {"one printed row", {"....", "#...", "...."}, "BlankSpace=2", 1, {"#..."}},
      {"blank page sends no band", {"....", "...."}, "BlankSpace=2", 1, {}},
      {"each copy trimmed alike", tall, "BlankSpace=2", 2, {".#..", "....", "#..#"}},
      // 27 rows left: a full band of 24 and one of 3.
      {"bands counted from the first printed row", thirty, "BlankSpace=2", 1,
       Drawing(thirty.begin() + 3, thirty.end())},
      // Other values keep their meaning: 1 (and any other) trims the end only.
      {"1 trims the end only", tall, "BlankSpace=1", 1, Drawing(tall.begin(), tall.begin() + 5)},
      {"3 trims the end only", tall, "BlankSpace=3", 1, Drawing(tall.begin(), tall.begin() + 5)},
      {"0 trims nothing", tall, "BlankSpace=0", 1, tall},
  };
  for (const Case& c : cases) {
    RasterPage page = drawnPage(c.page, 8);
    page.numCopies = c.copies;
    RunResult r = runFilter(c.options, writeRaster({page}));
    std::string bands = c.printed.empty() ? "" : bandsOf(c.printed, c.copies);
    EXPECT_EQ(hex(r.out), onePageJob(bands)) << c.what;
  }
}

TEST(OptionNames, WrongCaseIsWarnedAboutAndNotTaken) {
  RasterPage page = drawnPage({"....", "...."}, 8);
  RunResult r = runFilter("cutting=3 CASHDRAWER=1 cutEach=1 Beeper=1 unknown=2", writeRaster({page}));
  EXPECT_EQ(hex(r.out), hex(unhex("1B 40 1F 28 73 01 00 00 | 00 1D 0C | 1B 42 01 08 1B 40")));
  // libcups hands the options over sorted by name.
  EXPECT_EQ(r.err,
            "WARNING: Option \"CASHDRAWER\" is not known; the filter reads \"CashDrawer\"\n"
            "WARNING: Option \"cutEach\" is not known; the filter reads \"CutEach\"\n"
            "WARNING: Option \"cutting\" is not known; the filter reads \"Cutting\"\n"
            "PAGE: 1 1\nINFO: Ready to print.\n");
}

}  // namespace
