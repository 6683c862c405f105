#include "app/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/server_socket.h"

namespace {

constexpr const char* kSystemStateFolder = "/var/lib/tillprint-app";
// Where versions before the service had a user of its own kept the state.
constexpr const char* kOldSystemStateFile = "/var/lib/tillprint-app.state";
constexpr const char* kStateName = "/tillprint-app.state";

// The service's user may not write /var/lib, so the old file cannot always
// be moved; its printers are then copied and the old file stays.
bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.flush();
  if (out) return true;
  unlink(to.c_str());
  return false;
}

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

std::string stateFilePath() {
  if (const char* common = std::getenv("SNAP_COMMON")) return std::string(common) + kStateName;
  if (const char* folders = std::getenv("STATE_DIRECTORY")) {
    // systemd lists one folder per StateDirectory=, separated by colons.
    const std::string first = std::string(folders).substr(0, std::string(folders).find(':'));
    if (!first.empty()) return first + kStateName;
  }
  if (systemServerUser(getuid())) return std::string(kSystemStateFolder) + kStateName;
  if (const char* config = std::getenv("XDG_CONFIG_HOME")) return std::string(config) + kStateName;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/.config" + kStateName;
}

void prepareStateFile(pappl_system_t* system, const std::string& path) {
  if (path == std::string(kSystemStateFolder) + kStateName && mkdir(kSystemStateFolder, 0700) != 0 && errno != EEXIST)
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to make the state folder '%s': %s", kSystemStateFolder,
             std::strerror(errno));
  const bool systemServer = !std::getenv("SNAP_COMMON") && (std::getenv("STATE_DIRECTORY") || systemServerUser(getuid()));
  struct stat info;
  if (systemServer && stat(path.c_str(), &info) != 0 && stat(kOldSystemStateFile, &info) == 0) {
    if (std::rename(kOldSystemStateFile, path.c_str()) == 0) {
      papplLog(system, PAPPL_LOGLEVEL_INFO, "Moved the state from '%s' to '%s'.", kOldSystemStateFile, path.c_str());
    } else if (copyFile(kOldSystemStateFile, path)) {
      papplLog(system, PAPPL_LOGLEVEL_WARN, "Copied the state from '%s' to '%s'; the old file could not be removed.",
               kOldSystemStateFile, path.c_str());
    } else {
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to move the state from '%s' to '%s': %s", kOldSystemStateFile,
               path.c_str(), std::strerror(errno));
    }
  }
  if (stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0 && chmod(path.c_str(), 0600) != 0)
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to make the state file '%s' private: %s", path.c_str(),
             std::strerror(errno));
}

bool saveStateAtomically(pappl_system_t* system, void* path) {
  const std::string target = static_cast<const char*>(path);
  const std::string temporary = target + ".new";
  // Made private before PAPPL writes to it, which keeps a file's mode.
  unlink(temporary.c_str());
  int made = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made >= 0) close(made);
  if (made < 0 || !papplSystemSaveState(system, temporary.c_str())) {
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
