#include "app/pappl_fixes/job_upkeep.h"

#include <atomic>
#include <iterator>
#include <map>
#include <utility>
#include <mutex>
#include <system_error>
#include <thread>
#include <ctime>
#include <vector>

#include "app/pappl_fixes/document_receive.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/pappl_fixes/job_journal.h"
#include "app/state_file.h"

namespace {

// Seconds between looks at each printer's job history.
constexpr int kHistoryInterval = 2;

// Jobs a printer holds at most, printing, waiting or still coming; past it
// PAPPL answers a new job server-error-busy, which clients retry. Every
// document is spooled, so this bounds the spool folder; a shop's queue
// never comes near it. A printer's MaxActiveJobs in the state file (PAPPL
// 1.3.1's own setting, 0 for no limit) is kept when it has one.
constexpr int kMaxWaitingJobs = 1000;

// A job still without a document this long after it was created is taken
// for one whose client gave up: an empty last Send-Document or a client that
// hung up leaves PAPPL 1.3.1 holding such a job as pending for ever, with the
// printer's device kept open for it, so that no later job's bytes were ever
// finished at the printer.
constexpr time_t kDoclessSeconds = 10;

void noteDocless(pappl_job_t* job, void* ids) {
  const char* file = papplJobGetFilename(job);
  ipp_jstate_t state = papplJobGetState(job);
  if ((state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD) && (!file || !*file) && !documentArriving(job) &&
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

// PAPPL 1.3.1 leaves a job it aborted for an empty last Send-Document among
// the printer's active jobs, which keeps the printer's device open after
// every later job; papplJobCancel moves it to the completed ones. A job seen
// ended among the active ones twice, this far apart, is taken for one (PAPPL
// gives such a job no completion time).
constexpr time_t kStrandedSeconds = 2;

struct EndedJobs {
  std::vector<int> ids;
  bool printing = false;
};

void noteEnded(pappl_job_t* job, void* data) {
  auto* ended = static_cast<EndedJobs*>(data);
  ipp_jstate_t state = papplJobGetState(job);
  if (state >= IPP_JSTATE_CANCELED) ended->ids.push_back(papplJobGetID(job));
  if (state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) ended->printing = true;
}

// By printer and job number, when the job was first seen ended but active;
// only the upkeep pass (one at a time) uses it.
std::map<std::pair<int, int>, time_t> g_seenEnded;

void dropEndedActiveJobs(pappl_printer_t* printer) {
  EndedJobs ended;
  papplPrinterIterateActiveJobs(printer, noteEnded, &ended, 1, 0);
  // While a job prints, one that just ended may not have left the list yet.
  if (ended.printing || papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING) ended.ids.clear();
  const std::vector<int>& ids = ended.ids;
  const int printerId = papplPrinterGetID(printer);
  const time_t now = time(nullptr);
  for (auto seen = g_seenEnded.begin(); seen != g_seenEnded.end();) {
    bool still = seen->first.first != printerId;
    for (int id : ids) still = still || seen->first.second == id;
    seen = still ? std::next(seen) : g_seenEnded.erase(seen);
  }
  for (int id : ids) {
    auto seen = g_seenEnded.emplace(std::make_pair(printerId, id), now).first;
    if (now - seen->second < kStrandedSeconds) continue;
    if (pappl_job_t* job = papplPrinterFindJob(printer, id)) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job ended but was still counted as active - removed.");
      papplJobCancel(job);
    }
    g_seenEnded.erase(seen);
  }
}

// Nothing here touches a printer while the system's lock is held (the
// printers are listed first), and the state is saved and the history cleaned
// only while no printer has a job in hand: PAPPL's save and history cleaning
// take the system's lock and then a printer's, the reverse of a job's end. A
// save asked for meanwhile is done by the timer once the printers are idle.
std::vector<pappl_printer_t*> listPrinters(pappl_system_t* system) {
  std::vector<pappl_printer_t*> printers;
  papplSystemIteratePrinters(
      system, [](pappl_printer_t* printer, void* list) { static_cast<std::vector<pappl_printer_t*>*>(list)->push_back(printer); },
      &printers);
  return printers;
}

bool printersIdle(const std::vector<pappl_printer_t*>& printers) {
  for (pappl_printer_t* printer : printers) {
    if (papplPrinterGetNumberOfActiveJobs(printer) > 0) return false;
  }
  return true;
}

std::atomic<bool> g_saveOwed{false};
const char* g_stateFile = nullptr;
// One save at a time: the upkeep thread and PAPPL's loop both save.
std::mutex g_saveLock;

bool saveWhenIdle(pappl_system_t* system, void* path) {
  if (!printersIdle(listPrinters(system))) {
    g_saveOwed = true;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_saveLock);
  g_saveOwed = false;
  return saveStateAtomically(system, path, recordedJobs());
}

// PAPPL 1.3.1 removes a completed job past a printer's MaxCompletedJobs only
// once it ended a minute ago, and looks only a minute after a job ended: a
// shop printing a job a second kept every job listed and saved. Cleaning
// every few seconds keeps the history to the limit and the last minute's jobs.
void upkeepPass(pappl_system_t* system) {
  if (papplSystemIsShutdown(system)) return;
  static bool resumed = false;
  if (!resumed) {
    resumed = true;
    resumeRecordedJobs(system);
  }
  forgetEndedJobs(system);
  std::vector<pappl_printer_t*> printers = listPrinters(system);
  bool over = false;
  for (pappl_printer_t* printer : printers) {
    if (papplPrinterGetMaxActiveJobs(printer) == 0) papplPrinterSetMaxActiveJobs(printer, kMaxWaitingJobs);
    dropEndedActiveJobs(printer);
    endDoclessJobs(printer);
    releaseStrandedJobs(printer);
    over = over || papplPrinterGetNumberOfCompletedJobs(printer) > papplPrinterGetMaxCompletedJobs(printer);
  }
  if (!printersIdle(printers) || papplSystemIsShutdown(system)) return;
  if (over) papplSystemCleanJobs(system);
  if ((over || g_saveOwed) && g_stateFile) saveWhenIdle(system, const_cast<char*>(g_stateFile));
}

std::atomic<bool> g_upkeepRuns{false};
std::atomic<bool> g_passRuns{false};

// PAPPL 1.3.1 calls timers with the system's lock held, so the pass, which
// looks at printers, runs on a thread of its own.
bool keepHistoryBounded(pappl_system_t* system, void* /*data*/) {
  if (!g_upkeepRuns.exchange(true)) papplLog(system, PAPPL_LOGLEVEL_DEBUG, "Job upkeep runs every %d s.", kHistoryInterval);
  if (g_passRuns.exchange(true)) return true;
  try {
    std::thread([system] {
      upkeepPass(system);
      g_passRuns = false;
    }).detach();
  } catch (const std::system_error&) {
    g_passRuns = false;
  }
  return true;
}

}  // namespace

void installJobUpkeep(pappl_system_t* system, const char* stateFile) {
  g_stateFile = stateFile;
  papplSystemSetSaveCallback(system, saveWhenIdle, const_cast<char*>(stateFile));
  papplSystemAddTimerCallback(system, time(nullptr), kHistoryInterval, keepHistoryBounded, nullptr);
}

void startJobUpkeep(pappl_system_t* system) {
  // A timer added before the server runs did not run under PAPPL 1.3.1 in
  // every start; one added from a driver set up later does.
  if (!g_upkeepRuns) papplSystemAddTimerCallback(system, time(nullptr), kHistoryInterval, keepHistoryBounded, nullptr);
}

StateSave saveStateNow(pappl_system_t* system, std::string* why) {
  if (!g_stateFile) return StateSave::kSaved;
  if (!printersIdle(listPrinters(system))) {
    g_saveOwed = true;
    return StateSave::kOwed;
  }
  if (saveWhenIdle(system, const_cast<char*>(g_stateFile))) return StateSave::kSaved;
  if (why) *why = stateSaveError();
  return StateSave::kFailed;
}
