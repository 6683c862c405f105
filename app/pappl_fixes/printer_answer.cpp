/*
 * Lets the library write a printer's attributes into the answer, then corrects or completes some
 * of those just written. The answer's last attribute is noted before the library runs, and
 * PrinterGroup uses it to keep searches and deletions within this printer's part. The corrections
 * apply to attributes the client asked for, with the security and authentication values also
 * following a request for the printer URIs.
 */
#include "app/pappl_fixes/printer_answer.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/pappl_fixes/document_receive.h"
#include "app/pappl_fixes/next_definition.h"

namespace {

bool asked(cups_array_t* requested, const char* name) {
  // Without a list of requested names, everything counts as asked for.
  return !requested || cupsArrayFind(requested, const_cast<char*>(name));
}

// The attributes of this printer only: Get-Printers answers many printers in
// one message, each after the last.
struct PrinterGroup {
  ipp_t* answer;
  ipp_attribute_t* before;  // the answer's last attribute before this printer's, or null

  // Walks the answer anew at each call, so earlier drops and additions are seen. The walk moves
  // the answer's own cursor, so it must not be called inside another walk of the same answer. The
  // attribute in `before` has to stay in the answer, or the start of this printer's part is lost.
  std::vector<ipp_attribute_t*> attributes() const {
    std::vector<ipp_attribute_t*> list;
    bool in = before == nullptr;
    for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
      if (in) list.push_back(a);
      // Tested after the push, so `before` itself is left out: with A, B, C, D and `before` at B,
      // the list is C, D.
      if (a == before) in = true;
    }
    return list;
  }

  ipp_attribute_t* find(const char* name) const {
    for (ipp_attribute_t* a : attributes()) {
      if (ippGetName(a) && std::strcmp(ippGetName(a), name) == 0) return a;
    }
    return nullptr;
  }

  void drop(const char* name) const {
    if (ipp_attribute_t* a = find(name)) ippDeleteAttribute(answer, a);
  }
};

ipp_attribute_t* lastAttribute(ipp_t* answer) {
  ipp_attribute_t* last = nullptr;
  for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) last = a;
  return last;
}

// One security and one authentication value for each printer URI, in its
// order, as IPP pairs them.
void pairUriValues(const PrinterGroup& group) {
  ipp_attribute_t* uris = group.find("printer-uri-supported");
  // Without the URIs in the answer there is nothing to pair with, and the other two attributes
  // stay as the library wrote them.
  if (!uris) return;
  std::vector<const char*> security;
  for (int i = 0; i < ippGetCount(uris); ++i) {
    const char* uri = ippGetString(uris, i, nullptr);
    security.push_back(uri && std::strncmp(uri, "ipps:", 5) == 0 ? "tls" : "none");
  }
  group.drop("uri-security-supported");
  ippAddStrings(group.answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-security-supported",
                static_cast<int>(security.size()), nullptr, security.data());
  ipp_attribute_t* authentication = group.find("uri-authentication-supported");
  // A count that already matches is kept; otherwise the first value is repeated, so one "none"
  // beside three URIs becomes three.
  if (authentication && ippGetCount(authentication) != ippGetCount(uris)) {
    // Copied into a string, because dropping the attribute frees the text it holds.
    std::string first = ippGetString(authentication, 0, nullptr) ? ippGetString(authentication, 0, nullptr) : "none";
    group.drop("uri-authentication-supported");
    std::vector<const char*> values(security.size(), first.c_str());
    ippAddStrings(group.answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-authentication-supported",
                  static_cast<int>(values.size()), nullptr, values.data());
  }
}

constexpr const char* kMargins[] = {"media-bottom-margin", "media-left-margin", "media-right-margin", "media-top-margin"};

// One margin other than 0 is enough; a margin the entry lacks counts as 0.
bool hasMargins(ipp_t* media) {
  for (const char* name : kMargins) {
    ipp_attribute_t* margin = ippFindAttribute(media, name, IPP_TAG_INTEGER);
    if (margin && ippGetInteger(margin, 0) != 0) return true;
  }
  return false;
}

// Beside each size with margins, the same size without, as the printer's
// default and ready media are: a client matching its media against the
// database finds them there.
void addMarginlessMedia(const PrinterGroup& group) {
  ipp_attribute_t* database = group.find("media-col-database");
  if (!database) return;
  std::vector<ipp_t*> media;
  for (int i = 0; i < ippGetCount(database); ++i) {
    ipp_t* entry = ippNew();
    // A copy of its own, since deleting the old database below also releases the collections in
    // it.
    ippCopyAttributes(entry, ippGetCollection(database, i), 0, nullptr, nullptr);
    media.push_back(entry);
    // An entry already without margins gets no second one: of two sizes, one with margins, three
    // entries come out.
    if (!hasMargins(entry)) continue;
    ipp_t* marginless = ippNew();
    ippCopyAttributes(marginless, entry, 0, nullptr, nullptr);
    for (const char* name : kMargins) {
      ipp_attribute_t* margin = ippFindAttribute(marginless, name, IPP_TAG_INTEGER);
      if (margin) ippSetInteger(marginless, &margin, 0, 0);
    }
    media.push_back(marginless);
  }
  ippDeleteAttribute(group.answer, database);
  ippAddCollections(group.answer, IPP_TAG_PRINTER, "media-col-database", static_cast<int>(media.size()),
                    const_cast<const ipp_t**>(media.data()));
  // The answer holds its own reference to each collection, so this gives up only the one from
  // ippNew.
  for (ipp_t* entry : media) ippDelete(entry);
}

}  // namespace

extern "C" void _papplPrinterCopyAttributesNoLock(pappl_printer_t* printer, pappl_client_t* client,
                                                  cups_array_t* requested, const char* format) {
  using Function = decltype(&_papplPrinterCopyAttributesNoLock);
  static const Function next = nextDefinition<Function>("_papplPrinterCopyAttributesNoLock");
  ipp_t* answer = client ? papplClientGetResponse(client) : nullptr;
  // Has to be taken before the library adds anything; null means the answer was still empty and
  // all that follows is this printer's.
  ipp_attribute_t* before = answer ? lastAttribute(answer) : nullptr;
  if (next) next(printer, client, requested, format);
  if (!answer) return;
  const PrinterGroup group{answer, before};

  if (asked(requested, "uri-security-supported") || asked(requested, "printer-uri-supported")) pairUriValues(group);
  if (asked(requested, "media-col-database")) addMarginlessMedia(group);
  // Added only when the library wrote none, so the attribute does not appear twice.
  if (asked(requested, "overrides-supported") && !group.find("overrides-supported")) {
    // Every page of a receipt job prints alike: the least an override names.
    static const char* const kOverrides[] = {"document-number", "pages"};
    ippAddStrings(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr, kOverrides);
  }
  if (asked(requested, "jpeg-k-octets-supported")) {
    group.drop("jpeg-k-octets-supported");
    // The unit is 1024 bytes, so the spool limit is divided by 1024, and the library's own range
    // is dropped first.
    ippAddRange(answer, IPP_TAG_PRINTER, "jpeg-k-octets-supported", 0, static_cast<int>(kMaxSpooledBytes / 1024));
  }
  if (asked(requested, "print-darkness-default") && !group.find("print-darkness-default")) {
    pappl_pr_driver_data_t data;
    if (papplPrinterGetDriverData(printer, &data))
      ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "print-darkness-default", data.darkness_default);
  }
}
