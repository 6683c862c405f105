// One job of a CUPS filter over the engine, from its arguments to its exit
// status: settings, status checks, copies, cuts and cancel as the raster
// filter has them, so the picture, text and PDF filters print in their own
// process rather than starting the raster filter as a second program.
#pragma once

#include <functional>

#include "bitmap/receipt_job.h"
#include "settings/job_context.h"

// Hands the job's pages to the engine's job; called only when the printer
// may be printed to, and never after the job was given up on. False when the
// document was refused, its ERROR: line written.
using PrintPages = std::function<bool(const JobContext& job, ReceiptJob* receipt)>;

// Runs the job whose arguments are `argv` (job-id user title copies options
// [file], checked by the caller): standard output takes the printer's bytes,
// `inputFd` is the document's descriptor (kept from the status link). The
// exit status for main: 0 when pages were printed.
int runFilterJob(int argc, char** argv, int inputFd, const PrintPages& printPages);
