#include "app/pappl_fixes/state_message.h"

#include <cstring>
#include <string>

#include "app/pappl_fixes/next_definition.h"
#include "app/printer_note.h"

extern "C" void _papplPrinterCopyAttributesNoLock(pappl_printer_t* printer, pappl_client_t* client, cups_array_t* ra,
                                                  const char* format) {
  using Function = decltype(&_papplPrinterCopyAttributesNoLock);
  static const Function next = nextDefinition<Function>("_papplPrinterCopyAttributesNoLock");
  if (!next) return;
  next(printer, client, ra, format);
  std::string words = printerNoteWords(papplPrinterGetID(printer));
  ipp_t* response = papplClientGetResponse(client);
  if (words.empty() || !response) return;
  if (ra && !cupsArrayFind(ra, const_cast<char*>("printer-state-message"))) return;
  // A response may list several printers: this one's message is the last.
  ipp_attribute_t* message = nullptr;
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    if (ippGetName(a) && std::strcmp(ippGetName(a), "printer-state-message") == 0) message = a;
  }
  if (!message) return;
  // PAPPL's value is a constant string that ippSetString would keep as a
  // pointer: the message is made anew, at the end, in this printer's group.
  ippDeleteAttribute(response, message);
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr, words.c_str());
}
