// What a front end hands the engine with each job: the settings, where the
// printer bytes go, how to ask whether the job was cancelled, where trace lines
// and the job's messages go.
#pragma once

#include <cstdio>
#include <functional>

#include "settings/job_settings.h"
#include "settings/trace.h"

// The spooler's kinds of job message: the filter writes each with its CUPS
// prefix, the app logs it with the job (a Page counts an impression).
enum class JobMessage { Info, Warning, Error, Page };
using ReportSink = std::function<void(JobMessage kind, const char* text)>;

struct JobContext {
  const ST_Print_Setting& settings;
  std::FILE* out;                  // standard output in the filter, the device stream in the app
  std::function<bool()> canceled;  // the filter's SIGTERM flag, or papplJobIsCanceled; empty: never
  TraceSink trace;                 // empty: trace lines are dropped
  ReportSink report = {};          // empty: standard error with the CUPS prefixes

  // Read between bands and lines, so a cancel stops the job between whole commands.
  bool isCanceled() const { return canceled && canceled(); }

  // One message of the job: to the report sink, or to standard error with its CUPS prefix.
  void tell(JobMessage kind, const char* text) const {
    if (report) {
      report(kind, text);
      return;
    }
    static const char* const kPrefixes[] = {"INFO", "WARNING", "ERROR", "PAGE"};
    std::fprintf(stderr, "%s: %s\n", kPrefixes[static_cast<int>(kind)], text);
  }
};
