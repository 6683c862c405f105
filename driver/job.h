// The filter's page loop: each page of the raster stream handed, in turn, to
// the engine's job, which frames, checks, reports and prints it.
#pragma once

#include <cups/raster.h>

#include "bitmap/receipt_job.h"
#include "settings/job_context.h"

// Runs the loop over the stream (null: no page) and returns the pages accepted.
// A cancelled job takes no further page; the one in hand is still closed.
int PagePrintHandler(cups_raster_t* ras, const JobContext& job, ReceiptJob* receipt);
