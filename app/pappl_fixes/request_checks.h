// The checks every request passes once its header is in: a Host the server
// serves, and a login for what changes the printer. PAPPL 1.3.1's printer
// page takes its buttons (pause, hold new jobs, identify, set as default...)
// and IPP Identify-Printer without a login, where its other forms ask one.
#pragma once

#include <pappl/pappl.h>

// Once, as the system is made: the page that answers a refused request.
void addRequestChecks(pappl_system_t* system);

extern "C" {
bool _papplClientProcessHTTP(pappl_client_t* client);
bool _papplClientProcessIPP(pappl_client_t* client);
// PAPPL's resource record is its own; only its address passes through here.
void* _papplSystemFindResourceForPath(pappl_system_t* system, const char* path);
}
