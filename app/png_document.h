// PNG documents, read with libpng's checked reader: a file that is not a
// whole PNG ends the job with an error instead of being read on and on.
#pragma once

#include <pappl/pappl.h>

// Takes the place of PAPPL's own PNG reader, which in 1.3.1 keeps reading a
// corrupt file forever. Registered once, from the first driver set up.
void registerPngDocuments(pappl_system_t* system);
