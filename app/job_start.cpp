#include "app/job_start.h"

#include <dlfcn.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/job_gate.h"

namespace {

using ProcessFunction = void* (*)(pappl_job_t*);
using CancelFunction = void (*)(pappl_job_t*);

// PAPPL's own, looked up past the program's.
template <typename Function>
Function papplOwn(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Jobs whose thread has begun and not yet ended, by printer and job number.
// The lock is taken before PAPPL's printer and job locks, never after.
std::mutex g_startLock;
std::set<std::pair<int, int>> g_running;

std::pair<int, int> jobKey(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

// A cancel waits this long at most for a started thread to mark its job.
constexpr std::chrono::milliseconds kMarkWait{2000};
constexpr std::chrono::milliseconds kMarkLook{1};

}  // namespace

void* _papplJobProcess(pappl_job_t* job) {
  static const ProcessFunction process = papplOwn<ProcessFunction>("_papplJobProcess");
  const std::pair<int, int> key = jobKey(job);
  bool start = false;
  bool second = false;
  {
    std::lock_guard<std::mutex> lock(g_startLock);
    second = g_running.count(key) > 0;
    start = !second && papplJobGetState(job) < IPP_JSTATE_CANCELED;
    if (start) g_running.insert(key);
  }
  if (second) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "A second start of the job - left to the first.");
    return nullptr;
  }
  if (!start) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Cancelled before it started - not started.");
    // The jobs the gate holds behind it go on.
    releaseStrandedJobs(papplJobGetPrinter(job));
    return nullptr;
  }
  void* result = process ? process(job) : nullptr;
  std::lock_guard<std::mutex> lock(g_startLock);
  g_running.erase(key);
  return result;
}

void papplJobCancel(pappl_job_t* job) {
  static const CancelFunction cancel = papplOwn<CancelFunction>("papplJobCancel");
  if (!job || !cancel) return;
  const std::pair<int, int> key = jobKey(job);
  const auto until = std::chrono::steady_clock::now() + kMarkWait;
  for (;;) {
    std::unique_lock<std::mutex> lock(g_startLock);
    // A pending job whose thread has begun is about to be marked processing;
    // PAPPL's cancel must come after that, or the thread revives the job.
    if (g_running.count(key) == 0 || papplJobGetState(job) != IPP_JSTATE_PENDING ||
        std::chrono::steady_clock::now() >= until) {
      cancel(job);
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
