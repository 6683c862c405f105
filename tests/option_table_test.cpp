// The option table against what is made from it or written beside it: the
// settings a job's IPP values give match the filter options they stand for,
// the IPP and PPD defaults agree, and docs/options.md lists what the table holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "settings/option_table.h"

namespace {

std::string describe(const ST_Print_Setting& s) {
  std::string text;
  for (int i = 0; i < kReceiptOptionCount; ++i)
    text += std::string(kReceiptOptions[i].ppdKeyword) + "=" + std::to_string(s.*kReceiptOptions[i].field) + " ";
  return text + "Resolution=" + std::to_string(s.resolution) + " HeadDots=" + std::to_string(s.headDots);
}

ST_Print_Setting fromFilterOptions(const char* text) {
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(text, 0, &options);
  ST_Print_Setting settings;
  settingsFromOptions(&settings, 0, nullptr, count, options);
  cupsFreeOptions(count, options);
  return settings;
}

// The vendor values of a new printer of each command set.
const char* const kVendorDefaults =
    "halftone-method=auto paper-cut=after-job-partial cash-drawer=none drawer-pin=pin-2 drawer-pulse=0 beeper=0 "
    "paper-feed=5 blank-space=trim-both command-set=vendor paper-type=printer-setting real-time-guard=off";
const char* const kStandardDefaults =
    "halftone-method=auto paper-cut=after-job-partial cash-drawer=none drawer-pin=pin-2 drawer-pulse=0 beeper=0 "
    "paper-feed=0 blank-space=trim-both command-set=standard paper-type=printer-setting real-time-guard=off";

// A job's IPP values and the filter options they stand for.
TEST(OptionTable, IppValuesGiveTheFilterOptionsTheyStandFor) {
  struct Case {
    const char* vendor;
    ipp_quality_t quality;
    int configured, darkness;
    bool trim;
    const char* filterOptions;
  } cases[] = {
      {kVendorDefaults, IPP_QUALITY_NORMAL, 0, 0, false,
       "ImageAlgorithm=3 PrintDensity=0 Cutting=4 CashDrawer=0 DrawerPin=2 DrawerPulse=0 Beeper=0 FeedDist=5 "
       "BlankSpace=2 CommandSet=0 PaperType=0 RealTimeGuard=0"},
      {kStandardDefaults, IPP_QUALITY_NORMAL, 0, 0, false,
       "ImageAlgorithm=3 PrintDensity=0 Cutting=4 FeedDist=0 BlankSpace=2 CommandSet=1 DrawerPin=2"},
      // A job without vendor values keeps the filter's built-in ones.
      {"", IPP_QUALITY_NORMAL, 0, 0, false, "PrintDensity=0"},
      // "auto" follows print-quality; a method named wins over it.
      {"halftone-method=auto", IPP_QUALITY_DRAFT, 0, 0, false, "ImageAlgorithm=0"},
      {"halftone-method=auto", IPP_QUALITY_HIGH, 0, 0, false, "ImageAlgorithm=7"},
      {"halftone-method=sierra", IPP_QUALITY_HIGH, 0, 0, false, "ImageAlgorithm=6"},
      {"halftone-method=threshold", IPP_QUALITY_NORMAL, 0, 0, false, "ImageAlgorithm=0"},
      // The per-receipt cuts set CutEach too.
      {"paper-cut=after-each-receipt", IPP_QUALITY_NORMAL, 0, 0, false, "Cutting=3 CutEach=1"},
      {"paper-cut=after-each-receipt-partial", IPP_QUALITY_NORMAL, 0, 0, false, "Cutting=4 CutEach=1"},
      // finishings=trim cuts after the job unless paper-cut names another cut.
      {"", IPP_QUALITY_NORMAL, 0, 0, true, "Cutting=3"},
      {"paper-cut=none", IPP_QUALITY_NORMAL, 0, 0, true, "Cutting=3"},
      {"paper-cut=none", IPP_QUALITY_NORMAL, 0, 0, false, "Cutting=0"},
      {"paper-cut=before-job-partial", IPP_QUALITY_NORMAL, 0, 0, true, "Cutting=2"},
      // print-darkness moves the configured level; three density levels.
      {"", IPP_QUALITY_NORMAL, 0, 33, false, "PrintDensity=0"},
      {"", IPP_QUALITY_NORMAL, 0, 34, false, "PrintDensity=1"},
      {"", IPP_QUALITY_NORMAL, 50, 30, false, "PrintDensity=2"},
      {"", IPP_QUALITY_NORMAL, 100, 50, false, "PrintDensity=2"},
      {"", IPP_QUALITY_NORMAL, 20, -50, false, "PrintDensity=0"},
      // Ranges go over as they are.
      {"drawer-pulse=510 beeper=9 paper-feed=100", IPP_QUALITY_NORMAL, 0, 0, false,
       "DrawerPulse=510 Beeper=9 FeedDist=100"},
      {"cash-drawer=end drawer-pin=pin-5 paper-type=code-2 real-time-guard=on blank-space=print",
       IPP_QUALITY_NORMAL, 0, 0, false, "CashDrawer=2 DrawerPin=5 PaperType=3 RealTimeGuard=1 BlankSpace=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + (c.trim ? " finishings=trim" : ""));
    IppJobValues job;
    job.vendorCount = cupsParseOptions(c.vendor, 0, &job.vendor);
    job.quality = c.quality;
    job.darknessConfigured = c.configured;
    job.darkness = c.darkness;
    job.trim = c.trim;
    job.resolution = 180;
    job.headDots = 512;
    ST_Print_Setting settings;
    settingsFromIpp(&settings, job);
    cupsFreeOptions(job.vendorCount, job.vendor);
    std::string expected = std::string(c.filterOptions) + " Resolution=180 HeadDots=512";
    EXPECT_EQ(describe(fromFilterOptions(expected.c_str())), describe(settings));
  }
}

// A new printer of the application prints as a PPD queue left at its
// defaults: each IPP default stands for the PPD's default of its command set,
// and every PPD choice is a value the IPP attribute takes.
TEST(OptionTable, IppAndPpdAgree) {
  for (int i = 0; i < kReceiptOptionCount; ++i) {
    const ReceiptOption& option = kReceiptOptions[i];
    SCOPED_TRACE(option.ppdKeyword);
    for (int set = 0; set < 2; ++set) {
      bool offered = false;
      for (int c = 0; c < option.choiceCount; ++c) offered |= option.choices[c].value == option.ppdDefault[set];
      EXPECT_TRUE(offered) << "the PPD default is one of its choices";
      if (!option.ippName) continue;
      const char* ippDefault = option.ippDefault[set];
      char text[256];
      EXPECT_STREQ("", ippValueProblem(option, ippDefault, text, sizeof text));
      if (option.keywords) {
        const IppKeyword* keyword = findIppKeyword(option, ippDefault);
        ASSERT_NE(nullptr, keyword);
        if (keyword->value != kByQuality) {
          EXPECT_EQ(option.ppdDefault[set], keyword->value);
        }
      } else {
        EXPECT_EQ(option.ppdDefault[set], std::atoi(ippDefault));
      }
    }
    if (!option.ippName) continue;
    for (int c = 0; c < option.choiceCount; ++c) {
      int value = option.choices[c].value;
      bool taken = false;
      for (int k = 0; k < option.keywordCount; ++k) taken |= option.keywords[k].value == value;
      if (!option.keywords) taken = value >= option.ippLow && value <= option.ippHigh;
      EXPECT_TRUE(taken) << "PPD choice " << value;
    }
  }
  for (int i = 0; i < ippOptionCount(); ++i) EXPECT_NE(nullptr, ippOption(i).ippName);
}

// The rows of the markdown table whose header row starts with `firstColumn`,
// each as its cells, keyed by the first cell.
std::map<std::string, std::vector<std::string>> docsTable(const std::string& firstColumn) {
  std::ifstream file(std::string(TILLPRINT_SOURCE_DIR) + "/docs/options.md");
  std::map<std::string, std::vector<std::string>> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(file, line)) {
    if (line.rfind("| " + firstColumn + " |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    if (line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream cellStream(line.substr(1));
    std::string cell;
    while (std::getline(cellStream, cell, '|')) {
      std::size_t start = cell.find_first_not_of(' '), end = cell.find_last_not_of(' ');
      cells.push_back(start == std::string::npos ? "" : cell.substr(start, end - start + 1));
    }
    rows[cells[0]] = cells;
  }
  return rows;
}

// The text in backquotes, in order.
std::vector<std::string> quoted(const std::string& cell) {
  std::vector<std::string> words;
  for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    words.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

// Each command set's default, once when they agree.
std::vector<std::string> defaultsOf(const std::string& vendor, const std::string& standard, bool vendorOnly) {
  if (vendorOnly || vendor == standard) return {vendor};
  return {vendor, standard};
}

TEST(OptionTable, DocsListTheFilterOptions) {
  auto rows = docsTable("Option");
  ASSERT_FALSE(rows.empty()) << "docs/options.md has no filter option table";
  for (int i = 0; i < filterOptionCount(); ++i)
    EXPECT_EQ(1u, rows.count(std::string("`") + filterOptionName(i) + "`")) << filterOptionName(i);
  EXPECT_EQ(static_cast<std::size_t>(filterOptionCount()), rows.size());
  for (int i = 0; i < kReceiptOptionCount; ++i) {
    const ReceiptOption& option = kReceiptOptions[i];
    SCOPED_TRACE(option.ppdKeyword);
    const std::vector<std::string>& row = rows[std::string("`") + option.ppdKeyword + "`"];
    ASSERT_GE(row.size(), 4u);
    EXPECT_EQ(std::to_string(option.builtIn), row[1]);
    EXPECT_EQ(defaultsOf(std::to_string(option.ppdDefault[0]), std::to_string(option.ppdDefault[1]),
                         option.vendorOnly),
              quoted(row[2]));
  }
}

TEST(OptionTable, DocsListTheAppAttributes) {
  auto rows = docsTable("Attribute");
  ASSERT_FALSE(rows.empty()) << "docs/options.md has no attribute table";
  for (int i = 0; i < ippOptionCount(); ++i) {
    const ReceiptOption& option = ippOption(i);
    SCOPED_TRACE(option.ippName);
    std::string name = std::string("`") + option.ippName + "`";
    ASSERT_EQ(1u, rows.count(name));
    const std::vector<std::string>& row = rows[name];
    ASSERT_GE(row.size(), 4u);
    std::vector<std::string> values;
    for (int k = 0; k < option.keywordCount; ++k) values.push_back(option.keywords[k].keyword);
    if (!option.keywords) values = {std::to_string(option.ippLow), std::to_string(option.ippHigh)};
    EXPECT_EQ(values, quoted(row[1]));
    EXPECT_EQ(defaultsOf(option.ippDefault[0], option.ippDefault[1], false), quoted(row[2]));
    EXPECT_EQ(std::string("`") + option.ppdKeyword + "`", quoted(row[3]).empty() ? "" : "`" + quoted(row[3])[0] + "`");
  }
}

}  // namespace
