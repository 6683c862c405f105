// The words the web interface and clients show for the receipt settings, as
// PAPPL localisation strings, and the list `tillprint-app options` prints.
#pragma once

#include <pappl/pappl.h>

// Adds the strings for every language PAPPL's web interface speaks.
void addWebStrings(pappl_system_t* system);

// The English label of a setting ("paper-cut") or a value
// ("paper-cut.after-job"); null when the table has none.
const char* receiptSettingLabel(const char* key);
