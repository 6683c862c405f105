// Raster callbacks the driver data must carry for PAPPL 1.3.1 to hand PNG and
// JPEG to the app's own filters (without them it runs its own image filters,
// scaled to the page). Every format the app takes has its own filter, so PAPPL
// calls none of these; should it, the job is refused with a message.
#pragma once

#include <pappl/pappl.h>

void setRasterCallbacks(pappl_pr_driver_data_t* data);
