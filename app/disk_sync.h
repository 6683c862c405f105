// What makes a write outlive a power cut: a file's data, or a folder's
// entries (a rename, a new link), flushed to the disk.
#pragma once

#include <string>

// fsync of the file or folder at `path`; false, with errno set, when it
// cannot be opened or flushed.
bool syncToDisk(const std::string& path);
