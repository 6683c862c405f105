#include "app/pappl_fixes/default_guard.h"

#include <map>
#include <string>
#include <vector>

#include "app/job_attributes.h"

namespace {

// Each printer's last value of each setting that passed, by printer-id: a
// refused value goes back to what the shop had, not to the built-in one.
// Only the timer, on PAPPL's one loop, reads and writes it.
std::map<int, std::map<std::string, std::string>> g_lastTaken;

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
    std::map<std::string, std::string>& taken = g_lastTaken[papplPrinterGetID(printer)];
    if (vendorDefaultSupported(vendorAttributeName(i), value, message, sizeof message)) {
      taken[vendorAttributeName(i)] = value;
      continue;
    }
    auto last = taken.find(vendorAttributeName(i));
    std::string before = last != taken.end() ? last->second
                                             : vendorBuiltInDefault(vendorAttributeName(i), standardCommandSet(printer));
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "%s Put back to %s.", message, before.c_str());
    count = cupsAddOption(vendorAttributeName(i), before.c_str(), count, &repaired);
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
  // What the state holds is what the shop had, before any request changes it.
  papplSystemIteratePrinters(system, repairPrinter, nullptr);
  papplSystemAddTimerCallback(system, 0, 1, repairDefaults, nullptr);
}
