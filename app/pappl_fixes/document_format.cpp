#include "app/pappl_fixes/document_format.h"

#include <algorithm>
#include <cstring>

#include "app/pappl_fixes/next_definition.h"
#include "document/text_layout.h"

// PAPPL's look-up of the filter from one format to another.
extern "C" void* _papplSystemFindMIMEFilter(pappl_system_t* system, const char* from, const char* to);

namespace {

constexpr const char* kAutoDetect = "application/octet-stream";
constexpr const char* kText = "text/plain";

// PWG and Apple raster go through the driver's raster callbacks.
bool printable(pappl_system_t* system, const pappl_pr_driver_data_t& driver, const char* format) {
  if (std::strcmp(format, driver.format ? driver.format : "") == 0) return true;
  if (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0) return true;
  return driver.format && _papplSystemFindMIMEFilter(system, format, driver.format) != nullptr;
}

// Plain text by its first bytes, as the text filter reads text (a till's
// Windows-1252 too). PAPPL 1.3.1 recognises
// no text, so `tillprint-app submit receipt.txt` was refused.
bool looksLikeText(pappl_client_t* client) {
  char bytes[1024];
  const ssize_t count = httpPeek(papplClientGetHTTP(client), bytes, sizeof bytes);
  if (count <= 0) return false;
  return std::all_of(bytes, bytes + count, [](char byte) { return isTextByte(static_cast<unsigned char>(byte)); });
}

}  // namespace

extern "C" bool _papplJobValidateDocumentAttributes(pappl_client_t* client) {
  using Function = decltype(&_papplJobValidateDocumentAttributes);
  static const Function next = nextDefinition<Function>("_papplJobValidateDocumentAttributes");
  if (!next || !next(client)) return false;
  pappl_printer_t* printer = papplClientGetPrinter(client);
  ipp_t* request = papplClientGetRequest(client);
  if (!printer || !request) return true;

  ipp_attribute_t* given = ippFindAttribute(request, "document-format", IPP_TAG_MIMETYPE);
  // PAPPL has looked at the document's first bytes by now when the client
  // left the format to it.
  ipp_attribute_t* detected = ippFindAttribute(request, "document-format-detected", IPP_TAG_MIMETYPE);
  const char* format = given ? ippGetString(given, 0, nullptr) : nullptr;
  if (detected && (!format || std::strcmp(format, kAutoDetect) == 0)) format = ippGetString(detected, 0, nullptr);
  if (!format) return true;
  // Left to the server and not recognised: a job that carries it fails
  // later; a Validate-Job has no document to look at.
  const ipp_op_t operation = papplClientGetOperation(client);
  if (std::strcmp(format, kAutoDetect) == 0 && operation != IPP_OP_PRINT_JOB && operation != IPP_OP_SEND_DOCUMENT)
    return true;

  pappl_pr_driver_data_t driver;
  if (!papplPrinterGetDriverData(printer, &driver)) return true;
  if (std::strcmp(format, kAutoDetect) == 0 && printable(papplClientGetSystem(client), driver, kText) &&
      looksLikeText(client)) {
    if (detected) {
      ippSetString(request, &detected, 0, kText);
    } else {
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format-detected", nullptr, kText);
    }
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "The document is taken as plain text from its first bytes.");
    return true;
  }
  if (printable(papplClientGetSystem(client), driver, format)) return true;

  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refused a document in '%s': the printer's driver does not print it.",
                 format);
  if (std::strcmp(format, kAutoDetect) == 0) {
    papplClientRespondIPP(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                          "The document's format was not recognised; name it in document-format.");
  } else if (given && std::strcmp(ippGetString(given, 0, nullptr), format) == 0) {
    papplClientRespondIPP(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                          "This printer cannot print '%s' documents.", format);
    ipp_attribute_t* unsupported = ippCopyAttribute(papplClientGetResponse(client), given, 0);
    ippSetGroupTag(papplClientGetResponse(client), &unsupported, IPP_TAG_UNSUPPORTED_GROUP);
  } else {
    papplClientRespondIPP(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                          "The document is '%s', which this printer cannot print.", format);
  }
  return false;
}
