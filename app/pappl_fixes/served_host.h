// Whether a request's Host names this server. PAPPL 1.3.1 takes any Host
// whose first character is a digit, which is what DNS-rebinding names look
// like (7f000001.7f000001.rbndr.us): a web page open on the till could drive
// the loopback server through such a name.
#pragma once

#include <pappl/pappl.h>

// True for "localhost", this host's names and addresses, with or without
// ":port" (IPv6 literals in brackets), for an HTTP/1.0 request without Host,
// and for any request over the local socket (no browser comes that way).
bool hostServed(pappl_client_t* client);
