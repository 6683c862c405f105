// The filter's sink for trace lines, handed to the engine with the job: each
// goes to stderr as a "DEBUG: Trace: " line, which the spooler logs only at
// LogLevel debug, so a shop can turn tracing on without rebuilding the filter.
#pragma once

#include "settings/trace.h"

void filterTrace(const char* line);
