// The filter's job settings: the built-in defaults, then the defaults of the
// queue's PPD, then the option string the spooler passes in argv.
#pragma once

#include "settings/job_settings.h"

// Fills the record from the built-in defaults, then the defaults of the
// queue's PPD (named by the PPD environment variable, when set), then the
// option string, argv[5]. Cannot fail.
void initializeSettings(int argc, char** argv, ST_Print_Setting* settings);
