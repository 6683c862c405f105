// The raster callbacks: PAPPL hands over 8-bit grey lines and the filter's own
// framing, halftoning and bands put them on the printer.
#pragma once

#include <pappl/pappl.h>

bool rasterStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool rasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool rasterWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                     const unsigned char* line);
bool rasterEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool rasterEndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// Ends the job's printing with a document-format error: its message stays
// the job's, not overwritten when the job ends. Returns false.
bool refuseRasterDocument(pappl_job_t* job, const char* message);

// True while this thread's run of the job prints it (after rasterStartJob
// and before rasterEndJob); false for a second run of a job, which prints nothing.
bool rasterRunPrints(pappl_job_t* job);
