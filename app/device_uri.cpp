#include "app/device_uri.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "app/next_definition.h"

namespace {

constexpr const char* kReceiptSchemes[] = {"socket", "usb", "dnssd", "snmp"};
constexpr const char* kSchemesText = "socket://, usb://, dnssd:// or snmp://";

}  // namespace

bool receiptDeviceUri(const char* uri) {
  if (!uri) return false;
  const char* colon = std::strchr(uri, ':');
  if (!colon || std::strncmp(colon, "://", 3) != 0) return false;
  const size_t length = static_cast<size_t>(colon - uri);
  for (const char* scheme : kReceiptSchemes) {
    if (std::strlen(scheme) == length && strncasecmp(uri, scheme, length) == 0) return true;
  }
  return false;
}

bool deviceUriAccepted(pappl_system_t* system, const char* printerName, const char* uri) {
  if (receiptDeviceUri(uri)) return true;
  // The state is read before the server runs; anything later is a new printer.
  papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer '%s' %s: its device '%s' is not a receipt printer's (%s only).",
           printerName ? printerName : "", papplSystemIsRunning(system) ? "not added" : "not loaded from the state",
           uri ? uri : "", kSchemesText);
  // PAPPL's web page tells EINVAL as a bad printer name, and any errno but
  // its three as "An error occurred when adding the printer: <strerror>.".
  errno = EPROTONOSUPPORT;
  return false;
}

extern "C" void _papplSystemProcessIPP(pappl_client_t* client) {
  using Function = decltype(&_papplSystemProcessIPP);
  static const Function next = nextDefinition<Function>("_papplSystemProcessIPP");
  if (papplClientGetOperation(client) == IPP_OP_CREATE_PRINTER) {
    ipp_attribute_t* device = ippFindAttribute(papplClientGetRequest(client), "smi55357-device-uri", IPP_TAG_ZERO);
    const char* uri = device ? ippGetString(device, 0, nullptr) : nullptr;
    if (uri && !receiptDeviceUri(uri)) {
      // The unsupported-attributes group first: its own message is generic.
      papplClientRespondIPPUnsupported(client, device);
      papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES,
                            "The device '%s' is not a receipt printer's: use %s.", uri, kSchemesText);
      return;
    }
  }
  if (next) next(client);
}
