#include "app/pappl_fixes/state_message.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/pappl_fixes/next_definition.h"
#include "app/printer_note.h"

extern "C" void _papplPrinterCopyStateNoLock(pappl_printer_t* printer, ipp_tag_t group, ipp_t* ipp,
                                             pappl_client_t* client, cups_array_t* ra) {
  using Function = decltype(&_papplPrinterCopyStateNoLock);
  static const Function next = nextDefinition<Function>("_papplPrinterCopyStateNoLock");
  if (!next) return;
  next(printer, group, ipp, client, ra);
  const int id = papplPrinterGetID(printer);
  std::string words = printerNoteWords(id);
  if (words.empty() || !ipp) return;
  // An answer may list several printers: this one's state is the last.
  ipp_attribute_t* message = nullptr;
  ipp_attribute_t* reasons = nullptr;
  for (ipp_attribute_t* a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
    const char* name = ippGetName(a);
    if (name && std::strcmp(name, "printer-state-message") == 0) message = a;
    if (name && std::strcmp(name, "printer-state-reasons") == 0) reasons = a;
  }
  const bool askedMessage = !ra || cupsArrayFind(ra, const_cast<char*>("printer-state-message"));
  const bool askedReasons = !ra || cupsArrayFind(ra, const_cast<char*>("printer-state-reasons"));
  // PAPPL stops a printer it cannot open while a job waits for it; no one paused it.
  // The list is made anew: libcups's ippDeleteValues keeps a last value.
  if (reasons && askedReasons && printerNoted(id, PrinterNote::Unreachable)) {
    std::vector<const char*> kept;
    for (int i = 0; i < ippGetCount(reasons); ++i) {
      if (std::strcmp(ippGetString(reasons, i, nullptr), "paused") != 0) kept.push_back(ippGetString(reasons, i, nullptr));
    }
    if (!kept.empty() && static_cast<int>(kept.size()) < ippGetCount(reasons)) {
      std::vector<std::string> values(kept.begin(), kept.end());
      std::vector<const char*> pointers;
      for (const std::string& value : values) pointers.push_back(value.c_str());
      ippDeleteAttribute(ipp, reasons);
      ippAddStrings(ipp, group, IPP_TAG_KEYWORD, "printer-state-reasons", static_cast<int>(pointers.size()), nullptr,
                    pointers.data());
    }
  }
  if (!message || !askedMessage) return;
  // PAPPL's value is a constant string that ippSetString would keep as a
  // pointer: the message is made anew, at the end, in this printer's group.
  ippDeleteAttribute(ipp, message);
  ippAddString(ipp, group, IPP_TAG_TEXT, "printer-state-message", nullptr, words.c_str());
}
