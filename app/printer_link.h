// What the application asks of a printer outside a job: a beep to find it,
// and its state for printer-state-reasons.
#pragma once

#include <pappl/pappl.h>

// Beeps once (the beeper command of the command tables) when sound is asked for.
void identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);

// The printer's status callback: keeps printer-state-reasons as they are
// until the real-time status queries (DLE EOT) are asked through the device.
bool updatePrinterStatus(pappl_printer_t* printer);
