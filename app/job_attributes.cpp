#include "app/job_attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printer/printer_models.h"

namespace {

// One keyword of a vendor attribute and the filter options it stands for.
struct Choice {
  const char* keyword;
  const char* filterOptions;  // as on a filter command line
};

// A vendor attribute: a keyword from `choices`, or an integer from lo to hi
// handed to the filter option `filterOption` as it is. IPP validation refuses
// anything else, so no value reaches the engine out of its range.
struct VendorAttribute {
  const char* name;
  const Choice* choices;
  int numChoices;
  const char* defaultKeyword;
  const char* filterOption;
  int lo, hi, defaultValue;
};

// "auto" leaves the method to print-quality (kQualityMethods).
constexpr Choice kHalftone[] = {
    {"auto", ""},
    {"threshold", "ImageAlgorithm=0"},
    {"floyd-steinberg", "ImageAlgorithm=1"},
    {"bayer", "ImageAlgorithm=2"},
    {"burkes", "ImageAlgorithm=3"},
    {"stucki", "ImageAlgorithm=4"},
    {"jarvis-judice-ninke", "ImageAlgorithm=5"},
    {"sierra", "ImageAlgorithm=6"},
    {"stevenson-arce", "ImageAlgorithm=7"},
    {"bayer-transposed", "ImageAlgorithm=8"},
};
constexpr Choice kPaperCut[] = {
    {"none", "Cutting=0"},
    {"before-job", "Cutting=1"},
    {"before-job-partial", "Cutting=2"},
    {"after-job", "Cutting=3"},
    {"after-job-partial", "Cutting=4"},
    {"after-each-receipt", "Cutting=3 CutEach=1"},
    {"after-each-receipt-partial", "Cutting=4 CutEach=1"},
};
constexpr Choice kCashDrawer[] = {{"none", "CashDrawer=0"}, {"start", "CashDrawer=1"}, {"end", "CashDrawer=2"}};
constexpr Choice kDrawerPin[] = {{"pin-2", "DrawerPin=2"}, {"pin-5", "DrawerPin=5"}};
constexpr Choice kBlankSpace[] = {{"print", "BlankSpace=0"}, {"trim-end", "BlankSpace=1"}, {"trim-both", "BlankSpace=2"}};
constexpr Choice kCommandSet[] = {{"vendor", "CommandSet=0"}, {"standard", "CommandSet=1"}};
constexpr Choice kPaperType[] = {
    {"printer-setting", "PaperType=0"}, {"code-0", "PaperType=1"}, {"code-1", "PaperType=2"}, {"code-2", "PaperType=3"}};
constexpr Choice kRealTimeGuard[] = {{"off", "RealTimeGuard=0"}, {"on", "RealTimeGuard=1"}};

template <int N>
constexpr VendorAttribute keywords(const char* name, const Choice (&choices)[N], const char* defaultKeyword) {
  return {name, choices, N, defaultKeyword, nullptr, 0, 0, 0};
}
constexpr VendorAttribute range(const char* name, const char* option, int lo, int hi, int defaultValue) {
  return {name, nullptr, 0, nullptr, option, lo, hi, defaultValue};
}

constexpr const char* kCommandSetName = "command-set";

// Every default is the shipped PPDs' one, so a job that sets nothing prints
// as the filter prints it through a PPD queue left at its defaults: a partial
// cut after each job (it leaves the receipt hanging by a strip), and with the
// vendor command set, whose cut cuts where the paper stands, the 15 mm feed
// that takes the last printed row past the cutter.
constexpr VendorAttribute kVendorAttributes[] = {
    keywords("halftone-method", kHalftone, "auto"),
    keywords("paper-cut", kPaperCut, "after-job-partial"),
    keywords("cash-drawer", kCashDrawer, "none"),
    keywords("drawer-pin", kDrawerPin, "pin-2"),
    // ESC p carries the on time in 2 ms units in one byte; 0 is the command set's own time.
    range("drawer-pulse", "DrawerPulse", 0, 510, 0),
    range("beeper", "Beeper", 0, 9, 0),
    // Steps of 3 mm, up to the 300 mm the framing feeds at most.
    range("paper-feed", "FeedDist", 0, 100, 5),
    // Images are centred on the page: the blank paper above and below them is not sent.
    keywords("blank-space", kBlankSpace, "trim-both"),
    keywords(kCommandSetName, kCommandSet, "vendor"),
    keywords("paper-type", kPaperType, "printer-setting"),
    keywords("real-time-guard", kRealTimeGuard, "off"),
};

// The models that speak standard ESC/POS default to its command set, and
// their GS V cut feeds the last row to the cutter by itself: no feed.
struct StandardDefault {
  const char* name;
  const char* value;
};
constexpr StandardDefault kStandardDefaults[] = {{kCommandSetName, "standard"}, {"paper-feed", "0"}};

// Halftoning by print-quality when halftone-method is "auto"; normal is the
// filter's default method.
struct QualityMethod {
  ipp_quality_t quality;
  const char* filterOptions;
};
constexpr QualityMethod kQualityMethods[] = {
    {IPP_QUALITY_DRAFT, "ImageAlgorithm=0"},
    {IPP_QUALITY_NORMAL, "ImageAlgorithm=3"},
    {IPP_QUALITY_HIGH, "ImageAlgorithm=7"},
};

// print-darkness levels: the vendor density command has three.
constexpr int kDensityLevels = 3;

void addFilterOptions(const char* text, int* count, cups_option_t** list) {
  cups_option_t* parsed = nullptr;
  int n = cupsParseOptions(text, 0, &parsed);
  for (int i = 0; i < n; ++i) *count = cupsAddOption(parsed[i].name, parsed[i].value, *count, list);
  cupsFreeOptions(n, parsed);
}

const Choice* findChoice(const VendorAttribute& attr, const char* keyword) {
  for (int i = 0; i < attr.numChoices; ++i) {
    if (std::strcmp(attr.choices[i].keyword, keyword) == 0) return &attr.choices[i];
  }
  return nullptr;
}

}  // namespace

int vendorAttributeCount() { return static_cast<int>(sizeof kVendorAttributes / sizeof kVendorAttributes[0]); }

const char* vendorAttributeName(int index) {
  return index >= 0 && index < vendorAttributeCount() ? kVendorAttributes[index].name : nullptr;
}

namespace {
std::string whatItTakes(const VendorAttribute& attr, const char* value);
std::string builtInValue(const VendorAttribute& attr, bool standardCommands);
}  // namespace

void addVendorAttributes(pappl_pr_driver_data_t* data, ipp_t* attrs, bool standardCommands) {
  // What IPP Everywhere asks every printer to say and PAPPL 1.3.1 leaves out:
  // no preferred-attributes operation, one rendering, one-sided pages.
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
  data->num_vendor = 0;
  for (const VendorAttribute& attr : kVendorAttributes) {
    if (data->num_vendor >= PAPPL_MAX_VENDOR) break;
    data->vendor[data->num_vendor++] = attr.name;
    char supported[128], defaults[128];
    std::snprintf(supported, sizeof supported, "%s-supported", attr.name);
    std::snprintf(defaults, sizeof defaults, "%s-default", attr.name);
    if (attr.choices) {
      const char* values[16] = {};
      int n = std::min(attr.numChoices, 16);
      for (int i = 0; i < n; ++i) values[i] = attr.choices[i].keyword;
      ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported, n, nullptr, values);
      ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, defaults, nullptr,
                   builtInValue(attr, standardCommands).c_str());
    } else {
      ippAddRange(attrs, IPP_TAG_PRINTER, supported, attr.lo, attr.hi);
      ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, defaults,
                    std::atoi(builtInValue(attr, standardCommands).c_str()));
    }
  }
}

int jobVendorValues(pappl_job_t* job, const pappl_pr_options_t* options, cups_option_t** values) {
  int count = 0;
  *values = nullptr;
  ipp_t* driverAttrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
  const bool standard = standardCommandSet(papplJobGetPrinter(job));
  for (const VendorAttribute& attr : kVendorAttributes) {
    const char* value = cupsGetOption(attr.name, options->num_vendor, options->vendor);
    char text[256] = "";
    if (!value && driverAttrs) {
      char defaults[128];
      std::snprintf(defaults, sizeof defaults, "%s-default", attr.name);
      if (ipp_attribute_t* found = ippFindAttribute(driverAttrs, defaults, IPP_TAG_ZERO)) {
        ippAttributeString(found, text, sizeof text);
        value = text;
        // A default saved before it was checked (an older state file) never
        // stops a job: the built-in value prints instead.
        if (!whatItTakes(attr, value).empty()) {
          papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer's %s '%s' is not a value it takes - using '%s'.", defaults,
                      value, builtInValue(attr, standard).c_str());
          std::snprintf(text, sizeof text, "%s", builtInValue(attr, standard).c_str());
        }
      }
    }
    if (value) count = cupsAddOption(attr.name, value, count, values);
  }
  ippDelete(driverAttrs);
  return count;
}

namespace {

// Empty when the value is one the attribute takes; otherwise what it takes.
std::string whatItTakes(const VendorAttribute& attr, const char* value) {
  char text[512];
  if (attr.choices) {
    if (findChoice(attr, value)) return "";
    std::string keywords;
    for (int i = 0; i < attr.numChoices; ++i) keywords += std::string(i ? ", " : "") + attr.choices[i].keyword;
    std::snprintf(text, sizeof text, "one of %s", keywords.c_str());
    return text;
  }
  // All digits, after an optional minus, and within the range: nothing is clamped later.
  const char* digits = value[0] == '-' ? value + 1 : value;
  bool number = digits[0] != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits) && std::strlen(digits) < 10;
  long n = number ? std::strtol(value, nullptr, 10) : 0;
  if (number && n >= attr.lo && n <= attr.hi) return "";
  std::snprintf(text, sizeof text, "from %d to %d", attr.lo, attr.hi);
  return text;
}

std::string builtInValue(const VendorAttribute& attr, bool standardCommands) {
  for (const StandardDefault& standard : kStandardDefaults) {
    if (standardCommands && std::strcmp(standard.name, attr.name) == 0) return standard.value;
  }
  return attr.choices ? attr.defaultKeyword : std::to_string(attr.defaultValue);
}

}  // namespace

bool vendorValuesSupported(int count, const cups_option_t* values, char* message, size_t size) {
  for (const VendorAttribute& attr : kVendorAttributes) {
    const char* value = cupsGetOption(attr.name, count, const_cast<cups_option_t*>(values));
    if (!value) continue;
    std::string takes = whatItTakes(attr, value);
    if (takes.empty()) continue;
    std::snprintf(message, size, "Unsupported %s '%s': %s.", attr.name, value, takes.c_str());
    return false;
  }
  return true;
}

const char* vendorBuiltInDefault(const char* name, bool standardCommands) {
  static thread_local std::string value;
  for (const VendorAttribute& attr : kVendorAttributes) {
    if (std::strcmp(attr.name, name) == 0) return (value = builtInValue(attr, standardCommands)).c_str();
  }
  return "";
}

bool standardCommandSet(pappl_printer_t* printer) {
  const PrinterModel* model = findPrinterModel(papplPrinterGetDriverName(printer));
  return model && model->commandSet == kStandardCommands;
}

bool vendorDefaultSupported(const char* name, const char* value, char* message, size_t size) {
  for (const VendorAttribute& attr : kVendorAttributes) {
    if (std::strcmp(attr.name, name) != 0) continue;
    std::string takes = whatItTakes(attr, value);
    if (takes.empty()) return true;
    std::snprintf(message, size, "Unsupported %s-default %s: %s.", name, value, takes.c_str());
    return false;
  }
  return true;
}

int filterOptionsForJob(const pappl_pr_options_t* options, int valueCount, const cups_option_t* values,
                        cups_option_t** filterOptions) {
  int count = 0;
  *filterOptions = nullptr;

  for (const QualityMethod& q : kQualityMethods) {
    if (q.quality == options->print_quality) addFilterOptions(q.filterOptions, &count, filterOptions);
  }

  // printer-darkness-configured sets the printer's level and print-darkness
  // moves a job up or down from it; both are in the standard 0 to 100 scale.
  int darkness = std::clamp(options->darkness_configured + options->print_darkness, 0, 100);
  char density[32];
  std::snprintf(density, sizeof density, "PrintDensity=%d", darkness * kDensityLevels / 101);
  addFilterOptions(density, &count, filterOptions);

  // A job asking for trim gets a cut after it unless paper-cut says otherwise.
  if (options->finishings & PAPPL_FINISHINGS_TRIM) addFilterOptions("Cutting=3", &count, filterOptions);

  // Vendor values come last, so a method or cut named exactly wins.
  for (const VendorAttribute& attr : kVendorAttributes) {
    const char* value = cupsGetOption(attr.name, valueCount, const_cast<cups_option_t*>(values));
    if (!value) continue;
    if (attr.choices) {
      const Choice* choice = findChoice(attr, value);
      if (!choice) continue;
      // "none" under finishings=trim keeps the trim's cut.
      bool keepsTrim = (options->finishings & PAPPL_FINISHINGS_TRIM) && std::strcmp(choice->filterOptions, "Cutting=0") == 0;
      if (!keepsTrim) addFilterOptions(choice->filterOptions, &count, filterOptions);
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "%s=%s", attr.filterOption, value);
      addFilterOptions(text, &count, filterOptions);
    }
  }
  return count;
}
