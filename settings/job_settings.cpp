#include "settings/job_settings.h"

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The numeric job options and the field each one sets.
struct NumericOption {
  const char* name;
  std::int32_t ST_Print_Setting::*field;
};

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

// Digits are gathered in a scratch of this size, terminator included.
constexpr size_t kDigitScratch = 64;

// Names stay exact, but a name that differs from one of the filter's only by
// letter case is surely meant as that option, so the log says why it did nothing.
void warnOfOtherCase(const char* name) {
  auto check = [name](const char* known) {
    if (std::strcmp(name, known) != 0 && strcasecmp(name, known) == 0)
      std::fprintf(stderr, "WARNING: Option \"%s\" is not known; the filter reads \"%s\"\n", name, known);
  };
  for (const NumericOption& option : kNumericOptions) check(option.name);
}

// The value as a log line may hold it: control bytes would start a spooler
// message of their own, and a long value says no more than its start.
std::string printableValue(const char* value) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (const char* p = value; *p && shown.size() < kShown; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    shown.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  if (std::strlen(value) > kShown) shown += "...";
  return shown;
}

// A job's value is read from its leading digits; one without any is 0, which
// for most options is "off", so the log says that the job's choice did nothing.
void warnOfNoDigits(const char* name, const char* value) {
  if (value[0] >= '0' && value[0] <= '9') return;
  std::fprintf(stderr, "WARNING: Option \"%s\" has the value \"%s\", which does not start with a digit; it is taken as 0\n",
               name, printableValue(value).c_str());
}

}  // namespace

int filterOptionCount() { return kNumericCount; }

const char* filterOptionName(int index) { return kNumericOptions[index].name; }

int MyAtoiFirstChar(const char* value) {
  char digits[kDigitScratch] = {0};
  size_t run = 0;
  while (value[run] >= '0' && value[run] <= '9') ++run;
  // A run that does not fit the scratch counts as the largest value, like any
  // other out-of-range run.
  size_t kept = run < kDigitScratch ? run : kDigitScratch - 1;
  std::memcpy(digits, value, kept);
  if (run > kept) return INT_MAX;
  long long number = 0;
  for (size_t i = 0; i < kept; ++i) {
    number = number * 10 + (digits[i] - '0');
    if (number > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(number);
}

void set_default_settings(ST_Print_Setting* settings) {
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

void set_pstops_options(ST_Print_Setting* settings, int num_options, cups_option_t* options,
                        OptionSource source) {
  bool taken[kNumericCount] = {};
  for (int i = 0; i < num_options; ++i) {
    const char* name = options[i].name;
    const char* value = options[i].value;
    for (int k = 0; k < kNumericCount; ++k) {
      if (taken[k] || std::strcmp(name, kNumericOptions[k].name) != 0) continue;
      taken[k] = true;
      settings->*kNumericOptions[k].field = MyAtoiFirstChar(value);
      if (source == OptionSource::Job) warnOfNoDigits(name, value);
    }
    warnOfOtherCase(name);
  }
}

void debugPrintSettings(const ST_Print_Setting* settings, const TraceSink& trace) {
  if (!trace) return;
  char line[512] = {0};
  std::snprintf(line, sizeof line,
                "Settings: PaperType=%d PrintDensity=%d CashDrawer=%d BlankSpace=%d FeedDist=%d Cutting=%d "
                "Beeper=%d ImageAlgorithm=%d Resolution=%d CutEach=%d CommandSet=%d DrawerPin=%d DrawerPulse=%d "
                "RealTimeGuard=%d PrinterStatus=%d StatusWait=%d HeadDots=%d",
                settings->paperType, settings->printDensity, settings->cashDrawerSetting, settings->blankSpace,
                settings->FeedDist, settings->Cutting, settings->Beeper, settings->imageAlgorithm,
                settings->resolution, settings->cutEach, settings->commandSet, settings->drawerPin,
                settings->drawerPulse, settings->realTimeGuard, settings->printerStatus, settings->statusWait,
                settings->headDots);
  Dbg_WriteStr(trace, line);
}

void settingsFromOptions(ST_Print_Setting* settings, int numDefaults, cups_option_t* defaults,
                         int numOptions, cups_option_t* options) {
  std::memset(settings, 0, sizeof *settings);
  set_default_settings(settings);
  set_pstops_options(settings, numDefaults, defaults, OptionSource::Queue);
  set_pstops_options(settings, numOptions, options, OptionSource::Job);
}
