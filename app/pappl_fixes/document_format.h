// PAPPL 1.3.1 takes a job in any document format and aborts it when it comes
// to print one it has no filter for: the client was answered successful-ok
// and nothing printed. The program's check refuses such a format at submit,
// as given or as auto-detected, by the formats the printer's driver prints.
#pragma once

#include <pappl/pappl.h>

// PAPPL's check of a request's document attributes (Print-Job, Validate-Job,
// Send-Document); false once the client has been answered with an error.
extern "C" bool _papplJobValidateDocumentAttributes(pappl_client_t* client);
