// PDF documents as the printer application takes them: each page through
// the PDF filter's renderer, so a PDF prints as it does through a queue.
#pragma once

#include <pappl/pappl.h>

// Registers application/pdf once, from the first driver set up.
void registerPdfDocuments(pappl_system_t* system);
