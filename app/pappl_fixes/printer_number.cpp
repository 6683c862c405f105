/*
 * Passes each papplPrinterCreate call on to PAPPL's own function, unless deviceUriAccepted turns
 * the device down. A call that asks for number 0 first gets a real number, picked and used under
 * one lock so that two threads here cannot choose the same one.
 */
#include "app/pappl_fixes/printer_number.h"

#include <algorithm>
#include <mutex>

#include "app/device_uri.h"
#include "app/pappl_fixes/next_definition.h"

namespace {

std::mutex g_lock;
// The number after the last one given here.
int g_next = 0;

void noteHighest(pappl_printer_t* printer, void* highest) {
  int* number = static_cast<int*>(highest);
  *number = std::max(*number, papplPrinterGetID(printer));
}

}  // namespace

extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printerId, const char* printerName,
                                               const char* driverName, const char* deviceId, const char* deviceUri) {
  using Function = decltype(&papplPrinterCreate);
  static const Function next = nextDefinition<Function>("papplPrinterCreate");
  if (!next || !deviceUriAccepted(system, printerName, deviceUri)) return nullptr;
  if (printerId != 0 || !system) return next(system, printerId, printerName, driverName, deviceId, deviceUri);
  std::lock_guard<std::mutex> lock(g_lock);
  int highest = 0;
  papplSystemIteratePrinters(system, noteHighest, &highest);
  // With PAPPL's next at 3, g_next at 5 and the highest printer at 5, the new one gets 6.
  const int number = std::max({papplSystemGetNextPrinterID(system), g_next, highest + 1});
  pappl_printer_t* printer = next(system, number, printerName, driverName, deviceId, deviceUri);
  // A failed creation leaves g_next alone.
  if (printer) g_next = number + 1;
  return printer;
}
