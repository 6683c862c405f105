// tillprint-app: a PAPPL printer application serving an IPP Everywhere
// printer for each receipt printer, printing through the filter's engine.
//   tillprint-app SUB-COMMAND [OPTIONS] [FILES]
#include <pappl/pappl.h>

#include "app/app_system.h"
#include "app/driver_table.h"
#include "app/options_listing.h"
#include "app/pappl_fixes/status_command.h"
#include "app/web_style.h"

#include <cstring>

int main(int argc, char** argv) {
  int status = 0;
  if (runStatusCommand(argc, argv, &status)) return status;
  // A footer is always given: PAPPL 1.3.1 crashes on every web page without one.
  status = papplMainloop(argc, argv, "1.0.0", kFooterHtml, g_driverCount, g_drivers, autoaddCallback,
                         driverCallback, nullptr, nullptr, createAppSystem, nullptr, nullptr);
  // PAPPL's list leaves out the printer's vendor attributes.
  if (status == 0 && argc > 1 && std::strcmp(argv[1], "options") == 0 && !printReceiptOptions(argc, argv)) status = 1;
  return status;
}
