// Where each client's thread starts: PAPPL 1.3.1 serves a client as soon as
// it is accepted, with no say for the connection limits or the control
// socket's admission, so the program's own _papplClientRun asks both first.
#pragma once

#include <pappl/pappl.h>

// PAPPL calls this through its symbol table, so the program's own takes its place.
extern "C" void* _papplClientRun(pappl_client_t* client);
