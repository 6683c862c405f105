#include "app/pappl_fixes/job_start.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/pappl_fixes/device_turn.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/pappl_fixes/job_journal.h"
#include "app/pappl_fixes/job_key.h"
#include "app/pappl_fixes/next_definition.h"

namespace {

using ProcessFunction = void* (*)(pappl_job_t*);
using CancelFunction = void (*)(pappl_job_t*);

// Jobs whose thread has begun and not yet ended, by printer and job number,
// and whether the thread still waits for the printer's connection
// (device_turn.h): such a thread looks at the job's state again once it
// has the connection. The lock is taken before PAPPL's printer and job
// locks, never after.
std::mutex g_startLock;
std::map<std::pair<int, int>, bool> g_running;

// A cancel waits this long at most for a started thread to mark its job.
constexpr std::chrono::milliseconds kMarkWait{2000};
constexpr std::chrono::milliseconds kMarkLook{1};

}  // namespace

void* _papplJobProcess(pappl_job_t* job) {
  static const ProcessFunction process = nextDefinition<ProcessFunction>("_papplJobProcess");
  pappl_printer_t* printer = papplJobGetPrinter(job);
  pappl_system_t* system = papplPrinterGetSystem(printer);
  const std::pair<int, int> key = jobKey(job);
  bool start = false;
  bool second = false;
  {
    std::lock_guard<std::mutex> lock(g_startLock);
    second = g_running.count(key) > 0;
    start = !second && papplJobGetState(job) < IPP_JSTATE_CANCELED;
    if (start) g_running[key] = true;
  }
  if (second) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "A second start of the job - left to the first.");
    return nullptr;
  }
  const bool registered = start;
  // A job to print waits for the printer's connection; one cancelled looks
  // after a kept connection only when no one else has the printer.
  std::unique_lock<std::mutex> turn = takeDeviceTurn(printer, start);
  if (start) {
    std::lock_guard<std::mutex> lock(g_startLock);
    start = papplJobGetState(job) < IPP_JSTATE_CANCELED;
    g_running[key] = false;
  }
  void* result = nullptr;
  if (start) {
    JobConnectionScope connection(printer);
    result = process ? process(job) : nullptr;
    forgetJob(system, key.first, key.second);
  } else {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Cancelled before it started - not started.");
    // The jobs the gate holds behind it go on.
    releaseStrandedJobs(printer);
  }
  // The job and a printer deleted with it may be gone now.
  if (turn.owns_lock()) {
    releaseKeptDevice(system, key.first);
    turn.unlock();
  }
  if (registered) {
    std::lock_guard<std::mutex> lock(g_startLock);
    g_running.erase(key);
  }
  return result;
}

void papplJobCancel(pappl_job_t* job) {
  static const CancelFunction cancel = nextDefinition<CancelFunction>("papplJobCancel");
  if (!job || !cancel) return;
  const std::pair<int, int> key = jobKey(job);
  const auto until = std::chrono::steady_clock::now() + kMarkWait;
  for (;;) {
    std::unique_lock<std::mutex> lock(g_startLock);
    // A pending job whose thread has its connection is about to be marked
    // processing; PAPPL's cancel must come after that, or the thread revives
    // the job.
    auto running = g_running.find(key);
    if (running == g_running.end() || running->second || papplJobGetState(job) != IPP_JSTATE_PENDING ||
        std::chrono::steady_clock::now() >= until) {
      cancel(job);
      lock.unlock();
      forgetJob(papplPrinterGetSystem(papplJobGetPrinter(job)), key.first, key.second);
      return;
    }
    lock.unlock();
    std::this_thread::sleep_for(kMarkLook);
  }
}

void papplPrinterCancelAllJobs(pappl_printer_t* printer) {
  if (!printer) return;
  // PAPPL lists the active jobs newest first.
  std::vector<int> ids;
  papplPrinterIterateActiveJobs(
      printer, [](pappl_job_t* job, void* list) { static_cast<std::vector<int>*>(list)->push_back(papplJobGetID(job)); },
      &ids, 1, 0);
  for (int id : ids) {
    if (pappl_job_t* job = papplPrinterFindJob(printer, id)) papplJobCancel(job);
  }
}
