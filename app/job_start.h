// A job cancelled just as PAPPL starts it: the two meet in order.
#pragma once

#include <pappl/pappl.h>

// PAPPL 1.3.1 picks a pending job and starts a thread for it; the thread
// marks the job processing some milliseconds later. A Cancel-Job in that gap
// moved the job to the ended ones as "canceled" and removed its file, and
// the thread then marked it processing again: it ended "aborted" with "Unable
// to open the document", and sat twice in the printer's list of ended jobs,
// which PAPPL frees once when it cleans the history (the second entry then
// points at freed memory). The program's _papplJobProcess and papplJobCancel
// (which PAPPL calls through its symbol table) take PAPPL's place: a job
// cancelled before its thread runs is not started, and a cancel that comes
// while the thread is on its way waits until PAPPL has marked the job
// processing, when PAPPL ends it as cancelled at its next look.
extern "C" {
void* _papplJobProcess(pappl_job_t* job);
void papplJobCancel(pappl_job_t* job);
}
