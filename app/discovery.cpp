#include "app/discovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include "app/next_definition.h"

// PAPPL 1.3.1 goes on browsing for network printers (the web interface's
// "Add Printer", `tillprint-app devices`) with the avahi client it failed to
// make when avahi-daemon is not running, and avahi's lookups abort the whole
// process on a null client. These definitions take the lookups' place for
// the process (the dynamic linker binds PAPPL's calls to the program's own
// symbols first): a null client gets no lookup, which PAPPL takes as "none
// found"; every other call goes on to avahi's own function.
extern "C" {

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                               const char* type, const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback, void* userdata) {
  using Function = decltype(&avahi_service_browser_new);
  static Function next = nextDefinition<Function>("avahi_service_browser_new");
  if (!client || !next) return nullptr;
  return next(client, interface, protocol, type, domain, flags, callback, userdata);
}

AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                                 const char* name, const char* type, const char* domain,
                                                 AvahiProtocol aprotocol, AvahiLookupFlags flags,
                                                 AvahiServiceResolverCallback callback, void* userdata) {
  using Function = decltype(&avahi_service_resolver_new);
  static Function next = nextDefinition<Function>("avahi_service_resolver_new");
  if (!client || !next) return nullptr;
  return next(client, interface, protocol, name, type, domain, aprotocol, flags, callback, userdata);
}

AvahiRecordBrowser* avahi_record_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                             const char* name, uint16_t clazz, uint16_t type, AvahiLookupFlags flags,
                                             AvahiRecordBrowserCallback callback, void* userdata) {
  using Function = decltype(&avahi_record_browser_new);
  static Function next = nextDefinition<Function>("avahi_record_browser_new");
  if (!client || !next) return nullptr;
  return next(client, interface, protocol, name, clazz, type, flags, callback, userdata);
}

}  // extern "C"

void noteDiscovery(pappl_system_t* system) {
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  if (!poll) return;
  int error = 0;
  AvahiClient* client =
      avahi_client_new(avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0), nullptr, nullptr, &error);
  if (client) {
    avahi_client_free(client);
  } else {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "DNS-SD discovery is off (avahi: %s): clients reach the printers by address, and no network printers "
             "are found.",
             avahi_strerror(error));
  }
  avahi_simple_poll_free(poll);
}
