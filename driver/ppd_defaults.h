// The queue's own defaults: the spooler names the queue's PPD in the PPD
// environment variable, and its default choices for the filter's options
// are where a job's settings start.
#pragma once

#include <cups/cups.h>

// The PPD attribute giving the dots across the model's print head; it
// becomes the HeadDots option.
constexpr const char* kHeadDotsAttribute = "tillprintHeadDots";

// The default choice of each of the filter's options that the PPD at path
// offers, and HeadDots from the model's head width, as an option list (free it with cupsFreeOptions); returns the count.
// A null path gives none and says nothing; a PPD that can't be opened or read
// gives none and one DEBUG: line saying why.
int readPpdDefaults(const char* path, cups_option_t** options);
