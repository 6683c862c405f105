// The printer attributes PAPPL 1.3.1 answers that IPP clients and ipptool's
// conformance files find wrong: uri-security-supported counted apart from
// printer-uri-supported, no overrides-supported or print-darkness-default,
// jpeg-k-octets-supported 0-0, and a media database with only the sizes with
// margins while the default and ready media have none. Mended in each answer.
#pragma once

#include <cups/array.h>
#include <pappl/pappl.h>

// PAPPL's copy of one printer's attributes into the client's answer.
extern "C" void _papplPrinterCopyAttributesNoLock(pappl_printer_t* printer, pappl_client_t* client,
                                                  cups_array_t* requested, const char* format);
