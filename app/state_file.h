// The server's state file: where it lives, readable by the server's user
// only (it holds the web password's hash, job and user names), and saved so
// that a crash or a full disk mid-save leaves the last good state in place.
#pragma once

#include <pappl/pappl.h>

#include <string>

// $SNAP_COMMON/tillprint-app.state when set (the tests); in systemd's
// $STATE_DIRECTORY for the service; /var/lib/tillprint-app/ for root or the
// tillprint-app user; the user's config folder otherwise.
std::string stateFilePath();

// Before the state is read: the system folder made (0700), a state file left
// at /var/lib/tillprint-app.state by an older version moved to `path`, and
// the file's mode made 0600.
void prepareStateFile(pappl_system_t* system, const std::string& path);

// PAPPL's save callback: papplSystemSaveState into a file (mode 0600) beside
// `path` (a const char*), flushed to disk, then renamed over it. PAPPL 1.3.1 writes
// the state file in place, and a crash mid-save once left it empty: every
// printer lost.
bool saveStateAtomically(pappl_system_t* system, void* path);
