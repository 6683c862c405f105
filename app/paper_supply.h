// The paper roll as the printer's supply (printer-supply), so clients and the
// web interface's supplies page show it: empty when out, low near its end.
#pragma once

#include <pappl/pappl.h>

#include "printer/printer_status.h"

// Sets the roll's supply from what the printer answered; a printer that did
// not answer keeps the supply it had.
void reportPaperSupply(pappl_printer_t* printer, const PrinterState& state);
