// The filter's sink for trace lines, handed to the engine with the job. This
// build discards them, so no trace reaches the printer or the spooler.
#pragma once

#include "settings/trace.h"

void filterTrace(const char* line);
