// The printer's connection, one user at a time, none kept after its job.
// PAPPL 1.3.1 keeps a printer's connection open after a job while another
// job is active, even when that one does not print next; a receipt printer
// serves one connection, so other hosts and status looks waited on it for
// good. papplDeviceOpen/Close here note the job's connection to close it.
#pragma once

#include <pappl/pappl.h>

#include <mutex>

// Taken by a job's run (waiting for it) from before PAPPL opens the
// printer's device until after it has closed or kept it, and by a status
// look (only when free): while it is held, no job picks up a kept
// connection and none is opened over it. Empty when not taken.
std::unique_lock<std::mutex> takeDeviceTurn(pappl_printer_t* printer, bool wait);

// While it lives, a connection PAPPL opens in the calling thread (a job's
// run) is the printer's job connection.
class JobConnectionScope {
 public:
  explicit JobConnectionScope(pappl_printer_t* printer);
  ~JobConnectionScope();
  JobConnectionScope(const JobConnectionScope&) = delete;
  JobConnectionScope& operator=(const JobConnectionScope&) = delete;
};

// With the turn held, before papplPrinterOpenDevice (which replaces PAPPL's
// record of the printer's connection with a new one, or none): closes the
// connection a job left open, then no job's.
void closeKeptDevice(pappl_printer_t* printer);

// With the turn held, after a job's run: the connection PAPPL kept is
// closed unless a job is pending to print on it. By number: PAPPL deletes
// a printer whose deletion waited for the job at the job's end.
void releaseKeptDevice(pappl_system_t* system, int printerId);

// A new connection to the calling job thread's printer, for a job that
// prints again after its printer went away: not the printer's job
// connection, closed by the caller with papplDeviceClose. Null when the
// printer cannot be reached. The URI is the one the printer's last job
// connection was opened with (perhaps by an earlier job's thread), not asked
// of PAPPL, which would take the printer's lock.
pappl_device_t* openJobDeviceAgain();

extern "C" {
pappl_device_t* papplDeviceOpen(const char* uri, const char* name, pappl_deverror_cb_t errorCallback, void* errorData);
void papplDeviceClose(pappl_device_t* device);
}
