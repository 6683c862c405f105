// The server's state file, saved so that a crash or a full disk mid-save
// leaves the last good state in place.
#pragma once

#include <pappl/pappl.h>

// PAPPL's save callback: papplSystemSaveState into a file beside `path`
// (a const char*), flushed to disk, then renamed over it. PAPPL 1.3.1 writes
// the state file in place, and a crash mid-save once left it empty: every
// printer lost.
bool saveStateAtomically(pappl_system_t* system, void* path);
