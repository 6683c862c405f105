// A last limit on how long a stop takes, and the word that it stops for the
// job side. PAPPL 1.3.1 waits for every job's end before stopping, a minute
// after a shutdown request and with no limit after SIGTERM.
#pragma once

#include <pappl/pappl.h>

// Watches for a stop (a shutdown request or SIGTERM) from the system's timer
// and ends the process if it is still here kStopLimitSeconds later. Once per
// process; later calls do nothing.
void startStopWatch(pappl_system_t* system);

// True once the server has been asked to stop.
bool serverStopping(pappl_system_t* system);

// Seconds from a stop request until the process ends at the latest.
constexpr int kStopLimitSeconds = 6;
