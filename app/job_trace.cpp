/*
 * Binds one job's log to a callback that keeps the bare job pointer, so the sink must not outlive
 * the job.
 */
#include "app/job_trace.h"

TraceSink jobTrace(pappl_job_t* job) {
  pappl_system_t* system = papplPrinterGetSystem(papplJobGetPrinter(job));
  if (papplSystemGetLogLevel(system) > PAPPL_LOGLEVEL_DEBUG) return {};
  return [job](const char* line) { papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "%s", line); };
}
