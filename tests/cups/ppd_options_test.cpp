// The generated PPDs read with libcups's own PPD reader and held against the
// built filter: the options it acts on, their defaults, sizes and raster.
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <cups/raster.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

struct PpdCase {
  const char* file;
  int widthMm;                          // printable width: the raster's width
  std::vector<std::string> pageSizes;   // in the order the PPD lists them
  const char* defaultPageSize;
  const char* commandSet;               // default CommandSet choice
  std::vector<std::string> jobOptions;  // the options that change the print
};

void PrintTo(const PpdCase& ppd, std::ostream* os) { *os << ppd.file; }

// The job options every PPD offers that change what is printed.
const std::vector<std::string> kCommonOptions = {"CashDrawer", "BlankSpace", "FeedDist", "Cutting", "CutEach",
                                                  "Beeper", "ImageAlgorithm", "DrawerPin", "DrawerPulse",
                                                  "CommandSet", "RealTimeGuard", "CompactBands"};
std::vector<std::string> vendorOptions() {
  std::vector<std::string> options = kCommonOptions;
  options.push_back("PaperType");
  options.push_back("PrintDensity");
  return options;
}

const PpdCase kPpds[] = {
    {"tillp72.ppd", 72, {"X72mmY210mm", "X72mmY297mm", "X72mmY3276mm"}, "X72mmY3276mm", "0", vendorOptions()},
    {"tillp80.ppd", 80, {"X80mmY210mm", "X80mmY297mm", "X80mmY3276mm"}, "X80mmY3276mm", "0", vendorOptions()},
    {"tills58.ppd", 48, {"X48mmY210mm", "X48mmY297mm", "X48mmY3276mm"}, "X48mmY3276mm", "1", kCommonOptions},
    {"tills80.ppd", 72, {"X72mmY210mm", "X72mmY297mm", "X72mmY3276mm"}, "X72mmY3276mm", "1", kCommonOptions},
};

// Options that only show with another one: a drawer setting needs a kick.
std::string contextFor(const std::string& option) {
  return option == "DrawerPin" || option == "DrawerPulse" ? "CashDrawer=1 " : "";
}

const char* const kRasterType = "application/vnd.cups-raster";

struct PpdOption {
  ppd_ui_t ui = PPD_UI_BOOLEAN;
  std::string defaultChoice;
  std::vector<std::string> choices;
};

struct PageSize {
  std::string name;
  float width = 0, length = 0;  // points
};

// What the tests need from one PPD, copied out so the deprecated reader is
// used in this one place only.
struct PpdFacts {
  std::map<std::string, PpdOption> options;
  std::vector<PageSize> sizes;
  std::vector<std::string> filters;  // *cupsFilter
  std::vector<std::string> filters2; // *cupsFilter2
  cups_page_header2_t header{};      // the raster header its defaults ask for
  bool headerOk = false;
};

// The PPD API is deprecated in favour of IPP, yet it is what the spooler and
// the raster filters still read a driver's PPD with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool readPpd(const std::string& path, PpdFacts& facts) {
  ppd_file_t* ppd = ppdOpenFile(path.c_str());
  if (!ppd) return false;
  for (ppd_option_t* option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd)) {
    PpdOption& o = facts.options[option->keyword];
    o.ui = option->ui;
    o.defaultChoice = option->defchoice;
    for (int i = 0; i < option->num_choices; ++i) o.choices.push_back(option->choices[i].choice);
  }
  for (int i = 0; i < ppd->num_sizes; ++i)
    facts.sizes.push_back({ppd->sizes[i].name, ppd->sizes[i].width, ppd->sizes[i].length});
  for (int i = 0; i < ppd->num_filters; ++i) facts.filters.push_back(ppd->filters[i]);
  for (ppd_attr_t* attr = ppdFindAttr(ppd, "cupsFilter2", nullptr); attr;
       attr = ppdFindNextAttr(ppd, "cupsFilter2", nullptr))
    facts.filters2.push_back(attr->value);
  ppdMarkDefaults(ppd);
  facts.headerOk = cupsRasterInterpretPPD(&facts.header, ppd, 0, nullptr, nullptr) == 0;
  ppdClose(ppd);
  return true;
}
#pragma GCC diagnostic pop

// Grey ramps with texture over the top rows and white rows below them, so
// that each halftoning method leaves its own dots and blank trimming shows.
const std::string& testRaster() {
  static const std::string raster = [] {
    const unsigned width = 48, inked = 24, height = 32;
    std::vector<unsigned char> samples;
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        samples.push_back(y < inked ? static_cast<unsigned char>((x * 255 / (width - 1) + y * 37) % 256) : 255);
    return writeRaster({greyPage(width, height, samples)});
  }();
  return raster;
}

// Grey rows with white rows above and below them, so that trimming at both ends shows.
const std::string& paddedRaster() {
  static const std::string raster = [] {
    const unsigned width = 48, height = 40;
    std::vector<unsigned char> samples;
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        samples.push_back(y >= 8 && y < 32 ? static_cast<unsigned char>((x * 255 / (width - 1) + y * 37) % 256) : 255);
    return writeRaster({greyPage(width, height, samples)});
  }();
  return raster;
}

std::string printed(const std::string& jobOptions, const std::string& raster = testRaster(),
                    const std::string& ppd = "", std::string* err = nullptr) {
  RunOptions options;
  options.input = raster;
  if (!ppd.empty()) options.env.push_back("PPD=" + ppd);
  RunResult r = runProgram({filterPath(), "1", "user", "title", "1", jobOptions}, options);
  EXPECT_EQ(r.status, 0) << jobOptions << "\n" << r.err;
  if (err) *err = r.err;
  return r.out;
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

class GeneratedPpd : public ::testing::TestWithParam<PpdCase> {
 protected:
  void SetUp() override {
    const std::string path = std::string(TILLPRINT_PPD_BUILD_DIR) + "/" + GetParam().file;
    if (!std::ifstream(path)) GTEST_SKIP() << path << " was not generated (ppdc, Debian package cups-ppdc, missing at build time)";
    ASSERT_TRUE(readPpd(path, facts_)) << "libcups cannot read " << path;
  }

  const PpdOption& option(const std::string& name) {
    static const PpdOption none;
    auto it = facts_.options.find(name);
    EXPECT_NE(it, facts_.options.end()) << name << " is not offered";
    return it == facts_.options.end() ? none : it->second;
  }

  PpdFacts facts_;
};

TEST_P(GeneratedPpd, OffersEachJobOptionAsPickOneOfNumbers) {
  std::vector<std::string> names = GetParam().jobOptions;
  names.push_back("PrinterStatus");
  names.push_back("StatusWait");
  for (const std::string& name : names) {
    const PpdOption& o = option(name);
    EXPECT_EQ(o.ui, PPD_UI_PICKONE) << name;
    // The filter reads a value's leading digits; a choice of digits only is read whole.
    for (const std::string& choice : o.choices) EXPECT_TRUE(allDigits(choice)) << name << "=" << choice;
  }
}

TEST_P(GeneratedPpd, QueueDefaultsAreWhatTheJobStartsFrom) {
  EXPECT_EQ(option("BlankSpace").defaultChoice, "2");
  EXPECT_EQ(option("PrinterStatus").defaultChoice, "1");
  EXPECT_EQ(option("CommandSet").defaultChoice, GetParam().commandSet);
  // The spooler names the queue's PPD in the environment: a job naming no
  // option prints as one naming each of the PPD's default choices.
  const std::string path = std::string(TILLPRINT_PPD_BUILD_DIR) + "/" + GetParam().file;
  std::string named;
  for (const std::string& name : GetParam().jobOptions) named += name + "=" + option(name).defaultChoice + " ";
  EXPECT_EQ(hex(printed("", paddedRaster(), path)), hex(printed(named, paddedRaster())));
  // And without the PPD the filter's own defaults hold: no top trimming.
  EXPECT_NE(hex(printed("", paddedRaster(), path)), hex(printed("", paddedRaster())));
}

TEST_P(GeneratedPpd, EveryChoiceChangesThePrint) {
  for (const std::string& name : GetParam().jobOptions) {
    std::map<std::string, std::string> byOutput;
    for (const std::string& choice : option(name).choices) {
      const std::string job = contextFor(name) + name + "=" + choice;
      auto [it, fresh] = byOutput.emplace(printed(job, paddedRaster()), job);
      EXPECT_TRUE(fresh) << job << " prints the same as " << it->second;
    }
  }
}

// A queue as made holds a receipt for paper or a closed cover until they
// come back: a limit that passes leaves the receipt unprinted.
TEST_P(GeneratedPpd, WaitsForPaperWithoutALimit) {
  EXPECT_EQ(option("StatusWait").defaultChoice, "0");
  const std::vector<std::string>& choices = option("StatusWait").choices;
  EXPECT_NE(std::find(choices.begin(), choices.end(), "0"), choices.end());
}

TEST_P(GeneratedPpd, ResolutionIs203dpiAsTheFilterReadsIt) {
  const PpdOption& resolution = option("Resolution");
  EXPECT_EQ(resolution.choices, std::vector<std::string>{"203dpi"});
  EXPECT_EQ(resolution.defaultChoice, "203dpi");
  // The resolution shows in the feed's dot count: 3 mm at 8 dots/mm.
  EXPECT_EQ(hex(printed("FeedDist=1 Resolution=203dpi")), hex(printed("FeedDist=1")));
  EXPECT_NE(hex(printed("FeedDist=1 Resolution=300dpi")), hex(printed("FeedDist=1")));
}

TEST_P(GeneratedPpd, PageSizesAreTheFiltersNamesForThisWidth) {
  const PpdCase& ppd = GetParam();
  EXPECT_EQ(option("PageSize").choices, ppd.pageSizes);
  EXPECT_EQ(option("PageSize").defaultChoice, ppd.defaultPageSize);
  ASSERT_EQ(facts_.sizes.size(), ppd.pageSizes.size());
  for (const PageSize& size : facts_.sizes) {
    // The name says the size: X72mmY297mm is 72 by 297 millimetres, the
  // printable part of the paper.
    int widthMm = 0, lengthMm = 0;
    ASSERT_EQ(std::sscanf(size.name.c_str(), "X%dmmY%dmm", &widthMm, &lengthMm), 2) << size.name;
    EXPECT_EQ(widthMm, ppd.widthMm) << size.name;
    EXPECT_NEAR(size.width, widthMm * 72 / 25.4, 1.0) << size.name;
    EXPECT_NEAR(size.length, lengthMm * 72 / 25.4, 1.0) << size.name;
  }
}

TEST_P(GeneratedPpd, RasterIsEightBitLuminanceAt203dpi) {
  ASSERT_TRUE(facts_.headerOk);
  const cups_page_header2_t& h = facts_.header;
  // W, not K: sample 0 is black, as the filter reads it, so nothing prints inverted.
  EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_W);
  EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_CHUNKED);
  EXPECT_EQ(h.cupsBitsPerColor, 8u);
  EXPECT_EQ(h.HWResolution[0], 203u);
  EXPECT_EQ(h.HWResolution[1], 203u);
  // The printable width as dots, one byte per 8 dots in the printer's rows:
  // 48 mm of a 58 mm roll is 384 dots, 72 mm is 576.
  const unsigned dots = static_cast<unsigned>(std::lround(GetParam().widthMm * 203 / 25.4));
  EXPECT_NEAR(h.cupsWidth, dots, 1.0);
  EXPECT_EQ((h.cupsWidth + 7) / 8, static_cast<unsigned>(GetParam().widthMm));
}

TEST_P(GeneratedPpd, HandsTheRasterToTillprint) {
  // Pictures, PDF, text and the test page go to the driver's own filters,
  // which print their pages as tillprint does; libcups lists those in both forms.
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"image/png", "tillprint-image"},
      {"image/jpeg", "tillprint-image"},
      {"application/pdf", "tillprint-pdf"},
      {"text/plain", "tillprint-text"},
      {"application/vnd.cups-banner", "tillprint-text"},
      {"application/vnd.cups-pdf-banner", "tillprint-text"}};
  std::vector<std::string> filters2 = {std::string(kRasterType) + " application/vnd.tillprint-escpos 0 tillprint"};
  std::vector<std::string> filters = {std::string(kRasterType) + " 0 tillprint"};
  for (const auto& [type, program] : documents) {
    filters2.push_back(type + " application/vnd.tillprint-escpos 0 " + program);
    filters.push_back(type + " 0 " + program);
  }
  EXPECT_EQ(facts_.filters2, filters2);
  EXPECT_EQ(facts_.filters, filters);
}

// The queue's PPD as the spooler would leave it after lpadmin -o NAME=VALUE,
// and PPDs that can't be read: what the filter makes of each.
TEST(QueuePpd, DefaultsAndUnreadablePpds) {
  const std::string source = std::string(TILLPRINT_PPD_BUILD_DIR) + "/tillp72.ppd";
  std::ifstream in(source);
  if (!in) GTEST_SKIP() << source << " was not generated";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The shipped feed past the cutter off, so that each case's last bytes are its cut alone.
  const std::string feed = "*DefaultFeedDist: 5";
  ASSERT_NE(text.find(feed), std::string::npos);
  text.replace(text.find(feed), feed.size(), "*DefaultFeedDist: 0");
  // And the cut after every receipt, which would cut whatever Cutting says.
  const std::string cutEach = "*DefaultCutEach: 1";
  ASSERT_NE(text.find(cutEach), std::string::npos);
  text.replace(text.find(cutEach), cutEach.size(), "*DefaultCutEach: 0");
  auto withDefault = [&text](const std::string& line, const std::string& replacement) {
    std::string changed = text;
    size_t at = changed.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) changed.replace(at, line.size(), replacement);
    return changed;
  };
  const std::string cutting3 = writeTempFile("cut3.ppd", withDefault("*DefaultCutting: 4", "*DefaultCutting: 3"));
  const std::string cuttingWord =
      writeTempFile("cutword.ppd", withDefault("*DefaultCutting: 4", "*DefaultCutting: often"));
  const std::string notPpd = writeTempFile("not.ppd", "just some text\n");
  const std::string trailing = "1D 0C 1B 40";
  const std::string cutEnd = "1D 0C 1B 69 1B 40";
  struct Case {
    const char* what;
    std::string ppd;
    const char* options;
    std::string ending;  // the job's last bytes
    std::string err;     // what the filter says before its page line
  } cases[] = {
      {"a queue default reaches the printer", cutting3, "", cutEnd, ""},
      {"the job's option still wins", cutting3, "Cutting=0", trailing, ""},
      {"the job's other cut wins", cutting3, "Cutting=4", "1D 0C 1B 6D 1B 40", ""},
      {"a default without digits is 0, as a job value", cuttingWord, "", trailing, ""},
      {"a missing PPD gives the built-in defaults", "/nonexistent/q.ppd", "", trailing,
       "DEBUG: Using built-in defaults: cannot open the PPD file \"/nonexistent/q.ppd\": No such file or directory\n"},
      {"a file that is not a PPD gives the built-in defaults", notPpd, "", trailing,
       "DEBUG: Using built-in defaults: the PPD file \"" + notPpd + "\" is not readable: Missing asterisk in column 1 on line 1\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    std::string out = printed(c.options, testRaster(), c.ppd, &err);
    ASSERT_GE(out.size(), c.ending.size() / 3) << c.what;
    EXPECT_EQ(hex(out.substr(out.size() - unhex(c.ending).size())), c.ending) << c.what;
    EXPECT_EQ(err, c.err + "PAGE: 1 1\nINFO: Ready to print.\n") << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, GeneratedPpd, ::testing::ValuesIn(kPpds),
                         [](const ::testing::TestParamInfo<PpdCase>& paper) {
                           return std::string(paper.param.file).substr(0, 7);
                         });

}  // namespace
