// The bytes that frame a job and each of its pages on the printer stream:
// initialise, density, cut, drawer, paper type, end of page, feed, beep.
#pragma once

#include <cups/raster.h>

#include "driver/settings.h"

// FeedDist counts as at most this many 3 mm steps (300 mm of paper).
constexpr int kFeedDistMax = 100;
// The paper-type parameter is one byte holding paperType - 1.
constexpr int kPaperTypeMax = 256;

// Job prologue: written before the raster stream is opened; not flushed.
void jobSetup(ST_Print_Setting settings);
// Page prologue; flushed only when a paper-type command goes out.
void pageSetup(ST_Print_Setting* settings, cups_page_header2_s* header);
// Page epilogue, then a flush.
void endPage(ST_Print_Setting settings);
// Job epilogue: feed, drawer, cut, beep, initialise, then a flush.
void endJob(ST_Print_Setting settings);
