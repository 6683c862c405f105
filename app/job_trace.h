// The app's sink for the engine's trace lines: the job's own log at debug
// level, which a shop turns on with the log level. Below that level the sink
// is empty, so the engine formats no line nobody keeps.
#pragma once

#include <pappl/pappl.h>

#include "settings/trace.h"

TraceSink jobTrace(pappl_job_t* job);
