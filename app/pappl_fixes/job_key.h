// A job's key across the server's printers (PAPPL numbers jobs per printer),
// for the fixes' state that must outlive PAPPL's job object.
#pragma once

#include <pappl/pappl.h>

#include <utility>

// The printer's number and the job's.
inline std::pair<int, int> jobKey(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}
