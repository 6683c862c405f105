#include "settings/option_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using S = ST_Print_Setting;

// A partial cut leaves the receipt hanging by a strip, so it does not fall;
// printers without a cutter take 0.
constexpr PpdChoice kCuttingChoices[] = {
    {0, "No cut (printers without a cutter)", nullptr},
    {1, "Cut before the job", nullptr},
    {2, "Partial cut before the job", nullptr},
    {3, "Cut after the job", nullptr},
    {4, "Partial cut after the job", nullptr},
};
constexpr IppKeyword kPaperCut[] = {
    {"none", 0, "No cut", false},
    {"before-job", 1, "Cut before each job", false},
    {"before-job-partial", 2, "Partial cut before each job", false},
    {"after-job", 3, "Cut after each job", false},
    {"after-job-partial", 4, "Partial cut after each job", false},
    {"after-each-receipt", 3, "Cut after each receipt", true},
    {"after-each-receipt-partial", 4, "Partial cut after each receipt", true},
};

// Page sizes are as long as the longest receipt, and the spooler centres a
// shorter document on the page, so the default drops the blank paper above
// and below what the page prints.
constexpr PpdChoice kBlankSpaceChoices[] = {
    {0, "Print every row of the page (3.3 m of paper a receipt on the 3276 mm page)", nullptr},
    {1, "Skip blank rows at the page end", nullptr},
    {2, "Skip blank rows at the page start and end", nullptr},
};
constexpr IppKeyword kBlankSpace[] = {
    {"print", 0, "Keep it", false},
    {"trim-end", 1, "Leave out at the end", false},
    {"trim-both", 2, "Leave out at start and end", false},
};

constexpr PpdChoice kCutEachChoices[] = {
    {0, "No (cut only as set in Paper cut)", nullptr},
    {1, "Cut after every receipt (each copy of each page)", nullptr},
};

constexpr PpdChoice kHalftoneChoices[] = {
    {0, "Threshold", nullptr},          {1, "Floyd-Steinberg", nullptr},     {2, "Bayer ordered", nullptr},
    {3, "Burkes (default)", nullptr},   {4, "Stucki", nullptr},              {5, "Jarvis-Judice-Ninke", nullptr},
    {6, "Sierra", nullptr},             {7, "Stevenson-Arce", nullptr},      {8, "Transposed Bayer ordered", nullptr},
};
// "auto" leaves the method to print-quality.
constexpr IppKeyword kHalftone[] = {
    {"auto", kByQuality, "By print quality", false},
    {"threshold", 0, "Threshold (sharp text)", false},
    {"floyd-steinberg", 1, "Floyd-Steinberg", false},
    {"bayer", 2, "Ordered (Bayer)", false},
    {"burkes", 3, "Burkes", false},
    {"stucki", 4, "Stucki", false},
    {"jarvis-judice-ninke", 5, "Jarvis-Judice-Ninke", false},
    {"sierra", 6, "Sierra", false},
    {"stevenson-arce", 7, "Stevenson-Arce", false},
    {"bayer-transposed", 8, "Ordered (Bayer, transposed)", false},
};

constexpr PpdChoice kCashDrawerChoices[] = {
    {0, "Do not open", nullptr}, {1, "Open before printing", nullptr}, {2, "Open after printing", nullptr}};
constexpr IppKeyword kCashDrawer[] = {
    {"none", 0, "Do not open", false}, {"start", 1, "Open at start", false}, {"end", 2, "Open at end", false}};

constexpr PpdChoice kDrawerPinChoices[] = {{2, "Pin 2 (first drawer)", nullptr}, {5, "Pin 5 (second drawer)", nullptr}};
constexpr IppKeyword kDrawerPin[] = {
    {"pin-2", 2, "Pin 2 (first drawer)", false}, {"pin-5", 5, "Pin 5 (second drawer)", false}};

constexpr PpdChoice kDrawerPulseChoices[] = {
    {0, "Command set default (standard 100 ms, vendor 0)", nullptr},
    {50, "50 ms", nullptr},   {100, "100 ms", nullptr}, {120, "120 ms", nullptr},
    {200, "200 ms", nullptr}, {250, "250 ms", nullptr}, {500, "500 ms", nullptr},
};

constexpr PpdChoice kBeeperChoices[] = {
    {0, "No beep", nullptr},       {1, "Beep once", nullptr},     {2, "Beep 2 times", nullptr},
    {3, "Beep 3 times", nullptr},  {4, "Beep 4 times", nullptr},  {5, "Beep 5 times", nullptr},
    {6, "Beep 6 times", nullptr},  {7, "Beep 7 times", nullptr},  {8, "Beep 8 times", nullptr},
    {9, "Beep 9 times", nullptr},
};

constexpr PpdChoice kPrinterStatusChoices[] = {
    {0, "Do not ask the printer", nullptr}, {1, "Ask the printer; wait for paper or a closed cover", nullptr}};

constexpr PpdChoice kStatusWaitChoices[] = {
    {0, "Until ready or cancelled", nullptr},
    {60, "1 minute, then fail the job", nullptr},
    {300, "5 minutes, then fail the job", nullptr},
    {900, "15 minutes, then fail the job", nullptr},
    {3600, "1 hour, then fail the job", nullptr},
};

// GS ( D: graphics can hold the bytes of the real-time drawer and power-off
// commands; printers without GS ( D may print a stray character for it.
constexpr PpdChoice kRealTimeGuardChoices[] = {{0, "Off", nullptr}, {1, "On (printers with GS ( D)", nullptr}};
constexpr IppKeyword kRealTimeGuard[] = {{"off", 0, "Off", false}, {"on", 1, "On", false}};

// Paper feed before the cut, in steps of 3 mm; one ESC J reaches 30 mm. The
// vendor cut cuts where the paper stands, so the last printed row has to be
// fed past the cutter first (15 mm on common heads); GS V function B feeds
// it there by itself, and a feed adds blank paper before it.
constexpr PpdChoice kFeedChoices[] = {
    {0, "No feed", "No feed (the cut feeds to the cutter itself)"},
    {1, "3 mm", nullptr},  {2, "6 mm", nullptr},  {3, "9 mm", nullptr},  {4, "12 mm", nullptr},
    {5, "15 mm (clears the cutter)", "15 mm"},
    {6, "18 mm", nullptr}, {7, "21 mm", nullptr}, {8, "24 mm", nullptr}, {9, "27 mm", nullptr},
    {10, "30 mm", nullptr},
};

constexpr PpdChoice kPaperTypeChoices[] = {
    {0, "Printer setting (no command)", nullptr},
    {1, "Paper type code 0", nullptr},
    {2, "Paper type code 1", nullptr},
    {3, "Paper type code 2", nullptr},
};
constexpr IppKeyword kPaperType[] = {
    {"printer-setting", 0, "Printer's own setting", false},
    {"code-0", 1, "Paper code 0", false},
    {"code-1", 2, "Paper code 1", false},
    {"code-2", 3, "Paper code 2", false},
};

// The application sets the density from print-darkness instead.
constexpr PpdChoice kDensityChoices[] = {
    {0, "Density level 0", nullptr}, {1, "Density level 1", nullptr}, {2, "Density level 2", nullptr}};

constexpr PpdChoice kCommandSetChoices[] = {
    {0, "Vendor (density and paper type commands, ESC i cut)", nullptr},
    {1, "Standard ESC/POS (GS V cut)", nullptr},
};
constexpr IppKeyword kCommandSet[] = {
    {"vendor", 0, "Vendor (with density command)", false}, {"standard", 1, "Standard ESC/POS", false}};

// Over a serial or Bluetooth link every byte counts: white rows cost a few
// bytes of feed instead of a row each, and a band stops at its rows' last dot.
constexpr PpdChoice kCompactBandsChoices[] = {
    {0, "Off (every row whole)", nullptr}, {1, "On (fewer bytes for serial and Bluetooth links)", nullptr}};
constexpr IppKeyword kCompactBands[] = {{"off", 0, "Off", false}, {"on", 1, "On (serial, Bluetooth)", false}};

constexpr const char* kReceipt = "Receipt/Receipt";
constexpr const char* kPeripherals = "Peripherals/Drawer and beeper";
constexpr const char* kPrinter = "Printer/Printer";

template <int N>
constexpr int count(const PpdChoice (&)[N]) { return N; }

// A PPD option without an IPP attribute.
template <int N>
constexpr ReceiptOption ppdOnly(const char* keyword, const char* text, const char* group, std::int32_t S::*field,
                                int builtIn, bool vendorOnly, const PpdChoice (&choices)[N], int vendorDefault,
                                int standardDefault) {
  return {keyword, text, group, field, builtIn, vendorOnly, choices, N, {vendorDefault, standardDefault},
          nullptr, nullptr, nullptr, 0, 0, 0, {nullptr, nullptr}};
}

// A PPD option that is also an IPP attribute taking keywords.
template <int N, int K>
constexpr ReceiptOption withKeywords(const char* keyword, const char* text, const char* group, std::int32_t S::*field,
                                     int builtIn, bool vendorOnly, const PpdChoice (&choices)[N], int vendorDefault,
                                     int standardDefault, const char* ippName, const char* ippWords,
                                     const IppKeyword (&keywords)[K], const char* ippVendorDefault,
                                     const char* ippStandardDefault) {
  return {keyword, text,     group, field,    builtIn, vendorOnly, choices,
          N,       {vendorDefault, standardDefault}, ippName, ippWords, keywords, K, 0, 0,
          {ippVendorDefault, ippStandardDefault}};
}

// A PPD option that is also an IPP attribute taking an integer range.
template <int N>
constexpr ReceiptOption withRange(const char* keyword, const char* text, const char* group, std::int32_t S::*field,
                                  int builtIn, const PpdChoice (&choices)[N], int vendorDefault, int standardDefault,
                                  const char* ippName, const char* ippWords, int low, int high,
                                  const char* ippVendorDefault, const char* ippStandardDefault) {
  return {keyword, text, group, field, builtIn, false, choices, N, {vendorDefault, standardDefault},
          ippName, ippWords, nullptr, 0, low, high, {ippVendorDefault, ippStandardDefault}};
}

}  // namespace

// The PPDs' defaults are what a queue made from one prints with: trimmed
// blank paper at both ends of a page as long as the longest receipt, the
// last printed row fed past the cutter and a partial cut after each receipt
// (each copy torn off on its own),
// and the printer's status asked for where the connection can answer. A new
// printer of the application starts from the same, so a job that sets nothing
// prints as through a PPD queue left at its defaults; its halftoning follows
// print-quality unless named.
const ReceiptOption kReceiptOptions[] = {
    withKeywords("Cutting", "Paper cut", kReceipt, &S::Cutting, 0, false, kCuttingChoices, 4, 4, "paper-cut",
                 "Paper cut", kPaperCut, "after-job-partial", "after-job-partial"),
    withKeywords("BlankSpace", "Blank paper", kReceipt, &S::blankSpace, 1, false, kBlankSpaceChoices, 2, 2,
                 "blank-space", "Blank paper at the ends", kBlankSpace, "trim-both", "trim-both"),
    // The application's paper-cut names the per-receipt cuts itself.
    ppdOnly("CutEach", "Cut between receipts", kReceipt, &S::cutEach, 0, false, kCutEachChoices, 1, 1),
    withKeywords("ImageAlgorithm", "Halftoning", kReceipt, &S::imageAlgorithm, 3, false, kHalftoneChoices, 3, 3,
                 "halftone-method", "Halftoning (how grey becomes dots)", kHalftone, "auto", "auto"),
    withKeywords("CashDrawer", "Cash drawer", kPeripherals, &S::cashDrawerSetting, 0, false, kCashDrawerChoices, 0,
                 0, "cash-drawer", "Cash drawer", kCashDrawer, "none", "none"),
    withKeywords("DrawerPin", "Drawer connector pin", kPeripherals, &S::drawerPin, 2, false, kDrawerPinChoices, 2, 2,
                 "drawer-pin", "Cash drawer connector", kDrawerPin, "pin-2", "pin-2"),
    // ESC p carries the on time in 2 ms units in one byte; 0 is the command set's own time.
    withRange("DrawerPulse", "Drawer pulse", kPeripherals, &S::drawerPulse, 0, kDrawerPulseChoices, 0, 0,
              "drawer-pulse", "Drawer pulse (ms, 0 = printer's own)", 0, 510, "0", "0"),
    withRange("Beeper", "Beeper", kPeripherals, &S::Beeper, 0, kBeeperChoices, 0, 0, "beeper", "Beeps after printing",
              0, 9, "0", "0"),
    ppdOnly("PrinterStatus", "Paper and cover status", kPrinter, &S::printerStatus, 0, false, kPrinterStatusChoices,
            1, 1),
    ppdOnly("StatusWait", "Wait for paper or cover", kPrinter, &S::statusWait, kStatusWaitDefault, false,
            kStatusWaitChoices, 0, 0),
    withKeywords("RealTimeGuard", "Guard against real-time commands in graphics", kPrinter, &S::realTimeGuard, 0,
                 false, kRealTimeGuardChoices, 0, 0, "real-time-guard",
                 "Guard pictures against drawer and power commands", kRealTimeGuard, "off", "off"),
    // Steps of 3 mm; the application takes up to the 300 mm the framing feeds at most.
    withRange("FeedDist", "Feed after the job", kReceipt, &S::FeedDist, 0, kFeedChoices, 5, 0, "paper-feed",
              "Feed before cut (steps of 3 mm)", 0, 100, "5", "0"),
    withKeywords("PaperType", "Paper type", kReceipt, &S::paperType, 0, true, kPaperTypeChoices, 0, 0, "paper-type",
                 "Paper type", kPaperType, "printer-setting", "printer-setting"),
    ppdOnly("PrintDensity", "Print density", kReceipt, &S::printDensity, 0, true, kDensityChoices, 0, 0),
    withKeywords("CommandSet", "Command set", kPrinter, &S::commandSet, 0, false, kCommandSetChoices, 0, 1,
                 "command-set", "Printer commands", kCommandSet, "vendor", "standard"),
    withKeywords("CompactBands", "Fewer bytes for slow links", kPrinter, &S::compactBands, 0, false,
                 kCompactBandsChoices, 0, 0, "compact-bands", "Fewer bytes for slow links (white as paper feed)",
                 kCompactBands, "off", "off"),
};
const int kReceiptOptionCount = sizeof kReceiptOptions / sizeof kReceiptOptions[0];

namespace {

// The web page's order: the picture, the cut, the drawer, then the rest.
constexpr const char* kIppOrder[] = {"halftone-method", "paper-cut",   "cash-drawer", "drawer-pin",
                                     "drawer-pulse",    "beeper",      "paper-feed",  "blank-space",
                                     "command-set",     "paper-type",  "real-time-guard", "compact-bands"};
constexpr int kIppCount = sizeof kIppOrder / sizeof kIppOrder[0];

// print-quality's halftoning when halftone-method is "auto"; normal is the
// filter's default method.
struct QualityMethod {
  ipp_quality_t quality;
  int method;
};
constexpr QualityMethod kQualityMethods[] = {
    {IPP_QUALITY_DRAFT, 0},
    {IPP_QUALITY_NORMAL, 3},
    {IPP_QUALITY_HIGH, 7},
};

// print-darkness levels: the vendor density command has three.
constexpr int kDensityLevels = 3;

}  // namespace

int ippOptionCount() { return kIppCount; }

const ReceiptOption& ippOption(int index) { return *findIppOption(kIppOrder[index]); }

const ReceiptOption* findReceiptOption(const char* ppdKeyword) {
  for (const ReceiptOption& option : kReceiptOptions) {
    if (std::strcmp(option.ppdKeyword, ppdKeyword) == 0) return &option;
  }
  return nullptr;
}

const ReceiptOption* findIppOption(const char* ippName) {
  for (const ReceiptOption& option : kReceiptOptions) {
    if (option.ippName && std::strcmp(option.ippName, ippName) == 0) return &option;
  }
  return nullptr;
}

const IppKeyword* findIppKeyword(const ReceiptOption& option, const char* keyword) {
  for (int i = 0; i < option.keywordCount; ++i) {
    if (std::strcmp(option.keywords[i].keyword, keyword) == 0) return &option.keywords[i];
  }
  return nullptr;
}

const char* ippValueProblem(const ReceiptOption& option, const char* value, char* text, size_t size) {
  if (option.keywords) {
    if (findIppKeyword(option, value)) return "";
    std::string keywords;
    for (int i = 0; i < option.keywordCount; ++i) keywords += std::string(i ? ", " : "") + option.keywords[i].keyword;
    std::snprintf(text, size, "one of %s", keywords.c_str());
    return text;
  }
  // All digits, after an optional minus, and within the range: nothing is clamped later.
  const char* digits = value[0] == '-' ? value + 1 : value;
  bool number = digits[0] != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits) && std::strlen(digits) < 10;
  long n = number ? std::strtol(value, nullptr, 10) : 0;
  if (number && n >= option.ippLow && n <= option.ippHigh) return "";
  std::snprintf(text, size, "from %d to %d", option.ippLow, option.ippHigh);
  return text;
}

void settingsFromIpp(ST_Print_Setting* settings, const IppJobValues& job) {
  std::memset(settings, 0, sizeof *settings);
  set_default_settings(settings);
  settings->resolution = job.resolution;
  settings->headDots = job.headDots;

  for (const QualityMethod& q : kQualityMethods) {
    if (q.quality == job.quality) settings->imageAlgorithm = q.method;
  }
  // printer-darkness-configured sets the printer's level and print-darkness
  // moves a job up or down from it; both are in the standard 0 to 100 scale.
  int darkness = std::clamp(job.darknessConfigured + job.darkness, 0, 100);
  settings->printDensity = darkness * kDensityLevels / 101;
  // A job asking for trim gets a cut after it unless paper-cut says otherwise.
  if (job.trim) settings->Cutting = 3;

  // Vendor values come last, so a method or cut named exactly wins.
  for (const ReceiptOption& option : kReceiptOptions) {
    if (!option.ippName) continue;
    const char* value = cupsGetOption(option.ippName, job.vendorCount, job.vendor);
    if (!value) continue;
    if (!option.keywords) {
      settings->*option.field = std::atoi(value);
      continue;
    }
    const IppKeyword* keyword = findIppKeyword(option, value);
    if (!keyword || keyword->value == kByQuality) continue;
    // "none" under finishings=trim keeps the trim's cut.
    if (job.trim && option.field == &S::Cutting && keyword->value == 0) continue;
    settings->*option.field = keyword->value;
    if (keyword->cutEach) settings->cutEach = 1;
  }
}
