// The server's system as the job side needs it: picture readers registered
// before it runs, the state saved atomically, the job history kept bounded.
#pragma once

#include <pappl/pappl.h>

// Everything the job side sets up on a new system, before papplSystemRun
// (PAPPL 1.3.1 takes MIME filters only then) and with `stateFile`, the state
// file PAPPL loaded, saved through saveStateAtomically.
void prepareJobHandling(pappl_system_t* system, const char* stateFile);

// Trims each printer's job history to its MaxCompletedJobs and cancels jobs
// whose document never came, every few seconds; from the driver callback,
// until the timer has run once.
void startJobUpkeep(pappl_system_t* system);
