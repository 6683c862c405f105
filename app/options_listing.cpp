#include "app/options_listing.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/job_attributes.h"
#include "app/web_strings.h"

namespace {

// The server's local socket, where PAPPL's main loop puts it.
std::string serverSocket() {
  if (const char* common = std::getenv("SNAP_COMMON")) return std::string(common) + "/tillprint-app.sock";
  if (getuid() == 0) return "/run/tillprint-app.sock";
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/tillprint-app" + std::to_string(getuid()) + ".sock";
}

std::string printerName(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) return argv[i + 1];
    if (std::strncmp(argv[i], "-d", 2) == 0 && argv[i][2]) return argv[i] + 2;
  }
  return "";
}

void printLine(const std::string& option, const char* words) {
  std::printf("  %-42s %s\n", option.c_str(), words ? words : "");
}

}  // namespace

bool printReceiptOptions(int argc, char** argv) {
  std::string socket = serverSocket();
  http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
  if (!http) return false;
  std::string name = printerName(argc, argv);
  std::string resource = name.empty() ? "/ipp/print" : "/ipp/print/" + name;
  char uri[1024];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, resource.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());
  bool found = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (found) {
    std::printf("\nReceipt options:\n");
    for (int i = 0; i < vendorAttributeCount(); ++i) {
      std::string attribute = vendorAttributeName(i);
      ipp_attribute_t* supported = ippFindAttribute(response, (attribute + "-supported").c_str(), IPP_TAG_ZERO);
      ipp_attribute_t* defaults = ippFindAttribute(response, (attribute + "-default").c_str(), IPP_TAG_ZERO);
      if (!supported) continue;
      char value[256] = "";
      if (defaults) ippAttributeString(defaults, value, sizeof value);
      const char* label = receiptSettingLabel(attribute.c_str());
      if (ippGetValueTag(supported) == IPP_TAG_RANGE) {
        int upper = 0;
        int lower = ippGetRange(supported, 0, &upper);
        std::string line = "-o " + attribute + "=" + std::to_string(lower) + " to " + std::to_string(upper);
        printLine(line, (std::string(label ? label : "") + " (default " + value + ")").c_str());
        continue;
      }
      for (int j = 0; j < ippGetCount(supported); ++j) {
        const char* keyword = ippGetString(supported, j, nullptr);
        std::string line = "-o " + attribute + "=" + keyword + (std::strcmp(keyword, value) == 0 ? " (default)" : "");
        std::string words = std::string(label ? label : "") + ": " +
                            (receiptSettingLabel((attribute + "." + keyword).c_str()) ?: keyword);
        printLine(line, words.c_str());
      }
    }
  }
  ippDelete(response);
  httpClose(http);
  return found;
}
