#include "app/device_uri.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kReceiptSchemes[] = {"socket", "usb", "dnssd", "snmp"};

}  // namespace

const char* const kReceiptSchemesText = "socket://, usb://, dnssd:// or snmp://";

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
           uri ? uri : "", kReceiptSchemesText);
  // PAPPL's web page tells EINVAL as a bad printer name, and any errno but
  // its three as "An error occurred when adding the printer: <strerror>.".
  errno = EPROTONOSUPPORT;
  return false;
}
