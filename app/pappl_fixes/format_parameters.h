// A document format with parameters. PAPPL 1.3.1 takes a Print-Job whose
// document-format carries a parameter ("text/plain;charset=windows-1252"),
// then looks its filter up by the whole string, finds none and aborts the
// job; app_documents prints such a text.
#pragma once

#include <pappl/pappl.h>

// The filter for the media type without its parameters; the job keeps its
// format whole, so the filter still reads them.
extern "C" void* _papplSystemFindMIMEFilter(pappl_system_t* system, const char* srctype, const char* dsttype);
