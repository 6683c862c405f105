#include "driver/trace.h"

#include <cstdio>

namespace {

// Tells the engine's trace from the filter's own DEBUG messages in the log.
constexpr const char* kTracePrefix = "DEBUG: Trace: ";

}  // namespace

void filterTrace(const char* line) {
  // Every line of a trace carries the prefix: the spooler reads stderr line by
  // line, and a bare line after a newline has no level of its own.
  const char* start = line;
  for (const char* p = line;; ++p) {
    if (*p != '\n' && *p != '\0') continue;
    std::fprintf(stderr, "%s%.*s\n", kTracePrefix, static_cast<int>(p - start), start);
    if (*p == '\0') break;
    start = p + 1;
  }
}
