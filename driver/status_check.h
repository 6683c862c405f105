// Paper and cover checks for the spooler: what the printer's status replies
// mean for the job, told to CUPS as printer-state-reasons on standard error.
#pragma once

#include "printer/back_channel_link.h"
#include "printer/printer_status.h"
#include "settings/job_settings.h"

// What the job does after a check.
enum StatusOutcome { kStatusGoOn = 0, kStatusGiveUp = 1, kStatusCanceled = 2 };

// What statusWaitSeconds gives for a wait without a limit.
constexpr int kStatusWaitNoLimit = 0;

// StatusWait held to 1 second .. 1 day; 0 (or no digits) waits without a limit.
int statusWaitSeconds(const ST_Print_Setting& settings);

// Tells the log (or, when the backend never answered, the shop) why the job
// has no status checks; a link made after a slow answer gets a log line too.
void reportLinkOpening(const LinkOpening& opening);

// Before the first page: asks the printer, and while it is out of paper or
// its cover is open, reports it and asks again every second until it clears,
// the job is cancelled, or a StatusWait limit passes ("ERROR:" line, give up). A
// printer that does not answer within the bound gets one "DEBUG:" line and
// the job goes on as without status.
int waitForPrinterReady(const ST_Print_Setting& settings, StatusLink& link);

// After the job epilogue: asks again, when the printer answered before the
// job, and reports and waits the same way, so a roll that ran out during
// the job shows on the queue.
int reportPrinterAfterJob(const ST_Print_Setting& settings, StatusLink& link);

// "STATE: -..." for every reason the checks set, but for paper out and cover
// open after a cancel, which the printer still says; called before the filter exits.
void clearPrinterStateReasons();
