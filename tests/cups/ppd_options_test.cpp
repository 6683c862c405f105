// The generated PPDs read with libcups's own PPD reader and held against the
// built filter: the options it acts on, their defaults, sizes and raster.
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <cups/raster.h>

#include <cmath>
#include <fstream>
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
  int widthMm;
  std::vector<std::string> pageSizes;  // in the order the PPD lists them, default first
};

void PrintTo(const PpdCase& ppd, std::ostream* os) { *os << ppd.file; }

const PpdCase kPpds[] = {
    {"tillp72.ppd", 72, {"X72mmY210mm", "X72mmY297mm", "X72mmY3276mm"}},
    {"tillp80.ppd", 80, {"X80mmY210mm", "X80mmY297mm", "X80mmY3276mm"}},
};

// The job options the filter turns into printer commands or halftoning.
const char* const kJobOptions[] = {"PaperType", "CashDrawer", "BlankSpace", "FeedDist",
                                   "Cutting",   "Beeper",     "PrintDensity", "ImageAlgorithm"};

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

std::string printed(const std::string& jobOptions) {
  RunResult r = runFilter(jobOptions, testRaster());
  EXPECT_EQ(r.status, 0) << jobOptions << "\n" << r.err;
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
  for (const char* name : kJobOptions) {
    const PpdOption& o = option(name);
    EXPECT_EQ(o.ui, PPD_UI_PICKONE) << name;
    // The filter reads a value's leading digits; a choice of digits only is read whole.
    for (const std::string& choice : o.choices) EXPECT_TRUE(allDigits(choice)) << name << "=" << choice;
  }
}

TEST_P(GeneratedPpd, DefaultsAreTheFiltersBuiltInDefaults) {
  // The filter never reads the PPD: a job that names no option prints with
  // the filter's defaults, and must look the same as one naming the PPD's.
  const std::string unnamed = printed("");
  for (const char* name : kJobOptions) {
    const std::string named = std::string(name) + "=" + option(name).defaultChoice;
    EXPECT_EQ(hex(printed(named)), hex(unnamed)) << named;
  }
}

TEST_P(GeneratedPpd, EveryChoiceChangesThePrint) {
  for (const char* name : kJobOptions) {
    std::map<std::string, std::string> byOutput;
    for (const std::string& choice : option(name).choices) {
      const std::string job = std::string(name) + "=" + choice;
      auto [it, fresh] = byOutput.emplace(printed(job), job);
      EXPECT_TRUE(fresh) << job << " prints the same as " << it->second;
    }
  }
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
  EXPECT_EQ(option("PageSize").defaultChoice, ppd.pageSizes.front());
  ASSERT_EQ(facts_.sizes.size(), ppd.pageSizes.size());
  for (const PageSize& size : facts_.sizes) {
    // The name says the size: X72mmY297mm is 72 by 297 millimetres.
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
  // The whole paper width as dots, one byte per 8 dots in the printer's rows.
  const unsigned dots = static_cast<unsigned>(std::lround(GetParam().widthMm * 203 / 25.4));
  EXPECT_NEAR(h.cupsWidth, dots, 1.0);
  EXPECT_EQ((h.cupsWidth + 7) / 8, static_cast<unsigned>(GetParam().widthMm));
}

TEST_P(GeneratedPpd, HandsTheRasterToTillprint) {
  EXPECT_EQ(facts_.filters2,
            std::vector<std::string>{std::string(kRasterType) + " application/vnd.tillprint-escpos 0 tillprint"});
  EXPECT_EQ(facts_.filters, std::vector<std::string>{std::string(kRasterType) + " 0 tillprint"});
}

INSTANTIATE_TEST_SUITE_P(Widths, GeneratedPpd, ::testing::ValuesIn(kPpds),
                         [](const ::testing::TestParamInfo<PpdCase>& paper) {
                           return "Paper" + std::to_string(paper.param.widthMm) + "mm";
                         });

}  // namespace
