#include "app/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A "Job" line's state="N"; 0 when it has none.
int jobLineState(const std::string& line) {
  std::size_t at = line.find(" state=\"");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8);
}

// PAPPL 1.3.1 keeps a completed job past a printer's MaxCompletedJobs for a
// minute after it ended, and writes every job it keeps into the state file:
// a busy minute made the file (and each save of it) grow with every job.
// The saved file keeps each printer's active jobs and its newest
// MaxCompletedJobs completed ones (PAPPL writes the newest first).
bool trimSavedJobs(const std::string& file) {
  std::ifstream in(file);
  if (!in) return false;
  std::ostringstream out;
  std::string line;
  long maxCompleted = -1;
  long completed = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, 9, "<Printer ") == 0) {
      maxCompleted = -1;
      completed = 0;
    } else if (line.compare(0, 17, "MaxCompletedJobs ") == 0) {
      maxCompleted = std::strtol(line.c_str() + 17, nullptr, 10);
    } else if (line.compare(0, 4, "Job ") == 0 && jobLineState(line) >= IPP_JSTATE_CANCELED && maxCompleted > 0 &&
               ++completed > maxCompleted) {
      continue;
    }
    out << line << '\n';
  }
  if (in.bad()) return false;
  in.close();
  std::ofstream rewritten(file, std::ios::trunc);
  rewritten << out.str();
  rewritten.flush();
  return static_cast<bool>(rewritten);
}

}  // namespace

bool saveStateAtomically(pappl_system_t* system, void* path) {
  const std::string target = static_cast<const char*>(path);
  const std::string temporary = target + ".new";
  if (!papplSystemSaveState(system, temporary.c_str())) {
    unlink(temporary.c_str());
    return false;
  }
  if (!trimSavedJobs(temporary)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state to '%s'; the last saved state stays.",
             target.c_str());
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
