// PAPPL 1.3.1 keeps its own text for a key it knows ("Print Darkness",
// "media-source.main-roll") over the strings the application adds, so its
// pages show PAPPL's words for the receipt settings. The program's own
// papplLocGetString gives the application's English text first.
#pragma once

#include <pappl/pappl.h>

// PAPPL calls this through its symbol table, for its own pages too.
extern "C" const char* papplLocGetString(pappl_loc_t* loc, const char* key);
