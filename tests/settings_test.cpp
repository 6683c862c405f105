// Job settings from the option string: defaults, exact names, the first
// option winning, the number parse and the page-size table.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "driver/job_options.h"
#include "driver/status_check.h"

namespace {

ST_Print_Setting settingsFor(const std::string& options) {
  std::string args[] = {"tillprint", "1", "user", "title", "1", options};
  char* argv[6];
  for (int i = 0; i < 6; ++i) argv[i] = &args[i][0];
  ST_Print_Setting s;
  initializeSettings(6, argv, &s);
  return s;
}

std::string describe(const ST_Print_Setting& s) {
  return "width=" + std::to_string(s.pageWidth) + " height=" + std::to_string(s.pageHeight) +
         " paper=" + std::to_string(s.paperType) + " density=" + std::to_string(s.printDensity) +
         " drawer=" + std::to_string(s.cashDrawerSetting) + " blank=" + std::to_string(s.blankSpace) +
         " feed=" + std::to_string(s.FeedDist) + " cut=" + std::to_string(s.Cutting) +
         " beep=" + std::to_string(s.Beeper) + " algo=" + std::to_string(s.imageAlgorithm) +
         " res=" + std::to_string(s.resolution);
}

const std::string kDefaults = describe(settingsFor(""));

TEST(Settings, DefaultsAreTheBuiltInOnes) {
  EXPECT_EQ(kDefaults,
            "width=0.000000 height=0.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=0 algo=3 res=203");
  EXPECT_EQ(describe(settingsFor("   ")), kDefaults);
  EXPECT_EQ(describe(settingsFor("Unknown=5 cutting=3 pagesize=X72mmY210mm")), kDefaults);
}

TEST(Settings, OptionsSetTheirFieldsOnly) {
  struct Case {
    const char* options;
    const char* expected;
  } cases[] = {
      {"Cutting=3 Beeper=2 FeedDist=5",
       "width=0.000000 height=0.000000 paper=0 density=0 drawer=0 blank=1 feed=5 cut=3 beep=2 algo=3 res=203"},
      {"Resolution=300dpi ImageAlgorithm=0 BlankSpace=0 PaperType=4 CashDrawer=2 PrintDensity=2x",
       "width=0.000000 height=0.000000 paper=4 density=2 drawer=2 blank=0 feed=0 cut=0 beep=0 algo=0 res=300"},
      {"PageSize=X80mmY3276mm",
       "width=80.000000 height=3276.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=0 algo=3 res=203"},
      {"PageSize=X72mmY210mm",
       "width=72.000000 height=210.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=0 algo=3 res=203"},
      {"PageSize=A4", kDefaults.c_str()},
      {"PageSize=x80mmy3276mm", kDefaults.c_str()},
      {"ImageAlgorithm=1",
       "width=0.000000 height=0.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=0 algo=1 res=203"},
      // A bare name gets a word value, which holds no digits.
      {"Cutting", "width=0.000000 height=0.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=0 algo=3 res=203"},
      {"Resolution=abc",
       "width=0.000000 height=0.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=0 algo=3 res=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(settingsFor(c.options)), c.expected) << c.options;
}

// The option parser keeps one entry per name, so a list with repeats only
// comes from other callers; the first entry with a name decides it.
TEST(Settings, FirstOptionWithANameWins) {
  cups_option_t list[] = {
      {const_cast<char*>("PageSize"), const_cast<char*>("A4")},
      {const_cast<char*>("Cutting"), const_cast<char*>("x")},
      {const_cast<char*>("PageSize"), const_cast<char*>("X72mmY297mm")},
      {const_cast<char*>("Cutting"), const_cast<char*>("3")},
      {const_cast<char*>("Beeper"), const_cast<char*>("4")},
      {const_cast<char*>("Beeper"), const_cast<char*>("1")},
  };
  ST_Print_Setting s{};
  set_default_settings(&s);
  set_pstops_options(&s, 6, list);
  // The unknown size still took the key, and so did the wordy cut.
  EXPECT_EQ(describe(s),
            "width=0.000000 height=0.000000 paper=0 density=0 drawer=0 blank=1 feed=0 cut=0 beep=4 algo=3 res=203");
}

TEST(Settings, NumberParseTakesLeadingDigitsAndSaturates) {
  struct Case {
    std::string value;
    int expected;
  } cases[] = {
      {"", 0},
      {"203dpi", 203},
      {"007", 7},
      {"-1", 0},
      {"+1", 0},
      {" 5", 0},
      {"12 34", 12},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {std::string(63, '0') + "5", INT_MAX},  // 64 digits do not fit the scratch
      {std::string(62, '0') + "5", 5},        // 63 digits do
  };
  for (const Case& c : cases) EXPECT_EQ(MyAtoiFirstChar(c.value.c_str()), c.expected) << c.value;
}

// A job waits for paper or a closed cover without a limit unless one is
// given: a limit that passes leaves the receipt unprinted.
TEST(Settings, StatusWaitHasNoLimitUnlessOneIsGiven) {
  struct Case {
    const char* options;
    int seconds;
  } cases[] = {
      {"", kStatusWaitNoLimit},
      {"StatusWait=0", kStatusWaitNoLimit},
      {"StatusWait=none", kStatusWaitNoLimit},
      {"StatusWait=60", 60},
      {"StatusWait=1", 1},
      {"StatusWait=100000", 86400},
  };
  EXPECT_EQ(settingsFor("").statusWait, 0);
  for (const Case& c : cases) EXPECT_EQ(statusWaitSeconds(settingsFor(c.options)), c.seconds) << c.options;
}

}  // namespace
