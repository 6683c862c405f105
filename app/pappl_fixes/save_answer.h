// A settings change is answered with whether it was saved. PAPPL 1.3.1
// answers Set-Printer-Attributes and the like successful-ok before the state
// is saved, and ignores its save's result: on a full disk a change was
// reported done and then lost at the restart.
#pragma once

#include <pappl/pappl.h>

#include <ctime>

// The program's own, as PAPPL's: an IPP answer of success to a request that
// changes what the state holds saves the state first, and on failure
// answers server-error-internal-error "Changes not saved: WHY.".
extern "C" bool papplClientRespond(pappl_client_t* client, http_status_t code, const char* content_encoding,
                                   const char* type, time_t last_modified, size_t length);
