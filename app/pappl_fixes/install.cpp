#include "app/pappl_fixes/install.h"

#include "app/pappl_fixes/connection_limits.h"
#include "app/pappl_fixes/default_guard.h"
#include "app/pappl_fixes/job_journal.h"
#include "app/pappl_fixes/job_upkeep.h"
#include "app/pappl_fixes/request_checks.h"
#include "app/pappl_fixes/server_stop.h"

void installPapplFixes(pappl_system_t* system, const char* stateFile) {
  openJobJournal(system, stateFile);
  reserveRecordedJobNumbers(system);
  addRequestChecks(system);
  setConnectionLimits(system);
  // The save callback only now: loading the state must not save it half read.
  installJobUpkeep(system, stateFile);
  startDefaultGuard(system);
  startStopWatch(system);
}
