// What holds for a printer in words, for its printer-state-message: what the
// printer answered (paper out, cover open) and what the app saw of its
// connection (cannot be reached, went away, not taking data).
#pragma once

#include <pappl/pappl.h>

#include <string>

// In the order the message tells them.
enum class PrinterNote {
  PaperOut,
  PaperLow,
  CoverOpen,
  Unreachable,  // its connection cannot be opened while a job waits for it
  WentAway,     // it left a job's connection; the job waits for it
  NotTaking,    // a job waits on a printer that takes no data
};

// Notes or clears what holds; kept by printer number.
void notePrinter(pappl_printer_t* printer, PrinterNote note, bool holds);
const char* printerNoteText(PrinterNote note);
bool printerNoted(int printerId, PrinterNote note);

// Every note that holds for printer number `printerId`, as sentences; empty
// when none does.
std::string printerNoteWords(int printerId);
