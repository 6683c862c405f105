// The words the web interface and clients show for the receipt settings, as
// PAPPL localisation strings, and the list `tillprint-app options` prints.
#pragma once

#include <pappl/pappl.h>

// Adds the strings for every language PAPPL's web interface speaks.
void addWebStrings(pappl_system_t* system);

// The English label of a setting ("paper-cut") or a value
// ("paper-cut.after-job"); null when the table has none.
const char* receiptSettingLabel(const char* key);

// The application's English text for a key of PAPPL's English strings (loc),
// null for any other language or key: PAPPL's own text then stands.
const char* englishString(pappl_loc_t* loc, const char* key);
