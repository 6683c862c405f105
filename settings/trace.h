// Where the engine's trace lines go: each front end hands a sink in with the
// job, and a job without one drops them, so no trace reaches the printer.
#pragma once

#include <functional>

// Takes one trace line; an empty sink stands for none.
using TraceSink = std::function<void(const char* line)>;

void Dbg_WriteStr(const TraceSink& trace, const char* line);
