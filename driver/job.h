// The page loop: reads each page header, frames the page, reports it to the
// spooler and has it printed.
#pragma once

#include <cups/raster.h>

#include "settings/job_context.h"

// Runs the loop over the stream (null: no page) and returns the pages accepted.
// A cancelled job takes no further page; the one in hand is still closed.
int PagePrintHandler(cups_raster_t* ras, const JobContext& job);
