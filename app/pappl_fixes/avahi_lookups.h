// avahi's lookups safe on a null client. PAPPL 1.3.1 goes on browsing for
// network printers ("Add Printer", `devices`) with the avahi client it failed
// to make when avahi-daemon is not running, and avahi aborts the process on
// a null client.
#pragma once

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
