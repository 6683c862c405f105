#include "driver/trace.h"

#include <cstdio>
#include <cstring>

void filterTrace(const char* line) {
  // The spooler reads a message a line at a time: each line of a trace gets its prefix.
  for (const char* start = line;;) {
    const char* end = std::strchr(start, '\n');
    int length = static_cast<int>(end ? end - start : std::strlen(start));
    std::fprintf(stderr, "DEBUG2: %.*s\n", length, start);
    if (!end) return;
    start = end + 1;
  }
}
