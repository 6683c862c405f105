// Everything app/pappl_fixes/ mends in PAPPL 1.3.1, put in place by one call
// as the system is made. The functions the program defines again need no
// call: the linker exports them (exports.cmake) and PAPPL finds them first.
#pragma once

#include <pappl/pappl.h>

// After papplSystemLoadState, before the server runs: the request checks,
// connection limits, job upkeep and state saving (to `stateFile`), the guard
// on saved defaults and the stop limit. Two fixes take their settings
// earlier, where createAppSystem has them: setSocketGroup before the
// listeners are added, listenPortFree before the system is made.
void installPapplFixes(pappl_system_t* system, const char* stateFile);
