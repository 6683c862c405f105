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

// PAPPL's main loop asks these for the socket the server listens on and the
// sub-commands connect to; the program's own take their place (exported in
// app/CMakeLists.txt), so both sides agree, and a refused user gets a clear
// line instead of PAPPL starting a private server beside the system's.
extern "C" char* _papplMainloopGetServerPath(const char* baseName, uid_t uid, char* buffer, size_t size);
extern "C" http_t* _papplMainloopConnect(const char* baseName, bool autoStart);
