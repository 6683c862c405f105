/*
 * Puts a check in front of PAPPL's request handler: a Create-Printer whose smi55357-device-uri
 * fails receiptDeviceUri is answered here and goes no further, and other requests pass to the next
 * definition.
 */
#include "app/pappl_fixes/create_printer_device.h"

#include "app/device_uri.h"
#include "app/pappl_fixes/next_definition.h"

extern "C" void _papplSystemProcessIPP(pappl_client_t* client) {
  using Function = decltype(&_papplSystemProcessIPP);
  static const Function next = nextDefinition<Function>("_papplSystemProcessIPP");
  if (papplClientGetOperation(client) == IPP_OP_CREATE_PRINTER) {
    ipp_attribute_t* device = ippFindAttribute(papplClientGetRequest(client), "smi55357-device-uri", IPP_TAG_ZERO);
    const char* uri = device ? ippGetString(device, 0, nullptr) : nullptr;
    // A missing attribute, or one that holds no string, leaves uri null and goes on to PAPPL
    // unchecked.
    if (uri && !receiptDeviceUri(uri)) {
      // The unsupported-attributes group first: its own message is generic.
      papplClientRespondIPPUnsupported(client, device);
      papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES,
                            "The device '%s' is not a receipt printer's: use %s.", uri, kReceiptSchemesText);
      return;
    }
  }
  if (next) next(client);
}
