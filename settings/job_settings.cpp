#include "settings/job_settings.h"

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "settings/option_table.h"
#include "settings/option_values.h"


const PageSizeEntry g_page_size_array[6] = {
    {"X72mmY210mm", 72, 210},  {"X72mmY297mm", 72, 297},  {"X72mmY3276mm", 72, 3276},
    {"X80mmY210mm", 80, 210},  {"X80mmY297mm", 80, 297},  {"X80mmY3276mm", 80, 3276},
};

namespace {

// The filter's numeric options beyond the receipt options: facts of the
// printer, which the PPD's resolution and head width or the application give.
struct NumericOption {
  const char* name;
  std::int32_t ST_Print_Setting::*field;
};

constexpr NumericOption kPrinterOptions[] = {
    {"Resolution", &ST_Print_Setting::resolution},
    {"HeadDots", &ST_Print_Setting::headDots},
};
constexpr int kPrinterOptionCount = sizeof kPrinterOptions / sizeof kPrinterOptions[0];

int numericCount() { return kReceiptOptionCount + kPrinterOptionCount; }

NumericOption numericOption(int index) {
  if (index < kReceiptOptionCount) return {kReceiptOptions[index].ppdKeyword, kReceiptOptions[index].field};
  return kPrinterOptions[index - kReceiptOptionCount];
}

constexpr const char* kPageSizeOption = "PageSize";

// Digits are gathered in a scratch of this size, terminator included.
constexpr size_t kDigitScratch = 64;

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
  for (int i = 0; i < numericCount(); ++i) check(numericOption(i).name);
  check(kPageSizeOption);
}

// A job's value is read from its leading digits; one without any is 0, which
// for most options is "off", so the log says that the job's choice did nothing.
void warnOfNoDigits(const char* name, const char* value) {
  if (value[0] >= '0' && value[0] <= '9') return;
  std::fprintf(stderr, "WARNING: Option \"%s\" has the value \"%s\", which does not start with a digit; it is taken as 0\n",
               name, printableValue(value).c_str());
}

}  // namespace

int filterOptionCount() { return numericCount() + 1; }

const char* filterOptionName(int index) {
  return index < numericCount() ? numericOption(index).name : kPageSizeOption;
}

int MyAtoiFirstChar(const char* value, const TraceSink& trace) {
  char digits[kDigitScratch] = {0};
  size_t run = 0;
  while (value[run] >= '0' && value[run] <= '9') ++run;
  // A run that does not fit the scratch is kept as far as it fits for the
  // trace and counts as the largest value, like any other out-of-range run.
  size_t kept = run < kDigitScratch ? run : kDigitScratch - 1;
  std::memcpy(digits, value, kept);
  Dbg_WriteStr(trace, digits);
  if (run > kept) return INT_MAX;
  long long number = 0;
  for (size_t i = 0; i < kept; ++i) {
    number = number * 10 + (digits[i] - '0');
    if (number > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(number);
}

void set_default_settings(ST_Print_Setting* settings) {
  settings->pageWidth = 0.0f;
  settings->pageHeight = 0.0f;
  for (int i = 0; i < kReceiptOptionCount; ++i) settings->*kReceiptOptions[i].field = kReceiptOptions[i].builtIn;
  settings->resolution = 203;
  settings->headDots = 0;
}

void set_pstops_options(ST_Print_Setting* settings, int num_options, cups_option_t* options,
                        OptionSource source, const TraceSink& trace) {
  std::vector<char> taken(static_cast<std::size_t>(numericCount()), 0);
  bool pageSizeTaken = false;
  for (int i = 0; i < num_options; ++i) {
    const char* name = options[i].name;
    const char* value = options[i].value;
    Dbg_WriteStr(trace, name);
    Dbg_WriteStr(trace, value);
    for (int k = 0; k < numericCount(); ++k) {
      NumericOption option = numericOption(k);
      if (taken[k] || std::strcmp(name, option.name) != 0) continue;
      taken[k] = 1;
      settings->*option.field = MyAtoiFirstChar(value, trace);
      if (source == OptionSource::Job) warnOfNoDigits(name, value);
      if (source == OptionSource::Job && k < kReceiptOptionCount && value[0] >= '0' && value[0] <= '9') {
        std::string warning = optionValueWarning(kReceiptOptions[k], value, settings->*option.field);
        if (!warning.empty()) std::fprintf(stderr, "WARNING: %s\n", warning.c_str());
      }
      if (option.field == &ST_Print_Setting::imageAlgorithm) {
        char line[64] = {0};
        std::snprintf(line, sizeof line, "ImageAlgo:%d", settings->imageAlgorithm);
        Dbg_WriteStr(trace, line);
      }
    }
    if (!pageSizeTaken && std::strcmp(name, kPageSizeOption) == 0) {
      pageSizeTaken = true;
      applyPageSize(settings, value);
    }
    warnOfOtherCase(name);
  }
}

void debugPrintSettings(const ST_Print_Setting* settings, const TraceSink& trace) {
  char line[512] = {0};
  Dbg_WriteStr(trace, "Settings:");
  std::snprintf(line, sizeof line,
                "cashDrawerSetting = %d\nblankSpace = %d\nFeedDist = %d\nCutting = %dBeeper = %d",
                settings->cashDrawerSetting, settings->blankSpace, settings->FeedDist,
                settings->Cutting, settings->Beeper);
  Dbg_WriteStr(trace, line);
  std::snprintf(line, sizeof line, "pageWidth = %d pageHeight = %d,imageAlgorithm=%d",
                static_cast<int>(settings->pageWidth), static_cast<int>(settings->pageHeight),
                settings->imageAlgorithm);
  Dbg_WriteStr(trace, line);
}

void settingsFromOptions(ST_Print_Setting* settings, int numDefaults, cups_option_t* defaults,
                         int numOptions, cups_option_t* options, const TraceSink& trace) {
  std::memset(settings, 0, sizeof *settings);
  set_default_settings(settings);
  set_pstops_options(settings, numDefaults, defaults, OptionSource::Queue, trace);
  set_pstops_options(settings, numOptions, options, OptionSource::Job, trace);
  // A job that names a cut other than after the job (none, or before it)
  // gets that cut alone: the queue's cut after every receipt (on in the
  // PPDs) follows it, unless the job names CutEach too.
  const char* cutting = cupsGetOption("Cutting", numOptions, options);
  int cut = cutting ? MyAtoiFirstChar(cutting) : 0;
  if (cutting && cut != 3 && cut != 4 && !cupsGetOption("CutEach", numOptions, options)) settings->cutEach = 0;
}
