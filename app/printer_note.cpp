/*
 * Keeps, for each printer number, the set of conditions that hold now, and turns them into
 * sentences. notePrinter adds or removes one condition, while printerNoted and printerNoteWords
 * read the same map. One mutex guards it, so callers on different threads see whole updates.
 */
#include "app/printer_note.h"

#include <map>
#include <mutex>
#include <set>

namespace {

// By printer number, never read through PAPPL: the message is made while
// PAPPL holds the printer's lock.
std::mutex g_lock;
// A printer has an entry only while at least one note holds; clearing its last note removes the
// entry.
std::map<int, std::set<PrinterNote>> g_notes;

}  // namespace

void notePrinter(pappl_printer_t* printer, PrinterNote note, bool holds) {
  std::lock_guard<std::mutex> lock(g_lock);
  const int id = papplPrinterGetID(printer);
  if (holds) {
    // Noting the same thing twice changes nothing, so one clear is enough.
    g_notes[id].insert(note);
    return;
  }
  auto found = g_notes.find(id);
  if (found == g_notes.end()) return;
  found->second.erase(note);
  if (found->second.empty()) g_notes.erase(found);
}

const char* printerNoteText(PrinterNote note) {
  switch (note) {
    case PrinterNote::PaperOut: return "The printer is out of paper.";
    case PrinterNote::PaperLow: return "The paper is near its end.";
    case PrinterNote::CoverOpen: return "The printer's cover is open.";
    case PrinterNote::Unreachable: return "The printer cannot be reached.";
    case PrinterNote::WentAway: return "The printer went away - the job waits for it.";
    case PrinterNote::NotTaking: return "The printer is not taking data.";
  }
  return "";
}

bool printerNoted(int printerId, PrinterNote note) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto found = g_notes.find(printerId);
  return found != g_notes.end() && found->second.count(note) > 0;
}

std::string printerNoteWords(int printerId) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::string words;
  auto found = g_notes.find(printerId);
  if (found == g_notes.end()) return words;
  // The set runs in enum order, whatever order the notes came in: CoverOpen noted before PaperOut
  // still reads "The printer is out of paper. The printer's cover is open."
  for (PrinterNote note : found->second) {
    if (!words.empty()) words += ' ';
    words += printerNoteText(note);
  }
  return words;
}
