// Raw ESC/POS from point-of-sale software that composes its own commands:
// the document goes to the printer unchanged.
#pragma once

#include <pappl/pappl.h>

// The document format that is passed through.
constexpr const char* kRawFormat = "application/vnd.escpos";

bool printRawDocument(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
