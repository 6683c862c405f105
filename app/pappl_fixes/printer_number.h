// A new printer's number, and only a receipt printer's device. PAPPL 1.3.1
// writes "printer-id" from the number asked for (0, "the next") before it
// picks one: printers added while it runs said printer-id 0, and a
// Delete-Printer with that number hit the default printer.
#pragma once

#include <pappl/pappl.h>

// The next free number (past PAPPL's next, every printer's and the last
// given), and deviceUriAccepted() for every way a printer comes.
extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printerId, const char* printerName,
                                               const char* driverName, const char* deviceId, const char* deviceUri);
