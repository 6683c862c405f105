/*
 * Turns a job's option string and the queue's PPD defaults into one ST_Print_Setting. Values are
 * layered: built-in defaults first, then the queue's options, then the job's, so a later layer
 * overwrites only the options it names. Both option lists go through the same matcher, which looks
 * names up in a table pairing each with the field it sets; PageSize is handled apart because it
 * fills two fields from one value. Parsing never fails: unknown names are ignored and numbers are
 * clamped.
 */
#include "driver/settings.h"

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "driver/ppd_defaults.h"
#include "driver/trace.h"

const PageSizeEntry g_page_size_array[6] = {
    {"X72mmY210mm", 72, 210},  {"X72mmY297mm", 72, 297},  {"X72mmY3276mm", 72, 3276},
    {"X80mmY210mm", 80, 210},  {"X80mmY297mm", 80, 297},  {"X80mmY3276mm", 80, 3276},
};

namespace {

// The numeric job options and the field each one sets.
struct NumericOption {
  // Compared with strcmp, so it must match the option's spelling exactly, case included.
  const char* name;
  std::int32_t ST_Print_Setting::*field;
};

// The pointer to member lets one loop store into whichever field matches, so a new numeric option
// needs a row here and a default in set_default_settings.
constexpr NumericOption kNumericOptions[] = {
    {"PaperType", &ST_Print_Setting::paperType},
    {"CashDrawer", &ST_Print_Setting::cashDrawerSetting},
    {"BlankSpace", &ST_Print_Setting::blankSpace},
    {"FeedDist", &ST_Print_Setting::FeedDist},
    {"Cutting", &ST_Print_Setting::Cutting},
    {"Beeper", &ST_Print_Setting::Beeper},
    {"PrintDensity", &ST_Print_Setting::printDensity},
    {"ImageAlgorithm", &ST_Print_Setting::imageAlgorithm},
    {"Resolution", &ST_Print_Setting::resolution},
    {"CutEach", &ST_Print_Setting::cutEach},
    {"CommandSet", &ST_Print_Setting::commandSet},
    {"DrawerPin", &ST_Print_Setting::drawerPin},
    {"DrawerPulse", &ST_Print_Setting::drawerPulse},
    {"RealTimeGuard", &ST_Print_Setting::realTimeGuard},
    {"PrinterStatus", &ST_Print_Setting::printerStatus},
    {"StatusWait", &ST_Print_Setting::statusWait},
    {"HeadDots", &ST_Print_Setting::headDots},
};
constexpr int kNumericCount = sizeof kNumericOptions / sizeof kNumericOptions[0];
constexpr const char* kPageSizeOption = "PageSize";

// Digits are gathered in a scratch of this size, terminator included.
constexpr size_t kDigitScratch = 64;

// A name that isn't in the table leaves both dimensions as the previous layer set them, or 0 if
// none did.
void applyPageSize(ST_Print_Setting* settings, const char* value) {
  for (const PageSizeEntry& entry : g_page_size_array) {
    if (std::strcmp(entry.name, value) == 0) {
      settings->pageWidth = static_cast<float>(entry.width);
      settings->pageHeight = static_cast<float>(entry.length);
      return;
    }
  }
}

// Names stay exact, but a name that differs from one of the filter's only by
// letter case is surely meant as that option, so the log says why it did nothing.
void warnOfOtherCase(const char* name) {
  auto check = [name](const char* known) {
    if (std::strcmp(name, known) != 0 && strcasecmp(name, known) == 0)
      std::fprintf(stderr, "WARNING: Option \"%s\" is not known; the filter reads \"%s\"\n", name, known);
  };
  for (const NumericOption& option : kNumericOptions) check(option.name);
  check(kPageSizeOption);
}

}  // namespace

// The extra one is PageSize, which has no row in the table and comes last, at index kNumericCount.
int filterOptionCount() { return kNumericCount + 1; }

const char* filterOptionName(int index) {
  return index < kNumericCount ? kNumericOptions[index].name : kPageSizeOption;
}

// Reads only the leading digits: "80mm" gives 80, while "", "Auto" and "-5" all give 0.
int MyAtoiFirstChar(const char* value) {
  char digits[kDigitScratch] = {0};
  size_t run = 0;
  while (value[run] >= '0' && value[run] <= '9') ++run;
  // A run that does not fit the scratch is kept as far as it fits for the
  // trace and counts as the largest value, like any other out-of-range run.
  size_t kept = run < kDigitScratch ? run : kDigitScratch - 1;
  // At most 63 bytes are copied into the zeroed scratch, so the string stays terminated.
  std::memcpy(digits, value, kept);
  Dbg_WriteStr(digits);
  if (run > kept) return INT_MAX;
  long long number = 0;
  for (size_t i = 0; i < kept; ++i) {
    number = number * 10 + (digits[i] - '0');
    // Checked after each digit, so number is at most INT_MAX before the next multiplication and
    // the long long cannot overflow.
    if (number > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(number);
}

void set_default_settings(ST_Print_Setting* settings) {
  settings->pageWidth = 0.0f;
  settings->pageHeight = 0.0f;
  settings->paperType = 0;
  settings->printDensity = 0;
  settings->cashDrawerSetting = 0;
  settings->blankSpace = 1;
  settings->FeedDist = 0;
  settings->Cutting = 0;
  settings->Beeper = 0;
  settings->imageAlgorithm = 3;
  settings->resolution = 203;
  settings->cutEach = 0;
  settings->commandSet = 0;
  settings->drawerPin = 2;
  settings->drawerPulse = 0;
  settings->realTimeGuard = 0;
  settings->printerStatus = 0;
  settings->statusWait = kStatusWaitDefault;
  settings->headDots = 0;
}

// The taken flags last for one call: within a list the first occurrence of a name wins, yet a
// second call with another list can override it.
void set_pstops_options(ST_Print_Setting* settings, int num_options, cups_option_t* options) {
  bool taken[kNumericCount] = {};
  bool pageSizeTaken = false;
  for (int i = 0; i < num_options; ++i) {
    const char* name = options[i].name;
    const char* value = options[i].value;
    Dbg_WriteStr(name);
    Dbg_WriteStr(value);
    for (int k = 0; k < kNumericCount; ++k) {
      if (taken[k] || std::strcmp(name, kNumericOptions[k].name) != 0) continue;
      taken[k] = true;
      // A value without leading digits still stores 0: "Resolution=Auto" replaces the default 203
      // with 0.
      settings->*kNumericOptions[k].field = MyAtoiFirstChar(value);
      if (kNumericOptions[k].field == &ST_Print_Setting::imageAlgorithm) {
        char line[64] = {0};
        std::snprintf(line, sizeof line, "ImageAlgo:%d", settings->imageAlgorithm);
        Dbg_WriteStr(line);
      }
    }
    if (!pageSizeTaken && std::strcmp(name, kPageSizeOption) == 0) {
      // Set even when the size turns out to be unknown, so a later PageSize in the same list is
      // not tried.
      pageSizeTaken = true;
      applyPageSize(settings, value);
    }
    warnOfOtherCase(name);
  }
}

void debugPrintSettings(const ST_Print_Setting* settings) {
  char line[512] = {0};
  Dbg_WriteStr("Settings:");
  std::snprintf(line, sizeof line,
                "cashDrawerSetting = %d\nblankSpace = %d\nFeedDist = %d\nCutting = %dBeeper = %d",
                settings->cashDrawerSetting, settings->blankSpace, settings->FeedDist,
                settings->Cutting, settings->Beeper);
  Dbg_WriteStr(line);
  std::snprintf(line, sizeof line, "pageWidth = %d pageHeight = %d,imageAlgorithm=%d",
                static_cast<int>(settings->pageWidth), static_cast<int>(settings->pageHeight),
                settings->imageAlgorithm);
  Dbg_WriteStr(line);
}

// The order of the calls is the precedence: with a queue default of Cutting=1 and a job option
// Cutting=0, the result is 0.
void settingsFromOptions(ST_Print_Setting* settings, int numDefaults, cups_option_t* defaults,
                         int numOptions, cups_option_t* options) {
  std::memset(settings, 0, sizeof *settings);
  set_default_settings(settings);
  set_pstops_options(settings, numDefaults, defaults);
  set_pstops_options(settings, numOptions, options);
}

void initializeSettings(int argc, char** argv, ST_Print_Setting* settings) {
  // CUPS passes a filter its options as the fifth argument; with fewer arguments the queue's
  // defaults alone apply.
  const char* optionString = argc > 5 ? argv[5] : "";
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(optionString, 0, &options);
  Dbg_WriteStr(optionString);
  char line[64] = {0};
  std::snprintf(line, sizeof line, "Set:%d", count);
  Dbg_WriteStr(line);

  cups_option_t* queueDefaults = nullptr;
  int defaultCount = readPpdDefaults(std::getenv("PPD"), &queueDefaults);
  settingsFromOptions(settings, defaultCount, queueDefaults, count, options);
  // Both lists can go now, since the settings hold converted numbers and no pointers into the
  // option strings.
  cupsFreeOptions(defaultCount, queueDefaults);
  cupsFreeOptions(count, options);
  debugPrintSettings(settings);
}
