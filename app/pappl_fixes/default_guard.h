// Printer defaults of the receipt settings kept to values a job takes: PAPPL
// 1.3.1 saves a vendor default from the web or IPP without checking it.
#pragma once

#include <pappl/pappl.h>

// Looks at every printer's receipt defaults each second and puts any value
// the setting does not take back to the last one it took (the built-in one
// when it has seen none), saying so in the log.
void startDefaultGuard(pappl_system_t* system);
