// PAPPL 1.3.1's job history cleaner walks a printer's completed jobs newest
// first and drops the first it may: with the history full, each new job was
// dropped a minute after it ended and the oldest stayed for good. The
// program's cleaner runs PAPPL's with that one walk turned round, oldest first.
#pragma once

#include <cups/array.h>
#include <pappl/pappl.h>

// PAPPL's cleaner of one printer's history, called with the printer locked.
extern "C" void _papplPrinterCleanJobsNoLock(pappl_printer_t* printer);

// libcups's, for every caller in the process; only the cleaner's first walk,
// in the cleaner's own thread, is turned round.
extern "C" void* cupsArrayFirst(cups_array_t* array);
extern "C" void* cupsArrayNext(cups_array_t* array);
