/*
 * Parses the job's option string and the queue's PPD defaults into two lists, then merges both
 * into one settings record, tracing input and result.
 */
#include "driver/job_options.h"

#include <cstdio>
#include <cstdlib>

#include "driver/ppd_defaults.h"
#include "driver/trace.h"

void initializeSettings(int argc, char** argv, ST_Print_Setting* settings) {
  const char* optionString = argc > 5 ? argv[5] : "";
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(optionString, 0, &options);
  Dbg_WriteStr(filterTrace, optionString);
  char line[64] = {0};
  std::snprintf(line, sizeof line, "Set:%d", count);
  Dbg_WriteStr(filterTrace, line);

  // Null with a count of 0 when the PPD is unset or unreadable, so the merge and the free need no
  // special case.
  cups_option_t* queueDefaults = nullptr;
  int defaultCount = readPpdDefaults(std::getenv("PPD"), &queueDefaults);
  settingsFromOptions(settings, defaultCount, queueDefaults, count, options, filterTrace);
  cupsFreeOptions(defaultCount, queueDefaults);
  cupsFreeOptions(count, options);
  debugPrintSettings(settings, filterTrace);
}
