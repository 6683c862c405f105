/*
 * Creates an avahi client only to learn whether the daemon answers, warns if not, and frees it at
 * once.
 */
#include "app/discovery.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

void noteDiscovery(pappl_system_t* system) {
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  if (!poll) return;
  int error = 0;
  // With no flags set, creation itself fails when the daemon is not running, so nothing is polled.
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
