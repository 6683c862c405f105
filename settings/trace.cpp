/*
 * Passes each trace line straight to the caller's sink.
 */
#include "settings/trace.h"

void Dbg_WriteStr(const TraceSink& trace, const char* line) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (trace) trace(line);
}
