#include "app/job_system.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <vector>
#include <cstring>
#include <string>

#include "app/driver_table.h"
#include "app/job_gate.h"
#include "app/picture_document.h"
#include "app/state_file.h"

namespace {

// Seconds between looks at each printer's job history.
constexpr int kHistoryInterval = 2;

// A job still without a document this long after it was created is taken
// for one whose client gave up: an empty last Send-Document or a client that
// hung up leaves PAPPL 1.3.1 holding such a job as pending for ever, with the
// printer's device kept open for it, so that no later job's bytes were ever
// finished at the printer.
constexpr time_t kDoclessSeconds = 10;

void noteDocless(pappl_job_t* job, void* ids) {
  const char* file = papplJobGetFilename(job);
  if (papplJobGetState(job) == IPP_JSTATE_PENDING && (!file || !*file) &&
      time(nullptr) - papplJobGetTimeCreated(job) >= kDoclessSeconds) {
    static_cast<std::vector<int>*>(ids)->push_back(papplJobGetID(job));
  }
}

void endDoclessJobs(pappl_printer_t* printer) {
  std::vector<int> ids;
  papplPrinterIterateActiveJobs(printer, noteDocless, &ids, 1, 0);
  for (int id : ids) {
    if (pappl_job_t* job = papplPrinterFindJob(printer, id)) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "No document came for the job in %d s - it is cancelled.",
                  static_cast<int>(kDoclessSeconds));
      papplJobSetMessage(job, "No document came for this job.");
      papplJobCancel(job);
    }
  }
}

void trimHistory(pappl_printer_t* printer, void* over) {
  endDoclessJobs(printer);
  releaseStrandedJobs(printer);
  if (papplPrinterGetNumberOfCompletedJobs(printer) > papplPrinterGetMaxCompletedJobs(printer)) {
    *static_cast<bool*>(over) = true;
  }
}

// PAPPL 1.3.1 trims a printer's completed jobs to its MaxCompletedJobs only
// once a job ended a minute ago or more: a shop printing a job a second kept
// every job listed (and in the state file), each costing every later save
// and listing. Cleaning whenever a printer is past its limit keeps both flat.
std::atomic<bool> g_upkeepRuns{false};

bool keepHistoryBounded(pappl_system_t* system, void* /*data*/) {
  g_upkeepRuns = true;
  bool over = false;
  papplSystemIteratePrinters(system, trimHistory, &over);
  if (over) papplSystemCleanJobs(system);
  return true;
}

}  // namespace

void prepareJobHandling(pappl_system_t* system, const char* stateFile) {
  registerPictureDocuments(system);
  papplSystemSetSaveCallback(system, saveStateAtomically, const_cast<char*>(stateFile));
  papplSystemAddTimerCallback(system, time(nullptr), kHistoryInterval, keepHistoryBounded, nullptr);
}

void startJobUpkeep(pappl_system_t* system) {
  // A timer added before the server runs did not run under PAPPL 1.3.1 in
  // every start; one added from a driver set up later does.
  if (!g_upkeepRuns) papplSystemAddTimerCallback(system, time(nullptr), kHistoryInterval, keepHistoryBounded, nullptr);
}
