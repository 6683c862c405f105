// How many connections the server keeps, per client address and in all, and
// how long it waits for a request's header. PAPPL 1.3.1 has one limit for all
// clients together and waits on a header as long as bytes trickle in: one
// host holding idle connections, or dribbling a header, shut the till out.
#pragma once

#include <pappl/pappl.h>

// Once, as the system is made: the limits for this process's open files.
void setConnectionLimits(pappl_system_t* system);

// The request's header (and IPP message) is in and the request is taken: no
// deadline while it is served, its document sent and its answer written.
void requestHeaderIn(pappl_client_t* client);

// The connection waits for its next request: its header is due in time.
void awaitRequestHeader(pappl_client_t* client);

// True for a connection accepted past the limits: its thread closes it
// unserved (PAPPL counts the client until it is deleted).
bool connectionRefused(pappl_client_t* client);

extern "C" {
pappl_client_t* _papplClientCreate(pappl_system_t* system, int sock);
void _papplClientDelete(pappl_client_t* client);
}
