// PWG and Apple raster documents, spooled whole and read with libcups, each
// page's header checked before a line of it is read.
#pragma once

#include <pappl/pappl.h>

// Takes the place of PAPPL 1.3.1's streamed raster path, which turns a
// client away with server-error-busy ("Currently printing another job.")
// whenever the printer is busy, so 30 clients at once lost jobs: spooled,
// raster jobs queue as picture jobs do. Registered with the picture readers.
bool printRasterDocument(pappl_job_t* job, pappl_device_t* device, void* data);
