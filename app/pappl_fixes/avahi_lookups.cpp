/*
 * Defines three of avahi's functions under their own names, so that calls bound to the program's
 * symbols arrive here first. Each one finds the next definition of its name, keeps it in a static
 * for later calls, and passes its arguments on unchanged. They share no state with each other.
 */
#include "app/pappl_fixes/avahi_lookups.h"

#include "app/pappl_fixes/next_definition.h"

// A null client gets no lookup, which PAPPL takes as "none found"; every
// other call goes on to avahi's own function.
extern "C" {

// C linkage keeps the name unmangled, which it must be to stand in for the library's symbol.
AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                               const char* type, const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback, void* userdata) {
  using Function = decltype(&avahi_service_browser_new);
  // Looked up on the first call only; C++ makes this initialisation safe when threads arrive
  // together.
  static Function next = nextDefinition<Function>("avahi_service_browser_new");
  // A failed lookup of the function itself also ends as null, not as a call through a null
  // pointer.
  if (!client || !next) return nullptr;
  return next(client, interface, protocol, type, domain, flags, callback, userdata);
}

AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                                 const char* name, const char* type, const char* domain,
                                                 AvahiProtocol aprotocol, AvahiLookupFlags flags,
                                                 AvahiServiceResolverCallback callback, void* userdata) {
  using Function = decltype(&avahi_service_resolver_new);
  // The name is text and Function is taken from the declaration: the compiler does not check that
  // they agree, so change both together.
  static Function next = nextDefinition<Function>("avahi_service_resolver_new");
  if (!client || !next) return nullptr;
  // Both protocols have one type and the three strings another, so a swapped pair would still
  // compile.
  return next(client, interface, protocol, name, type, domain, aprotocol, flags, callback, userdata);
}

AvahiRecordBrowser* avahi_record_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                             const char* name, uint16_t clazz, uint16_t type, AvahiLookupFlags flags,
                                             AvahiRecordBrowserCallback callback, void* userdata) {
  using Function = decltype(&avahi_record_browser_new);
  static Function next = nextDefinition<Function>("avahi_record_browser_new");
  if (!client || !next) return nullptr;
  // clazz and type are both uint16_t: keep them in the declaration's order.
  return next(client, interface, protocol, name, clazz, type, flags, callback, userdata);
}

}  // extern "C"
