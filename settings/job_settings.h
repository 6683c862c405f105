// The job settings record and its option rules: the built-in defaults, then
// the queue's defaults, then the job's options, each front end handing in the lists.
#pragma once

#include <cups/cups.h>

#include <cstdint>

#include "settings/trace.h"

struct ST_Print_Setting {
  float pageWidth;           // millimetres, from PageSize; read only by the settings trace
  float pageHeight;          // millimetres, from PageSize; read only by the settings trace
  std::int32_t paperType;    // 0: no paper-type command; n > 0 sends parameter n - 1
  std::int32_t printDensity;
  std::int32_t cashDrawerSetting;  // 1: kick at job start, 2: at job end
  std::int32_t blankSpace;   // non-zero: trailing blank rows of a page are not sent
  std::int32_t FeedDist;     // feed at job end in steps of 3 mm
  std::int32_t Cutting;      // 1, 2: cut at job start; 3, 4: at job end
  std::int32_t Beeper;
  std::int32_t imageAlgorithm;  // 0: fixed threshold; n > 0: halftoning method n - 1
  std::int32_t resolution;   // dots per inch
  // Options beyond the first set; each default keeps the bytes of a job that does not name it.
  std::int32_t cutEach;        // 1: a cut after every copy of every page
  std::int32_t commandSet;     // 0: the vendor set; 1: standard ESC/POS
  std::int32_t drawerPin;      // 5: drawer connector pin 5; anything else pin 2
  std::int32_t drawerPulse;    // drawer pulse on time in ms; 0: the command set's own
  std::int32_t realTimeGuard;  // 1: disable real-time drawer and power commands after initialise
  std::int32_t printerStatus;  // 1: ask a bidirectional printer for paper and cover status
  std::int32_t statusWait;     // seconds to wait for paper or a closed cover before giving up; 0: no limit
  std::int32_t headDots;       // dots across the print head; 0: not known, rows go out whole
  std::int32_t compactBands;   // 1: white rows inside a page as paper feeds, each band's rows ended at their last dot
};

// StatusWait when the job does not give it: a receipt waits for paper or a
// closed cover for as long as it takes, so none is left unprinted.
constexpr std::int32_t kStatusWaitDefault = 0;

struct PageSizeEntry {
  const char* name;
  int width;   // mm
  int length;  // mm
};

// The page sizes the filter knows, searched in this order.
extern const PageSizeEntry g_page_size_array[6];

// The names of every option the filter reads, exact and case-sensitive.
int filterOptionCount();
const char* filterOptionName(int index);

// The record from the built-in defaults, then the queue's defaults, then the
// job's options: each list under the same rules, the later winning; a job's
// Cutting other than a cut after the job also turns off the queue's CutEach
// unless the job names CutEach.
void settingsFromOptions(ST_Print_Setting* settings, int numDefaults, cups_option_t* defaults,
                         int numOptions, cups_option_t* options, const TraceSink& trace = {});

void set_default_settings(ST_Print_Setting* settings);

// Where an option list comes from: the queue's defaults were chosen from the
// PPD's own choices; a job's values can be anything its sender typed.
enum class OptionSource { Queue, Job };

// Applies the parsed options; for each key the first option that carries it
// wins. A job's numeric value that does not start with a digit gets a
// "WARNING:" line naming the option and the value.
void set_pstops_options(ST_Print_Setting* settings, int num_options, cups_option_t* options,
                        OptionSource source = OptionSource::Job, const TraceSink& trace = {});

// The number formed by the value's leading decimal digits: 0 when there are
// none, 2147483647 when the run is too long for the scratch or its value too large.
int MyAtoiFirstChar(const char* value, const TraceSink& trace = {});

void debugPrintSettings(const ST_Print_Setting* settings, const TraceSink& trace = {});
