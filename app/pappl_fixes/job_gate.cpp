#include "app/pappl_fixes/job_gate.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/pappl_fixes/job_journal.h"

namespace {

struct PrinterGate {
  std::set<int> heldHere;  // jobs the gate held to keep PAPPL's start order
  bool busy = false;
  int holder = 0;         // the job whose run holds the printer
  std::set<int> waiting;  // jobs whose run waits for the printer, lowest first
  std::set<int> started;  // jobs a run has entered for, the latest few thousand
};

// Job numbers are remembered this far back: PAPPL starts a job's second run
// within milliseconds of the first, never thousands of jobs later.
constexpr std::size_t kRemembered = 4096;

// Waiting runs look at cancel and shutdown this often.
constexpr std::chrono::milliseconds kLook{100};

// A second run waits this long at most for the first run's end of the job.
constexpr int kEndLooks = 50;

std::mutex g_lock;
std::condition_variable g_turn;
// By printer number: a deleted printer's address may come back for a new one.
std::map<int, PrinterGate> g_gates;

bool ended(ipp_jstate_t state) { return state >= IPP_JSTATE_CANCELED; }

// A run that holds the printer for a job that ended a while ago was left by
// PAPPL without its last callback (a stream cut short); its thread gives the
// printer back when it ends, but the next job need not wait for that.
bool holderLeft(pappl_printer_t* printer, int holder) {
  pappl_job_t* held = papplPrinterFindJob(printer, holder);
  return !held || ended(papplJobGetState(held));
}

// Looks a run waits before it takes the printer from a holder whose job ended.
constexpr int kLeftLooks = 20;

// A lower-numbered job PAPPL has started but whose run has not reached the
// gate yet goes first, so the printer prints jobs in the order they came;
// a run waits for such a job this many looks at most.
constexpr int kOrderLooks = 0;

struct LowerStarted {
  int id;
  std::vector<int> ids;
};

void noteLowerStarted(pappl_job_t* job, void* data) {
  auto* lower = static_cast<LowerStarted*>(data);
  int id = papplJobGetID(job);
  if (id < lower->id && papplJobGetState(job) == IPP_JSTATE_PROCESSING) lower->ids.push_back(id);
}

// Set while this thread's run holds a printer, so that a document callback
// and the raster callbacks it calls pass the gate once.
thread_local int t_heldPrinter = 0;
thread_local int t_heldJob = 0;
thread_local int t_depth = 0;

struct Waiting {
  std::vector<int> pending;  // jobs PAPPL may start next
  bool printing = false;     // a job is being printed
};

void noteWaiting(pappl_job_t* job, void* data) {
  auto* waiting = static_cast<Waiting*>(data);
  ipp_jstate_t state = papplJobGetState(job);
  if (state == IPP_JSTATE_PENDING) waiting->pending.push_back(papplJobGetID(job));
  if (state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) waiting->printing = true;
}

Waiting waitingJobs(pappl_printer_t* printer) {
  Waiting waiting;
  papplPrinterIterateActiveJobs(printer, noteWaiting, &waiting, 1, 0);
  return waiting;
}

// No run holds the printer and no job is printing or about to start: no job
// end is coming to pass the printer on.
bool nothingInHand(const PrinterGate& gate, const Waiting& waiting) {
  return !gate.busy && !waiting.printing && waiting.pending.empty();
}

// PAPPL 1.3.1 starts the newest pending job first, so a queue printed
// backwards; the gate keeps one job pending at a time, the oldest, and holds
// the rest. After a job, and whenever the printer has nothing in hand, the
// oldest waiting job (pending, or held here) is the one left pending. Called
// with g_lock held: the gate's lock is taken before a printer's, never after.
void keepOldestPending(pappl_printer_t* printer, PrinterGate& gate, const Waiting& waiting) {
  std::set<int> pending(waiting.pending.begin(), waiting.pending.end());
  // Jobs held here that were cancelled or released by a user meanwhile.
  for (auto id = gate.heldHere.begin(); id != gate.heldHere.end();) {
    pappl_job_t* held = papplPrinterFindJob(printer, *id);
    id = held && papplJobGetState(held) == IPP_JSTATE_HELD ? std::next(id) : gate.heldHere.erase(id);
  }
  const bool oldestHeld = !gate.heldHere.empty() && (pending.empty() || *gate.heldHere.begin() < *pending.begin());
  for (int id : pending) {
    if (!oldestHeld && id == *pending.begin()) continue;
    pappl_job_t* later = papplPrinterFindJob(printer, id);
    if (later && papplJobGetState(later) == IPP_JSTATE_PENDING && papplJobHold(later, nullptr, "indefinite", 0)) {
      gate.heldHere.insert(id);
      papplJobSetMessage(later, "Waiting for the jobs before it.");
    }
  }
  if (oldestHeld) {
    // A job held as its document came has its file a moment later; released
    // before that, PAPPL would start it with none. The upkeep comes back.
    pappl_job_t* job = papplPrinterFindJob(printer, *gate.heldHere.begin());
    const char* file = job ? papplJobGetFilename(job) : nullptr;
    if (file && *file) {
      gate.heldHere.erase(gate.heldHere.begin());
      papplJobRelease(job, nullptr);
    }
  }
}

bool mustStop(pappl_job_t* job) {
  return papplJobIsCanceled(job) || papplSystemIsShutdown(papplPrinterGetSystem(papplJobGetPrinter(job)));
}

}  // namespace

JobTurn enterJobGate(pappl_job_t* job) {
  const int id = papplJobGetID(job);
  const int printerId = papplPrinterGetID(papplJobGetPrinter(job));
  if (t_depth > 0 && t_heldPrinter == printerId && t_heldJob == id) {
    ++t_depth;
    return JobTurn::Print;
  }
  std::unique_lock<std::mutex> lock(g_lock);
  PrinterGate& gate = g_gates[printerId];
  if (!gate.started.insert(id).second) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "A second run of the job - it waits for the first and prints nothing.");
    g_turn.wait(lock, [&] { return !(gate.busy && gate.holder == id) && gate.waiting.count(id) == 0; });
    lock.unlock();
    // PAPPL ends the job after the first run's last callback; this run's end
    // must come after that one.
    for (int look = 0; look < kEndLooks && !ended(papplJobGetState(job)); ++look) {
      std::this_thread::sleep_for(kLook);
    }
    return JobTurn::Duplicate;
  }
  if (gate.started.size() > kRemembered) gate.started.erase(gate.started.begin());
  lock.unlock();
  for (bool told = false; recordedJobGoesFirst(printerId, id); told = true) {
    if (!told) papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Waiting for the jobs accepted before the restart.");
    if (mustStop(job)) return JobTurn::Ended;
    std::this_thread::sleep_for(kLook);
  }
  lock.lock();
  bool logged = false;
  int heldLooks = 0;
  int lastHolder = 0;
  for (int orderLooks = 0;; ++orderLooks) {
    gate.waiting.insert(id);
    while (gate.busy || *gate.waiting.begin() != id) {
      if (!logged) {
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Waiting for job %d to leave the printer.",
                    gate.busy ? gate.holder : *gate.waiting.begin());
        logged = true;
      }
      int holder = gate.busy ? gate.holder : 0;
      lock.unlock();
      bool stop = mustStop(job);
      bool left = holder && holderLeft(papplJobGetPrinter(job), holder);
      lock.lock();
      if (stop) {
        gate.waiting.erase(id);
        g_turn.notify_all();
        return JobTurn::Ended;
      }
      if (left && gate.busy && holder == gate.holder) {
        heldLooks = holder == lastHolder ? heldLooks + 1 : 1;
        lastHolder = holder;
        if (heldLooks >= kLeftLooks) {
          papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Job %d ended without giving the printer back - taking it.", holder);
          gate.busy = false;
          gate.holder = 0;
          continue;
        }
      }
      g_turn.wait_for(lock, kLook);
    }
    gate.waiting.erase(id);
    gate.busy = true;
    gate.holder = id;
    if (orderLooks >= kOrderLooks) break;
    // A lower-numbered job PAPPL started whose run is on its way goes first.
    LowerStarted lower = {id, {}};
    lock.unlock();
    papplPrinterIterateActiveJobs(papplJobGetPrinter(job), noteLowerStarted, &lower, 1, 0);
    lock.lock();
    bool onItsWay = false;
    for (int lowerId : lower.ids) onItsWay = onItsWay || gate.started.count(lowerId) == 0;
    if (!onItsWay) break;
    gate.busy = false;
    gate.holder = 0;
    g_turn.notify_all();
    g_turn.wait_for(lock, kLook);
  }
  lock.unlock();
  t_heldPrinter = printerId;
  t_heldJob = id;
  t_depth = 1;
  return JobTurn::Print;
}

void leaveJobGate(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  if (t_depth == 1 && t_heldPrinter == papplPrinterGetID(printer) && t_heldJob == papplJobGetID(job)) {
    std::lock_guard<std::mutex> lock(g_lock);
    keepOldestPending(printer, g_gates[papplPrinterGetID(printer)], waitingJobs(printer));
  }
  leaveJobGate(papplPrinterGetID(printer), papplJobGetID(job));
}

void releaseStrandedJobs(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_lock);
  PrinterGate& gate = g_gates[papplPrinterGetID(printer)];
  if (gate.busy || gate.heldHere.empty()) return;
  Waiting waiting = waitingJobs(printer);
  if (nothingInHand(gate, waiting)) keepOldestPending(printer, gate, waiting);
}

void queueArrivingJob(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  std::lock_guard<std::mutex> lock(g_lock);
  PrinterGate& gate = g_gates[papplPrinterGetID(printer)];
  Waiting waiting = waitingJobs(printer);
  if (nothingInHand(gate, waiting) && gate.heldHere.empty()) return;
  if (papplJobHold(job, nullptr, "indefinite", 0)) {
    gate.heldHere.insert(papplJobGetID(job));
    papplJobSetMessage(job, "Waiting for the jobs before it.");
  }
  // Nothing in hand: the oldest goes.
  if (nothingInHand(gate, waiting)) keepOldestPending(printer, gate, waiting);
}

void leaveJobGate(int printerId, int jobId) {
  if (t_depth > 0 && t_heldPrinter == printerId && t_heldJob == jobId && --t_depth > 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  PrinterGate& gate = g_gates[printerId];
  if (gate.busy && gate.holder == jobId) {
    gate.busy = false;
    gate.holder = 0;
  }
  g_turn.notify_all();
}
