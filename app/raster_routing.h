// The raster callbacks the driver data must carry for PAPPL 1.3.1 to hand PNG
// and JPEG documents to the app's own filters: without them it prints those
// through its own image filters, scaled to fill the page. Every format the
// app takes has a filter of its own that prints through the engine's job, so
// PAPPL calls none of these; should it, the job is refused with a message.
#pragma once

#include <pappl/pappl.h>

void setRasterCallbacks(pappl_pr_driver_data_t* data);
