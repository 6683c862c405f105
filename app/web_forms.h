// What the web interface's forms may change, checked before PAPPL acts on a
// post: a value a setting does not take is kept out (the setting keeps what
// it had) and the page says so, naming the setting; "Add Printer" takes
// host:port and falls back to a named model when the printer tells none.
#pragma once

#include <pappl/pappl.h>

// Checks and mends the form PAPPL has just read for the request `client`
// answers; returns the form's new count. A rejected printing default is
// replaced by the printer's current value (PAPPL resets a setting missing
// from the form), and the reason is kept for the page's banner.
int checkWebForm(pappl_client_t* client, int count, cups_option_t** form);

// The text the page shows instead of PAPPL's result `key` ("Changes saved.",
// "Unable to use that driver.") for the post this thread answers; null when
// PAPPL's own text is true.
const char* webFormBanner(const char* key);

// True while this thread answers an "Add Printer" post that asked to
// auto-detect the driver.
bool webAddPrinterAutoDetects();

// The reason an auto-detected "Add Printer" took the model it did, or could
// not take one, for the page that answers it.
void noteAddPrinterOutcome(const char* text);
