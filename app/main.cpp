// tillprint-app: a PAPPL printer application serving an IPP Everywhere
// printer for each receipt printer, printing through the filter's engine.
//   tillprint-app SUB-COMMAND [OPTIONS] [FILES]
#include <pappl/pappl.h>

#include "app/driver_table.h"
#include "app/job_system.h"

int main(int argc, char** argv) {
  return papplMainloop(argc, argv, "1.0.0", nullptr, g_driverCount, g_drivers, autoaddCallback, driverCallback,
                       nullptr, nullptr, createJobSystem, nullptr, nullptr);
}
