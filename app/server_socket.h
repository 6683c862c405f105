// Where the server's control socket lives, one answer for the server and its
// sub-commands, and how a sub-command reaches the server: a user the socket
// does not admit is told so, not handed a private server of their own.
#pragma once

#include <cups/cups.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// True for root and the tillprint-app user (the service): the server of the
// whole host, whose socket and state have fixed places.
bool systemServerUser(uid_t uid);

// The control socket of a server run by `uid`: $SNAP_COMMON/tillprint-app.sock
// when SNAP_COMMON is set; /run/tillprint-app/tillprint-app.sock for root and
// the tillprint-app user (the service); PAPPL's per-user socket otherwise.
std::string serverSocketPath(uid_t uid);

// The folder the service's socket goes in, made (0755) by a server run as
// root by hand; systemd makes it for the service. False, with errno, when it
// is missing and cannot be made.
bool makeSocketFolder(const std::string& socketPath);

// A connection to the running server for this process's user: its own
// socket, else the system's. Null when there is none; when the socket exists
// but does not admit this user, also prints why on stderr and sets *refused.
http_t* connectToServer(bool* refused);
