// PAPPL 1.3.1 acts on a web form's values unchecked and answers "Changes
// saved." whatever came of them: print-quality=ultra was stored as -1, a
// cleared number field as nothing. The program's own papplClientGetForm
// hands PAPPL the form with the app's checks applied (app/web_forms.h).
#pragma once

#include <pappl/pappl.h>

// PAPPL calls this through its symbol table, for its own pages too.
extern "C" int papplClientGetForm(pappl_client_t* client, cups_option_t** form);
