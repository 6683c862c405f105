// The bytes that frame a job and each of its pages on the printer stream:
// initialise, density, cut, drawer, paper type, end of page, feed, beep.
#pragma once

#include <cups/raster.h>

#include <cstdio>

#include "settings/job_context.h"

// FeedDist counts as at most this many 3 mm steps (300 mm of paper).
constexpr int kFeedDistMax = 100;
// The paper-type parameter is one byte holding paperType - 1.
constexpr int kPaperTypeMax = 256;

// How a job came to its end, which decides what its epilogue may do.
enum class JobEnd {
  Printed,   // at least one page was accepted
  NoPage,    // nothing to print: the printer is only left ready
  Canceled,  // cancelled after a page was accepted: no drawer, no beep
};

// Feeds the paper by `dots` dots as ESC J commands of at most kFeedMaxDots each.
void feedPaper(std::FILE* out, int dots);
// Job prologue: initialise, the real-time guard and the density; written
// before the raster stream is opened, not flushed.
void jobSetup(const JobContext& job);
// The cut before the job and the drawer kick at its start, which wait for the
// first page to be accepted so that a job printing nothing opens no drawer.
void jobFirstPage(const JobContext& job);
// Page prologue; flushed only when a paper-type command goes out.
void pageSetup(const JobContext& job, cups_page_header2_s* header);
// With CutEach: the feed, then the job's cut, between two receipts.
void cutReceipt(const JobContext& job);
// Page epilogue, then a flush; with CutEach the receipt is then cut.
void endPage(const JobContext& job);
// Job epilogue: feed, drawer, cut, beep, initialise, as far as `end` allows; then a flush.
void endJob(const JobContext& job, JobEnd end);
