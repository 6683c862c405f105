/*
 * Turns the option table into IPP attributes and a job's IPP values back into engine settings. The
 * driver's attributes first get a supported and a default entry per table option. For a job,
 * jobVendorValues gathers its own values and fills gaps from the printer's defaults;
 * vendorValuesSupported then checks that list, and jobSettings converts it without checking it
 * again. All of them walk or search the same table, so the names offered and the names read back
 * stay the same.
 */
#include "app/job_attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printer/printer_models.h"
#include "settings/option_table.h"

namespace {

// The models that speak standard ESC/POS take that set's defaults.
int commandSetIndex(bool standardCommands) { return standardCommands ? 1 : 0; }

// An empty result means the option takes the value; otherwise it is the text that callers put
// after the colon in their messages. The result is a std::string because the buffer ends with this
// call.
std::string whatItTakes(const ReceiptOption& option, const char* value) {
  char text[512];
  return ippValueProblem(option, value, text, sizeof text);
}

std::string builtInValue(const ReceiptOption& option, bool standardCommands) {
  return option.ippDefault[commandSetIndex(standardCommands)];
}

}  // namespace

int vendorAttributeCount() { return ippOptionCount(); }

// An index below 0 or past the last option gives null.
const char* vendorAttributeName(int index) {
  return index >= 0 && index < vendorAttributeCount() ? ippOption(index).ippName : nullptr;
}

// A keyword option lists its keywords, any other its low to high range as integers. The names in
// the driver data and the attributes are written in the same pass, so neither has an entry the
// other lacks.
void addVendorAttributes(pappl_pr_driver_data_t* data, ipp_t* attrs, bool standardCommands) {
  // What IPP Everywhere asks every printer to say and PAPPL 1.3.1 leaves out:
  // no preferred-attributes operation, one rendering, one-sided pages.
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
  data->num_vendor = 0;
  for (int index = 0; index < ippOptionCount(); ++index) {
    const ReceiptOption& attr = ippOption(index);
    // The vendor array holds PAPPL_MAX_VENDOR names; stopping here keeps the next write inside it.
    if (data->num_vendor >= PAPPL_MAX_VENDOR) break;
    data->vendor[data->num_vendor++] = attr.ippName;
    // Both buffers are reused on each pass, which works because libcups copies attribute names.
    char supported[128], defaults[128];
    std::snprintf(supported, sizeof supported, "%s-supported", attr.ippName);
    std::snprintf(defaults, sizeof defaults, "%s-default", attr.ippName);
    if (attr.keywords) {
      const char* values[16] = {};
      int n = std::min(attr.keywordCount, 16);
      for (int i = 0; i < n; ++i) values[i] = attr.keywords[i].keyword;
      ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported, n, nullptr, values);
      // The temporary string lasts until the call returns, and libcups copies a plain keyword
      // value.
      ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, defaults, nullptr,
                   builtInValue(attr, standardCommands).c_str());
    } else {
      ippAddRange(attrs, IPP_TAG_PRINTER, supported, attr.ippLow, attr.ippHigh);
      // The table keeps built-in values as text, so an integer option's default is converted here.
      ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, defaults,
                    std::atoi(builtInValue(attr, standardCommands).c_str()));
    }
  }
}

// Each value is sought in the job's options, then in the printer's defaults, with the built-in
// value replacing a default that fails its check. A job's own bad value is kept as it is, so that
// vendorValuesSupported can refuse it. An option found in neither place is left out of the list.
int jobVendorValues(pappl_job_t* job, const pappl_pr_options_t* options, cups_option_t** values) {
  int count = 0;
  *values = nullptr;
  ipp_t* driverAttrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
  const bool standard = standardCommandSet(papplJobGetPrinter(job));
  for (int index = 0; index < ippOptionCount(); ++index) {
    const ReceiptOption& attr = ippOption(index);
    const char* value = cupsGetOption(attr.ippName, options->num_vendor, options->vendor);
    char text[256] = "";
    if (!value && driverAttrs) {
      char defaults[128];
      std::snprintf(defaults, sizeof defaults, "%s-default", attr.ippName);
      if (ipp_attribute_t* found = ippFindAttribute(driverAttrs, defaults, IPP_TAG_ZERO)) {
        ippAttributeString(found, text, sizeof text);
        value = text;
        // A default saved before it was checked (an older state file) never
        // stops a job: the built-in value prints instead.
        if (!whatItTakes(attr, value).empty()) {
          papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer's %s '%s' is not a value it takes - using '%s'.", defaults,
                      value, builtInValue(attr, standard).c_str());
          // `value` points into `text`, so overwriting the buffer also changes what is added
          // below. The log call has to come first, while the rejected text is still there.
          std::snprintf(text, sizeof text, "%s", builtInValue(attr, standard).c_str());
        }
      }
    }
    // cupsAddOption copies the value, so `text` may go out of scope with this pass.
    if (value) count = cupsAddOption(attr.ippName, value, count, values);
  }
  // PAPPL hands out a copy of the driver attributes, which the caller must delete.
  ippDelete(driverAttrs);
  return count;
}

// Stops at the first bad value in table order; `message` is written only when the result is false.
// Options missing from the list pass.
bool vendorValuesSupported(int count, const cups_option_t* values, char* message, size_t size) {
  for (int index = 0; index < ippOptionCount(); ++index) {
    const ReceiptOption& attr = ippOption(index);
    const char* value = cupsGetOption(attr.ippName, count, const_cast<cups_option_t*>(values));
    if (!value) continue;
    std::string takes = whatItTakes(attr, value);
    if (takes.empty()) continue;
    std::snprintf(message, size, "Unsupported %s '%s': %s.", attr.ippName, value, takes.c_str());
    return false;
  }
  return true;
}

// The text belongs to the option table and must not be freed; an unknown name gives an empty
// string, not null.
const char* vendorBuiltInDefault(const char* name, bool standardCommands) {
  const ReceiptOption* attr = findIppOption(name);
  return attr ? attr->ippDefault[commandSetIndex(standardCommands)] : "";
}

// A driver name with no model in the table counts as not standard.
bool standardCommandSet(pappl_printer_t* printer) {
  const PrinterModel* model = findPrinterModel(papplPrinterGetDriverName(printer));
  return model && model->commandSet == kStandardCommands;
}

bool vendorDefaultSupported(const char* name, const char* value, char* message, size_t size) {
  const ReceiptOption* attr = findIppOption(name);
  if (!attr) return true;
  std::string takes = whatItTakes(*attr, value);
  if (takes.empty()) return true;
  std::snprintf(message, size, "Unsupported %s-default %s: %s.", name, value, takes.c_str());
  return false;
}

void jobSettings(pappl_job_t* job, const pappl_pr_options_t* options, int count, const cups_option_t* values,
                 ST_Print_Setting* settings) {
  IppJobValues ipp;
  ipp.vendorCount = count;
  ipp.vendor = const_cast<cups_option_t*>(values);
  ipp.quality = options->print_quality;
  ipp.darknessConfigured = options->darkness_configured;
  ipp.darkness = options->print_darkness;
  // Finishings are a bit mask, so trim is recognised even when other finishings are set beside it.
  ipp.trim = (options->finishings & PAPPL_FINISHINGS_TRIM) != 0;
  // The model's own resolution and head width: the feed is counted in its
  // dots and no row goes out wider than its head.
  ipp.resolution = options->printer_resolution[0];
  // Without a known model, headDots keeps the value IppJobValues starts with.
  if (const PrinterModel* model = findPrinterModel(papplPrinterGetDriverName(papplJobGetPrinter(job))))
    ipp.headDots = model->dots;
  settingsFromIpp(settings, ipp);
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG,
              "Settings: ImageAlgorithm=%d Cutting=%d CutEach=%d FeedDist=%d BlankSpace=%d CashDrawer=%d "
              "PrintDensity=%d CommandSet=%d Resolution=%d HeadDots=%d (finishings 0x%x)",
              settings->imageAlgorithm, settings->Cutting, settings->cutEach, settings->FeedDist,
              settings->blankSpace, settings->cashDrawerSetting, settings->printDensity, settings->commandSet,
              settings->resolution, settings->headDots, static_cast<unsigned>(options->finishings));
}
