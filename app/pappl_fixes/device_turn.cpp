#include "app/pappl_fixes/device_turn.h"

#include <iterator>
#include <map>
#include <string>

#include "app/pappl_fixes/next_definition.h"

namespace {

// Both by printer number: a deleted printer's address may come back for a
// new one. g_lock guards both maps, never held while a turn is waited for.
std::mutex g_lock;
std::map<int, std::mutex> g_turns;
// The connection each printer's last job printed on, while it is open.
std::map<int, pappl_device_t*> g_jobDevices;

std::mutex& turnOf(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_turns[papplPrinterGetID(printer)];
}

void notePending(pappl_job_t* job, void* found) {
  if (papplJobGetState(job) == IPP_JSTATE_PENDING) *static_cast<bool*>(found) = true;
}

// A pending job on a printer that is not paused is the next to print.
bool jobPrintsNext(pappl_printer_t* printer) {
  if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED) return false;
  bool pending = false;
  papplPrinterIterateActiveJobs(printer, notePending, &pending, 1, 0);
  return pending;
}

// The number of the printer whose job the calling thread runs, or 0.
thread_local int t_jobPrinter = 0;
// Where each printer's job connection was last opened to, by printer
// number: a job may print on a connection an earlier job's thread opened.
std::map<int, std::string> g_jobUris;

// The job that asks again says itself that the printer is not back.
void ignoreOpenError(const char* /*message*/, void* /*data*/) {}

pappl_device_t* jobDevice(int printerId) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto found = g_jobDevices.find(printerId);
  return found == g_jobDevices.end() ? nullptr : found->second;
}

}  // namespace

std::unique_lock<std::mutex> takeDeviceTurn(pappl_printer_t* printer, bool wait) {
  std::mutex& turn = turnOf(printer);
  if (wait) return std::unique_lock<std::mutex>(turn);
  return std::unique_lock<std::mutex>(turn, std::try_to_lock);
}

JobConnectionScope::JobConnectionScope(pappl_printer_t* printer) { t_jobPrinter = papplPrinterGetID(printer); }

JobConnectionScope::~JobConnectionScope() { t_jobPrinter = 0; }

void closeKeptDevice(pappl_printer_t* printer) {
  pappl_device_t* kept = jobDevice(papplPrinterGetID(printer));
  if (!kept) return;
  papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Closing the connection the last job left open.");
  papplDeviceClose(kept);
}

void releaseKeptDevice(pappl_system_t* system, int printerId) {
  pappl_device_t* kept = jobDevice(printerId);
  if (!kept) return;
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
  if (!printer) {
    // Deleted at its job's end: PAPPL left the connection to no one.
    papplDeviceClose(kept);
    return;
  }
  if (jobPrintsNext(printer)) return;
  closeKeptDevice(printer);
  // PAPPL's record of the printer's connection still names the closed one;
  // opening replaces it (with none when the printer cannot be reached).
  if (papplPrinterOpenDevice(printer)) papplPrinterCloseDevice(printer);
}

pappl_device_t* openJobDeviceAgain() {
  std::string uri;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto found = g_jobUris.find(t_jobPrinter);
    if (found != g_jobUris.end()) uri = found->second;
  }
  if (uri.empty()) return nullptr;
  using Function = decltype(&papplDeviceOpen);
  static const Function next = nextDefinition<Function>("papplDeviceOpen");
  return next ? next(uri.c_str(), "job", ignoreOpenError, nullptr) : nullptr;
}

extern "C" pappl_device_t* papplDeviceOpen(const char* uri, const char* name, pappl_deverror_cb_t errorCallback,
                                           void* errorData) {
  using Function = decltype(&papplDeviceOpen);
  static const Function next = nextDefinition<Function>("papplDeviceOpen");
  pappl_device_t* device = next ? next(uri, name, errorCallback, errorData) : nullptr;
  if (device && t_jobPrinter) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_jobUris[t_jobPrinter] = uri ? uri : "";
    g_jobDevices[t_jobPrinter] = device;
  }
  return device;
}

extern "C" void papplDeviceClose(pappl_device_t* device) {
  using Function = decltype(&papplDeviceClose);
  static const Function next = nextDefinition<Function>("papplDeviceClose");
  {
    // Forgotten before it is freed: a later connection may get its address.
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto it = g_jobDevices.begin(); it != g_jobDevices.end();) {
      it = it->second == device ? g_jobDevices.erase(it) : std::next(it);
    }
  }
  if (next) next(device);
}
