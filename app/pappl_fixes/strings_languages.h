// PAPPL 1.3.1 adds printer-strings-languages-supported to the printer's
// stored attributes at every Get-Printer-Attributes, beside the ones already
// there: each answer carried one more copy and the memory grew for good. The
// program's ippAddStrings puts the new list in place of the old one.
#pragma once

#include <cups/ipp.h>

// libcups's, for every caller in the process; only that one name is changed.
extern "C" ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t valueTag, const char* name,
                                          int count, const char* language, const char* const* values);
