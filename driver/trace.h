// The filter's sink for trace lines, handed to the engine with the job: each
// goes to standard error as a DEBUG2: line, which the spooler keeps in its
// log when a shop sets LogLevel debug2, and never reaches the printer.
#pragma once

#include "settings/trace.h"

void filterTrace(const char* line);
