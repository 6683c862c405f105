#include "app/printer_link.h"

#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "app/device_status_link.h"
#include "app/device_stream.h"
#include "app/pappl_fixes/device_turn.h"
#include "app/paper_supply.h"
#include "app/printer_note.h"
#include "app/pappl_fixes/server_stop.h"
#include "printer/commands.h"
#include "printer/printer_status.h"

namespace {

using Clock = std::chrono::steady_clock;

// The reasons the printer's answers decide; PAPPL and the device keep the others.
constexpr pappl_preason_t kAnsweredReasons =
    PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_LOW | PAPPL_PREASON_COVER_OPEN;

// A printer that did not answer is left alone this long: asking costs the
// device's read wait each time, and such a printer seldom learns to answer.
constexpr std::chrono::seconds kSilentPause{60};

std::mutex g_silentLock;
std::map<const pappl_printer_t*, Clock::time_point> g_silentUntil;

bool recentlySilent(const pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_silentLock);
  auto found = g_silentUntil.find(printer);
  if (found == g_silentUntil.end()) return false;
  if (Clock::now() < found->second) return true;
  g_silentUntil.erase(found);
  return false;
}

void noteSilent(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_silentLock);
    g_silentUntil[printer] = Clock::now() + kSilentPause;
  }
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "No status reply from the printer - not asking again for %d s.",
                  static_cast<int>(kSilentPause.count()));
}

pappl_preason_t reasonsOf(const PrinterState& state) {
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
  if (state.paper == PaperLevel::Out) reasons |= PAPPL_PREASON_MEDIA_EMPTY;
  if (state.paper == PaperLevel::NearEnd) reasons |= PAPPL_PREASON_MEDIA_LOW;
  if (state.coverOpen) reasons |= PAPPL_PREASON_COVER_OPEN;
  return reasons;
}

// Asks over an open device; sets the printer's reasons when it answers.
PrinterState askPrinter(pappl_printer_t* printer, pappl_device_t* device) {
  DeviceStatusLink link(device);
  PrinterState state = queryPrinterState(link);
  if (state.answered) {
    pappl_preason_t reasons = reasonsOf(state);
    papplPrinterSetReasons(printer, reasons, kAnsweredReasons & ~reasons);
    notePrinter(printer, PrinterNote::PaperOut, state.paper == PaperLevel::Out);
    notePrinter(printer, PrinterNote::PaperLow, state.paper == PaperLevel::NearEnd);
    notePrinter(printer, PrinterNote::CoverOpen, state.coverOpen);
    reportPaperSupply(printer, state);
    papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Printer status: offline cause %02X, paper sensor %02X.",
                    state.offlineCause, state.paperSensor);
  } else if (link.silent()) {
    noteSilent(printer);
  }
  return state;
}

// Seconds between looks at the printers for a device PAPPL cannot open.
constexpr int kDeviceWatchInterval = 2;

void noteProcessing(pappl_job_t* job, void* found) {
  if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) *static_cast<bool*>(found) = true;
}

// The printers marked offline here, by number. PAPPL's papplPrinterGetReasons
// asks the printer first when its status is over a second old, and the
// watch runs on the server's main loop: reading the reasons there held up
// every client for as long as a printer took not to answer.
std::mutex g_offlineLock;
std::set<int> g_offline;

// PAPPL keeps a job it cannot open the device for in processing and stops
// the printer while it tries again; a job in processing on a stopped printer
// is that case and nothing else (a pause stops a printer only between jobs).
void markUnreachable(pappl_printer_t* printer, void* /*data*/) {
  bool processing = false;
  if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED) {
    papplPrinterIterateActiveJobs(printer, noteProcessing, &processing, 1, 0);
  }
  const int id = papplPrinterGetID(printer);
  bool offline = false;
  {
    std::lock_guard<std::mutex> lock(g_offlineLock);
    offline = g_offline.count(id) > 0;
    if (processing) {
      g_offline.insert(id);
    } else {
      g_offline.erase(id);
    }
  }
  if (processing != offline) notePrinter(printer, PrinterNote::Unreachable, processing);
  if (processing && !offline) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "The printer cannot be reached - the job waits.");
    papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
  } else if (!processing && offline) {
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  }
}

bool watchDevices(pappl_system_t* system, void* /*data*/) {
  papplSystemIteratePrinters(system, markUnreachable, nullptr);
  return true;
}

const char* blockedMessage(const PrinterState& state) {
  if (state.paper == PaperLevel::Out && state.coverOpen) return "Printer is out of paper and its cover is open";
  if (state.paper == PaperLevel::Out) return kPaperOutAdvice;
  return kCoverOpenAdvice;
}

// The printer's connection for a status look or an identify, opened only
// when no job has the printer: with the turn (pappl_fixes/device_turn.h) and no active
// job, since PAPPL may keep the last job's connection open for one. A job
// that has not printed yet asks the printer itself before it prints.
class IdleDevice {
 public:
  explicit IdleDevice(pappl_printer_t* printer) : printer_(printer), turn_(takeDeviceTurn(printer, false)) {
    if (!turn_.owns_lock() || papplPrinterGetNumberOfActiveJobs(printer) > 0) return;
    closeKeptDevice(printer);
    device_ = papplPrinterOpenDevice(printer);
  }
  ~IdleDevice() {
    if (device_) papplPrinterCloseDevice(printer_);
  }
  IdleDevice(const IdleDevice&) = delete;
  IdleDevice& operator=(const IdleDevice&) = delete;
  // Null when a job has the printer or it cannot be reached.
  pappl_device_t* get() const { return device_; }

 private:
  pappl_printer_t* printer_;
  std::unique_lock<std::mutex> turn_;
  pappl_device_t* device_ = nullptr;
};

}  // namespace

void identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* /*message*/) {
  if (!(actions & PAPPL_IDENTIFY_ACTIONS_SOUND)) return;
  // None while a job has the printer: it is busy then anyway.
  IdleDevice device(printer);
  if (!device.get()) return;
  if (std::FILE* stream = openDeviceStream(device.get())) {
    outputCommand(stream, beeperCommand[1]);
    std::fclose(stream);
  }
}

bool updatePrinterStatus(pappl_printer_t* printer) {
  if (recentlySilent(printer)) return true;
  IdleDevice device(printer);
  if (device.get()) askPrinter(printer, device.get());
  return true;
}

bool waitUntilPrinterReady(pappl_job_t* job, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  pappl_system_t* system = papplPrinterGetSystem(printer);
  // The message says what holds now: it changes as the printer's state does
  // (paper loaded while the cover is still open).
  const char* said = nullptr;
  for (;;) {
    if (recentlySilent(printer)) break;
    PrinterState state = askPrinter(printer, device);
    // A printer without answers prints as it always has.
    if (!printerBlocked(state)) break;
    const char* message = blockedMessage(state);
    if (message != said) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s; the job waits.", message);
      papplJobSetMessage(job, "%s", message);
      if (!said) papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
      said = message;
    }
    for (int tenth = 0; tenth < 10; ++tenth) {
      if (papplJobIsCanceled(job) || serverStopping(system)) {
        papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
        return false;
      }
      usleep(100000);
    }
  }
  if (said) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printer ready; the job prints.");
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
  }
  papplJobSetMessage(job, "Printing");
  return true;
}

void noteJobSent(pappl_job_t* job, bool sent) {
  if (sent) papplJobSetMessage(job, papplJobIsCanceled(job) ? "Canceled" : "Printed");
}

void collectJobReplies(pappl_job_t* job, pappl_device_t* device, std::size_t queries) {
  if (queries == 0 || recentlySilent(papplJobGetPrinter(job))) return;
  DeviceStatusLink link(device);
  link.expectReplies(queries);
  link.dropOwedReplies();
  if (link.silent()) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "The printer did not answer every status query in the job's data.");
  }
}

void startDeviceWatch(pappl_system_t* system) {
  static std::once_flag started;
  std::call_once(started, [system] {
    papplSystemAddTimerCallback(system, 0, kDeviceWatchInterval, watchDevices, nullptr);
  });
}
