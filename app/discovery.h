// DNS-SD (avahi) for the application: whether discovery is on, said once in
// the log, so a shop knows why no network printers are listed.
#pragma once

#include <pappl/pappl.h>

// Logs once that discovery is off when avahi-daemon cannot be reached:
// printers are then reached by address only, and "devices" lists no
// network printers.
void noteDiscovery(pappl_system_t* system);
