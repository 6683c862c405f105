// Reduces a page image to 1 bit, by the fixed threshold or the job's
// halftoning method, and hands back the print bitmap extracted from it.
#pragma once

#include "bitmap/cximage.h"
#include "settings/job_settings.h"
#include "settings/trace.h"

// The grey level at or below which the fixed threshold prints a dot.
constexpr unsigned char kThresholdLevel = 127;

// Returns the print bitmap (the caller frees it) and sets its four numbers, or
// null when the page image did not become 1 bit.
unsigned char* CxImageHandler(CxImage* image, const ST_Print_Setting* settings, long* cjBits, long* lDelta,
                              int* cx, int* cy, const TraceSink& trace = {});
