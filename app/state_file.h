// The server's state file: where it lives, readable by the server's user
// only (it holds the web password's hash, job and user names), and saved so
// that a crash or a full disk mid-save leaves the last good state in place.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

// $SNAP_COMMON/tillprint-app.state when set (the tests); in systemd's
// $STATE_DIRECTORY for the service; /var/lib/tillprint-app/ for root or the
// tillprint-app user; the user's config folder otherwise.
std::string stateFilePath();

// The folder and those above it made when missing (the last with `mode`,
// the others 0755): the service's folders are made when it is run by hand.
// False, with errno, when one cannot be made.
bool makeFolder(const std::string& folder, mode_t mode);

// Before the state is read: the state's folder made (0700), a state file left
// at /var/lib/tillprint-app.state by an older version moved to `path`, and
// the file's mode made 0600.
void prepareStateFile(pappl_system_t* system, const std::string& path);

// The state written by papplSystemSaveState into a file (mode 0600) beside
// `path` (a const char*), checked to hold every printer (PAPPL 1.3.1 does
// not report a failed write: a full disk once left an empty state and every
// printer lost), trimmed, written again with each write checked, read back,
// synced, then renamed over it. The jobs in `leaveOut` (printer and job
// numbers) are not saved. On any failure the old file stays, the log says
// why, and false is returned.
bool saveStateAtomically(pappl_system_t* system, void* path, const std::set<std::pair<int, int>>& leaveOut);

// Whether the last save kept the state; when not, why (a plain phrase such
// as "No space left on device"), for the answer to the change that asked it.
bool stateSaved();
std::string stateSaveError();
