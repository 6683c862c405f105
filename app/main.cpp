// tillprint-app: a PAPPL printer application serving an IPP Everywhere
// printer for each receipt printer, printing through the filter's engine.
//   tillprint-app SUB-COMMAND [OPTIONS] [FILES]
#include <pappl/pappl.h>

#include "app/app_system.h"
#include "app/driver_table.h"

int main(int argc, char** argv) {
  // PAPPL 1.3.1 crashes on every web page when the footer is null, so one is
  // always given.
  return papplMainloop(argc, argv, "1.0.0", kFooterHtml, g_driverCount, g_drivers, autoaddCallback, driverCallback,
                       nullptr, nullptr, createAppSystem, nullptr, nullptr);
}
