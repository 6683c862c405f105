/*
 * Takes the printer's name from the command line and asks the running server for its attributes in
 * one blocking IPP request, on a connection opened and closed within the call.
 */
#include "app/local_client.h"

#include <cstring>

#include "app/server_socket.h"

std::string printerArgument(int argc, char** argv) {
  // argv[1] is the sub-command, so options start at 2.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) return argv[i + 1];
    // The joined form: "-dtill" gives "till", while a bare "-d" at the end matches neither test.
    if (std::strncmp(argv[i], "-d", 2) == 0 && argv[i][2]) return argv[i] + 2;
  }
  return "";
}

ipp_t* localPrinterAttributes(const std::string& printer) {
  bool refused = false;
  http_t* http = connectToServer(&refused);
  if (!http) return nullptr;
  std::string resource = printer.empty() ? "/ipp/print" : "/ipp/print/" + printer;
  char uri[1024];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, resource.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // cupsDoRequest frees the request, whatever the outcome.
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());
  httpClose(http);
  // Codes up to this one are IPP's successes, including those with ignored attributes.
  if (response && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    return nullptr;
  }
  return response;
}
