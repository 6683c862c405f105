// What the app keeps for each printer beside PAPPL's own, held in the
// printer's driver data (its extension), made with the driver and deleted
// with the printer.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Sets the driver data's extension and its delete callback.
void attachPrinterRecord(pappl_pr_driver_data_t* data);

// The bytes a job broken off inside a command left the printer owing: the
// next job sends them first (see CommandFollower). Taking them clears them.
std::string takeOwedBytes(pappl_printer_t* printer);
void setOwedBytes(pappl_printer_t* printer, std::string bytes);
