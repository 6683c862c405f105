// A job whose printer went away in the middle keeps its receipt: as CUPS's
// network backend tries the printer again, the job waits for the printer,
// shown offline, and prints again from its start once it is back.
#pragma once

#include <pappl/pappl.h>

#include <functional>

// Runs `print` on the job's connection; each time the printer goes away
// during it (printer_write.h), waits for the printer to take a connection
// again and runs `print` anew on that one. The next connection's stream
// first finishes the command the printer was left inside (device_stream.h).
// Returns what the last run returned; false when the job was cancelled or
// the server stopped while it waited, the job's message saying so.
bool printKeepingJob(pappl_job_t* job, pappl_device_t* device, const std::function<bool(pappl_device_t*)>& print);
