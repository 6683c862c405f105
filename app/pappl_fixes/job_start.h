// A job's start, once, and in order with a cancel. PAPPL 1.3.1 starts a job
// in a new thread that marks it processing a few milliseconds later: a second
// "check for new jobs" in that gap started the job again, and a Cancel-Job in
// it was undone (the job ended aborted and listed twice, freed once).
// papplPrinterCancelAllJobs ends jobs without papplJobCancel, with the same gap.
#pragma once

#include <pappl/pappl.h>

// _papplJobProcess returns at once for a job already started or cancelled,
// and takes the printer's device turn first (device_turn.h); papplJobCancel
// waits until a job on its way is marked processing; CancelAll cancels each
// job through papplJobCancel, newest first.
extern "C" {
void* _papplJobProcess(pappl_job_t* job);
void papplJobCancel(pappl_job_t* job);
void papplPrinterCancelAllJobs(pappl_printer_t* printer);
}
