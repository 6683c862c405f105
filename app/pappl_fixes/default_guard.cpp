#include "app/pappl_fixes/default_guard.h"

#include <string>
#include <vector>

#include "app/job_attributes.h"

namespace {

void repairPrinter(pappl_printer_t* printer, void* /*data*/) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  if (!attrs) return;
  int count = 0;
  cups_option_t* repaired = nullptr;
  for (int i = 0; i < vendorAttributeCount(); ++i) {
    std::string name = std::string(vendorAttributeName(i)) + "-default";
    ipp_attribute_t* found = ippFindAttribute(attrs, name.c_str(), IPP_TAG_ZERO);
    if (!found) continue;
    char value[256], message[600];
    ippAttributeString(found, value, sizeof value);
    if (vendorDefaultSupported(vendorAttributeName(i), value, message, sizeof message)) continue;
    const char* builtIn = vendorBuiltInDefault(vendorAttributeName(i), standardCommandSet(printer));
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "%s Put back to %s.", message, builtIn);
    count = cupsAddOption(vendorAttributeName(i), builtIn, count, &repaired);
  }
  ippDelete(attrs);
  if (count == 0) return;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  papplPrinterSetDriverDefaults(printer, &data, count, repaired);
  cupsFreeOptions(count, repaired);
}

bool repairDefaults(pappl_system_t* system, void* /*data*/) {
  papplSystemIteratePrinters(system, repairPrinter, nullptr);
  return true;
}

}  // namespace

void startDefaultGuard(pappl_system_t* system) {
  papplSystemAddTimerCallback(system, 0, 1, repairDefaults, nullptr);
}
