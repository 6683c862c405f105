// The control socket's place for PAPPL's main loop. PAPPL 1.3.1 puts it in
// the user's temporary folder with no way to name another, and a sub-command
// that cannot connect starts a private server beside the system's; the
// program's own answer serverSocketPath() and refuse with a clear line.
#pragma once

#include <cups/cups.h>
#include <sys/types.h>

#include <cstddef>

extern "C" {
char* _papplMainloopGetServerPath(const char* baseName, uid_t uid, char* buffer, size_t size);
http_t* _papplMainloopConnect(const char* baseName, bool autoStart);
}
