/*
 * Runs a job's print function and, for as long as the connection is reported lost, waits for the
 * printer and runs it again from the start on a new device. Each run sits between
 * startJobConnection and endJobConnection, and connectionLost is asked only after that pair. While
 * the job waits, printer and job carry the offline and stopped reasons, which are withdrawn on
 * every way out of the wait.
 */
#include "app/job_retry.h"

#include <unistd.h>

#include <cstring>

#include "app/pappl_fixes/device_turn.h"
#include "app/pappl_fixes/server_stop.h"
#include "app/printer_note.h"
#include "app/printer_write.h"

namespace {

// Between tries of the printer's connection; each failed try costs the
// connect's own wait besides.
constexpr int kTryAgainTenths = 20;

// The reason calls take what to add, then what to remove, so the second branch undoes exactly what
// the first set.
void showGone(pappl_job_t* job, bool gone) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  if (gone) {
    notePrinter(printer, PrinterNote::WentAway, true);
    papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
    papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
  } else {
    notePrinter(printer, PrinterNote::WentAway, false);
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
  }
}

// False when the job was cancelled or the server stops.
bool waitBeforeTrying(pappl_job_t* job) {
  pappl_system_t* system = papplPrinterGetSystem(papplJobGetPrinter(job));
  // 20 steps of 100000 microseconds make 2 seconds, cut up so that a cancel or server stop is
  // noticed within about a tenth of a second.
  for (int tenth = 0; tenth < kTryAgainTenths; ++tenth) {
    if (papplJobIsCanceled(job) || serverStopping(system)) return false;
    usleep(100000);
  }
  return true;
}

}  // namespace

bool printKeepingJob(pappl_job_t* job, pappl_device_t* device, const std::function<bool(pappl_device_t*)>& print) {
  startJobConnection();
  bool printed = print(device);
  endJobConnection(job);
  std::size_t taken = 0;
  while (connectionLost(&taken)) {
    papplJobSetMessage(job, "The printer went away after %lu bytes - the job prints again from its start when it is back.",
                       static_cast<unsigned long>(taken));
    showGone(job, true);
    pappl_device_t* again = nullptr;
    while (!again) {
      if (!waitBeforeTrying(job)) {
        showGone(job, false);
        // A cancelled job returns true with its message left alone; only a server stop returns
        // false from here.
        if (papplJobIsCanceled(job)) return true;
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The server stops while the job waits for its printer.");
        papplJobSetMessage(job, "The printer went away after %lu bytes and the server stopped before it was back; the job prints after the restart.",
                           static_cast<unsigned long>(taken));
        return false;
      }
      // Null means the printer could not be opened yet, and the loop waits another round.
      again = openJobDeviceAgain();
    }
    showGone(job, false);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer is back - the job prints again from its start.");
    papplJobSetMessage(job, "Printing");
    startJobConnection();
    printed = print(again);
    endJobConnection(job);
    // Only devices opened here are closed here; the one passed in stays the caller's.
    papplDeviceClose(again);
  }
  // A job that went wrong on its way out never keeps "Printing".
  const char* message = papplJobGetMessage(job);
  // Only the exact text "Printing" is replaced, so a more specific reason set during the run
  // survives.
  if (!printed && !papplJobIsCanceled(job) && message && std::strcmp(message, "Printing") == 0) {
    papplJobSetMessage(job, "The job could not be sent to the printer.");
  }
  return printed;
}
