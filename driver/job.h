// The page loop: reads each page header, frames the page, reports it to the
// spooler and has it printed.
#pragma once

#include <cups/raster.h>

#include "driver/settings.h"

// Runs the loop over the stream (null: no page) and returns the pages accepted.
int PagePrintHandler(cups_raster_t* ras, ST_Print_Setting* settings);
