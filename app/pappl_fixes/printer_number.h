// A new printer's number, given before PAPPL makes the printer.
#pragma once

#include <pappl/pappl.h>

// PAPPL 1.3.1 writes a new printer's "printer-id" attribute from the number
// it is asked for, 0 for "the next", before it picks the next: every printer
// added while the server runs (Create-Printer, the web's "Add Printer",
// `tillprint-app add`) said printer-id 0 until a restart. `tillprint-app
// delete` then found no printer, and a client sending Delete-Printer with
// the number it was told would have deleted the default printer (PAPPL
// takes 0 for it). The program's papplPrinterCreate (PAPPL calls it through
// its symbol table) picks the next number itself: past PAPPL's next one,
// past every printer's and past the last it gave, since PAPPL's own count
// does not move for a number it is given. It also refuses any device but a
// receipt printer's (app/device_uri.h), for every way a printer comes.
extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printerId, const char* printerName,
                                               const char* driverName, const char* deviceId, const char* deviceUri);
