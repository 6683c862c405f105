// One run at a time per printer, one run per job, the oldest job first.
// PAPPL 1.3.1 could start a job in two threads, or two jobs of one printer,
// at once, and starts the newest pending job first. Every run passes the gate
// before its first byte; a job arriving while the printer is busy is held
// until its turn, so PAPPL only ever has the oldest to choose from.
#pragma once

#include <pappl/pappl.h>

enum class JobTurn {
  Print,      // this run prints the job; the printer is its until leaveJobGate
  Duplicate,  // another run printed (or is printing) this job: print nothing
  Ended,      // the job was cancelled or the server shuts down while it waited
};

// Waits until no other run holds the printer and no lower-numbered job of the
// printer waits; a second run of a job already started waits until the first
// has left and the job has ended, and gets Duplicate.
JobTurn enterJobGate(pappl_job_t* job);

// Gives the printer to the next run. Only a run that got Print calls this.
void leaveJobGate(pappl_job_t* job);
// The same by numbers, for a run whose job may be gone.
void leaveJobGate(int printerId, int jobId);

// Called as a job's document has come, before PAPPL is given it: a job that
// comes while the printer has another in hand is held, to be released in
// its turn, so that PAPPL (which starts the newest pending job first) never
// has more than one to choose from.
void queueArrivingJob(pappl_job_t* job);

// Releases the oldest job the gate held when the printer has nothing in hand
// (the job that was to go first was cancelled before it started). From a
// timer.
void releaseStrandedJobs(pappl_printer_t* printer);

// Enters on construction and leaves on destruction when it got the printer.
class JobGateScope {
 public:
  explicit JobGateScope(pappl_job_t* job) : job_(job), turn_(enterJobGate(job)) {}
  ~JobGateScope() {
    if (turn_ == JobTurn::Print) leaveJobGate(job_);
  }
  JobGateScope(const JobGateScope&) = delete;
  JobGateScope& operator=(const JobGateScope&) = delete;
  JobTurn turn() const { return turn_; }

 private:
  pappl_job_t* job_;
  JobTurn turn_;
};
