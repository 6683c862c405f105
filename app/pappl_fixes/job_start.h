// A job's start: once, and in order with a cancel that comes as it starts.
#pragma once

#include <pappl/pappl.h>

// PAPPL 1.3.1 picks a pending job and starts a thread for it; the thread
// marks the job processing some milliseconds later. Two faults lived in
// that gap:
// - A second "check for new jobs" (a document arriving, a job released)
//   started the same job again: two runs on one device, and each, at its
//   end, put the job in the printer's list of ended jobs.
// - A Cancel-Job moved the job to the ended ones as "canceled" and removed
//   its file, and the thread then marked it processing again: it ended
//   "aborted" with "Unable to open the document", listed twice.
// PAPPL frees a job once when it cleans the history, so a job listed twice
// left an entry pointing at freed memory. The program's _papplJobProcess
// and papplJobCancel (which PAPPL calls through its symbol table) take
// PAPPL's place: a second start of a job whose first is under way returns
// at once, a job cancelled before its thread runs is not started, and a
// cancel that comes while the thread is on its way waits until PAPPL has
// marked the job processing, when PAPPL ends it as cancelled at its next
// look. A job's run first waits for the printer's connection
// (device_turn.h); a job cancelled meanwhile is not started, and after the
// run a connection PAPPL kept for no job is closed.
//
// PAPPL 1.3.1's papplPrinterCancelAllJobs (Cancel-Jobs, Cancel-My-Jobs,
// `cancel -a`, the web interface's "Cancel All Jobs") ends the jobs itself
// rather than through papplJobCancel, with the same gap. The program's own
// cancels each job through papplJobCancel, the newest first, so that the job
// in hand, cancelled last, passes the printer to none of them.
extern "C" {
void* _papplJobProcess(pappl_job_t* job);
void papplJobCancel(pappl_job_t* job);
void papplPrinterCancelAllJobs(pappl_printer_t* printer);
}
