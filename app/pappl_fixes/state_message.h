// printer-state-message that says what holds. PAPPL 1.3.1 answers it with
// one fixed word per state ("Idle.", "Printing.", "Stopped."): a printer
// out of paper, with its cover open, or not taking data read "Idle.".
#pragma once

#include <pappl/pappl.h>

// PAPPL's copy of a printer's attributes into a response, with the message
// then made from what holds for the printer (printer_note.h).
extern "C" void _papplPrinterCopyAttributesNoLock(pappl_printer_t* printer, pappl_client_t* client, cups_array_t* ra,
                                                  const char* format);
