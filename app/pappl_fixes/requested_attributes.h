// Requested-attributes lists that keep the receipt settings. PAPPL 1.3.1
// answers Get-Printer-Attributes from libcups's expansion of "all" and the
// groups, which knows only the standard names: asked "all" with anything else
// (CUPS asks "all,media-col-database"), it dropped every vendor attribute.
#pragma once

#include <cups/ipp.h>

// libcups's list, with the vendor attributes' names added when a group that
// holds them was asked for.
extern "C" cups_array_t* ippCreateRequestedArray(ipp_t* request);
