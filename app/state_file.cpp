#include "app/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

bool saveStateAtomically(pappl_system_t* system, void* path) {
  const std::string target = static_cast<const char*>(path);
  const std::string temporary = target + ".new";
  if (!papplSystemSaveState(system, temporary.c_str())) {
    unlink(temporary.c_str());
    return false;
  }
  // The bytes reach the disk before the name does, or a power cut could
  // leave the new name on an empty file.
  int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced || std::rename(temporary.c_str(), target.c_str()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state to '%s'; the last saved state stays.",
             target.c_str());
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
