// The jobs answered successful-ok and not yet ended, kept on disk beside the
// state file so that they print after any stop: PAPPL 1.3.1 loads only
// ended jobs from its state, aborts waiting ones at a stop, and after a
// crash hands their numbers to new jobs.
#pragma once

#include <pappl/pappl.h>

#include <set>
#include <string>
#include <utility>

// Once, before the state is read: the journal's folder is `jobs` beside
// `stateFile`, made when missing.
void openJobJournal(pappl_system_t* system, const std::string& stateFile);

// Before the client is answered: the job's document (`spoolFile`, whole)
// and what a print of it needs, on disk and synced. False, with the reason
// in `why`, when they could not be written: the job must not be accepted.
bool recordJob(pappl_job_t* job, const char* spoolFile, std::string* why);

// At a job's end: its record and document removed once the job has ended
// (or its printer is gone). A job aborted because the server is stopping
// keeps them, to print after the restart.
void forgetJob(pappl_system_t* system, int printerId, int jobId);

// forgetJob for every recorded job, for ends that pass no hook.
void forgetEndedJobs(pappl_system_t* system);

// Printer and job numbers of the recorded jobs; their ended copies in
// PAPPL's saved history are left out of the state.
std::set<std::pair<int, int>> recordedJobs();

// After the printers are loaded, before the server runs: each printer's
// next job number above every recorded job's.
void reserveRecordedJobNumbers(pappl_system_t* system);

// Once the server runs: each recorded job made again under its own number,
// in number order per printer, to print once.
void resumeRecordedJobs(pappl_system_t* system);

// Whether a job of the printer accepted before the start has yet to be made
// again or to end: a job accepted since waits for those.
bool recordedJobGoesFirst(int printerId, int jobId);
