// A pass every few seconds over each printer's jobs, for what PAPPL 1.3.1
// leaves behind: history past MaxCompletedJobs kept a minute, jobs whose
// document never came pending for ever, ended jobs left among the active
// ones; and the state saved only while no printer has a job in hand, since
// PAPPL's save takes the system's lock before a printer's.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Once, after the state is loaded: the save callback (writing `stateFile`
// through saveStateAtomically) and the upkeep timer.
void installJobUpkeep(pappl_system_t* system, const char* stateFile);

// From the driver callback: the timer again, until it has run once (one
// added before the server runs did not run in every start).
void startJobUpkeep(pappl_system_t* system);

// What a save asked for now came to.
enum class StateSave { kSaved, kOwed, kFailed };

// Saves the state now, from a client's thread after a change it asked for,
// for an answer that says whether the change was saved: kOwed while a
// printer has a job in hand (the upkeep saves it once they are idle),
// kFailed when the file could not be written (the last one stays), with the
// reason in `why` when given.
StateSave saveStateNow(pappl_system_t* system, std::string* why = nullptr);
