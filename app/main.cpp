// tillprint-app: a PAPPL printer application serving an IPP Everywhere
// printer for each receipt printer, printing through the filter's engine.
//   tillprint-app SUB-COMMAND [OPTIONS] [FILES]
#include <pappl/pappl.h>

#include "app/app_system.h"
#include "app/driver_table.h"
#include "app/options_listing.h"
#include "app/status_report.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // PAPPL 1.3.1's status runs the state reasons into the date
  // ("...GMTmedia-empty."): the printer's status is told here instead.
  if (argc > 1 && std::strcmp(argv[1], "status") == 0) {
    if (printPrinterStatus(argc, argv)) return 0;
    std::fprintf(stderr, "%s: no server running, or no such printer.\n", argv[0]);
    return 1;
  }
  // PAPPL 1.3.1 crashes on every web page when the footer is null, so one is
  // always given.
  int status = papplMainloop(argc, argv, "1.0.0", kFooterHtml, g_driverCount, g_drivers, autoaddCallback,
                             driverCallback, nullptr, nullptr, createAppSystem, nullptr, nullptr);
  // PAPPL's list leaves out the printer's vendor attributes.
  if (status == 0 && argc > 1 && std::strcmp(argv[1], "options") == 0 && !printReceiptOptions(argc, argv)) status = 1;
  return status;
}
