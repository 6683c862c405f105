// printer-state-message and printer-state-reasons that say what holds.
// PAPPL 1.3.1 answers the message with one fixed word per state ("Idle.",
// "Printing.", "Stopped."): a printer out of paper, with its cover open, or
// not taking data read "Idle.". And a printer PAPPL stops while it cannot
// reach it was listed "paused".
#pragma once

#include <pappl/pappl.h>

// PAPPL's copy of a printer's state into an answer or event, with the message
// then made from what holds for the printer (printer_note.h), and no "paused"
// for a printer that cannot be reached.
extern "C" void _papplPrinterCopyStateNoLock(pappl_printer_t* printer, ipp_tag_t group, ipp_t* ipp,
                                             pappl_client_t* client, cups_array_t* ra);
