/*
 * Opens the path read-only, which folders also allow, and keeps fsync's errno across close.
 */
#include "app/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool syncToDisk(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}
