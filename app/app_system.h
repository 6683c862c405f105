// The application's system: where it listens (loopback unless the shop shares
// the printers on the network, which also turns on logins), its log and state.
#pragma once

#include <pappl/pappl.h>

// papplMainloop's system callback for the server: reads the options PAPPL's
// own system reads (server-port, listen-hostname, log-file, log-level,
// spool-directory, server-hostname, server-options, auth-service,
// admin-group, private-server) and the application's `network` and
// `print-group`. Null, with
// a message on stderr, when it cannot listen where it was asked to.
pappl_system_t* createAppSystem(int numOptions, cups_option_t* options, void* data);
