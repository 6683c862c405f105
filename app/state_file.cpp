#include "app/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "app/disk_sync.h"
#include "app/server_socket.h"

namespace {

constexpr const char* kSystemStateFolder = "/var/lib/tillprint-app";
// Where versions before the service had a user of its own kept the state.
constexpr const char* kOldSystemStateFile = "/var/lib/tillprint-app.state";
constexpr const char* kStateName = "/tillprint-app.state";

// A "Job" line's value of `key` ("state", "id"); 0 when it has none.
int jobLineNumber(const std::string& line, const char* key) {
  const std::string field = std::string(" ") + key + "=\"";
  std::size_t at = line.find(field);
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + field.size());
}

// PAPPL 1.3.1 keeps a completed job past a printer's MaxCompletedJobs for a
// minute after it ended, and writes every job it keeps into the state file:
// a busy minute made the file (and each save of it) grow with every job.
// The saved state keeps each printer's active jobs and its newest
// MaxCompletedJobs completed ones (PAPPL writes the newest first). Jobs the
// job journal holds are left out: they are made again from it, and PAPPL
// would load them as well, ended or never started.
std::string trimSavedJobs(const std::string& saved, const std::set<std::pair<int, int>>& leaveOut) {
  std::istringstream in(saved);
  std::string out;
  std::string line;
  long maxCompleted = -1;
  long completed = 0;
  int printerId = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, 9, "<Printer ") == 0) {
      maxCompleted = -1;
      completed = 0;
      const std::size_t id = line.find(" id=\"");
      printerId = id == std::string::npos ? 0 : std::atoi(line.c_str() + id + 5);
    } else if (line.compare(0, 17, "MaxCompletedJobs ") == 0) {
      maxCompleted = std::strtol(line.c_str() + 17, nullptr, 10);
    } else if (line.compare(0, 4, "Job ") == 0) {
      if (leaveOut.count({printerId, jobLineNumber(line, "id")})) continue;
      if (jobLineNumber(line, "state") >= IPP_JSTATE_CANCELED && maxCompleted > 0 && ++completed > maxCompleted)
        continue;
    }
    out += line;
    out += '\n';
  }
  return out;
}

int countLines(const std::string& text, const char* start) {
  int count = 0;
  const std::size_t length = std::strlen(start);
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, length, start) == 0) ++count;
    const std::size_t next = text.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return count;
}

// A state PAPPL wrote whole: a full disk or a failed write inside PAPPL's
// save (which it does not report) leaves a short file, once an empty one
// that took every printer with it.
bool wholeState(const std::string& text, int printers, std::string* why) {
  if (text.empty() || text.back() != '\n' || countLines(text, "UUID ") != 1) {
    *why = "the state written was cut short";
    return false;
  }
  if (countLines(text, "<Printer ") != printers || countLines(text, "</Printer>") != printers) {
    *why = "the state written does not hold every printer";
    return false;
  }
  return true;
}

bool readWhole(const std::string& file, std::string* text) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buffer[65536];
  ssize_t bytes = 0;
  while ((bytes = read(fd, buffer, sizeof buffer)) != 0) {
    if (bytes < 0 && errno == EINTR) continue;
    if (bytes < 0) break;
    text->append(buffer, static_cast<size_t>(bytes));
  }
  const int error = errno;
  close(fd);
  errno = error;
  return bytes == 0;
}

// The whole text written, synced and closed, each step checked: a write cut
// short by a full disk is an error here, not a shorter file.
bool writeWhole(const std::string& file, const std::string& text) {
  int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < text.size();) {
    ssize_t bytes = write(fd, text.data() + done, text.size() - done);
    if (bytes < 0 && errno == EINTR) continue;
    if (bytes == 0) errno = ENOSPC;
    written = bytes > 0;
    if (written) done += static_cast<std::size_t>(bytes);
  }
  written = written && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 && written) return false;
  errno = error;
  return written;
}

bool syncFolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return syncToDisk(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
}

// The service's user may not write /var/lib, so the old file cannot always
// be moved; its printers are then copied and the old file stays.
bool copyFile(const std::string& from, const std::string& to) {
  std::string text;
  if (!readWhole(from, &text)) return false;
  int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  std::string back;
  if (writeWhole(to, text) && readWhole(to, &back) && back == text && syncFolderOf(to)) return true;
  const int error = errno;
  unlink(to.c_str());
  errno = error;
  return false;
}

std::mutex g_resultLock;
std::string g_lastError;

void noteResult(const std::string& error) {
  std::lock_guard<std::mutex> lock(g_resultLock);
  g_lastError = error;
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

bool makeFolder(const std::string& folder, mode_t mode) {
  struct stat info;
  if (folder.empty() || stat(folder.c_str(), &info) == 0) return true;
  const std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolder(folder.substr(0, slash), 0755)) return false;
  return mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

void prepareStateFile(pappl_system_t* system, const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of('/'));
  if (!makeFolder(folder, 0700))
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to make the state folder '%s': %s", folder.c_str(),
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

bool saveStateAtomically(pappl_system_t* system, void* path, const std::set<std::pair<int, int>>& leaveOut) {
  const std::string target = static_cast<const char*>(path);
  const std::string temporary = target + ".new";
  std::string why;
  auto fail = [&](const std::string& reason) {
    unlink(temporary.c_str());
    // A failed save is tried again every few seconds: the same reason once.
    papplLog(system, reason == stateSaveError() ? PAPPL_LOGLEVEL_DEBUG : PAPPL_LOGLEVEL_ERROR,
             "Unable to save the state to '%s': %s; the last saved state stays.", target.c_str(), reason.c_str());
    noteResult(reason);
    return false;
  };
  int printers = 0;
  papplSystemIteratePrinters(system, [](pappl_printer_t*, void* count) { ++*static_cast<int*>(count); }, &printers);
  // Made private before PAPPL writes to it, which keeps a file's mode.
  unlink(temporary.c_str());
  int made = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) return fail(std::strerror(errno));
  close(made);
  if (!papplSystemSaveState(system, temporary.c_str())) return fail("the state could not be written");
  std::string saved;
  if (!readWhole(temporary, &saved)) return fail(std::strerror(errno));
  if (!wholeState(saved, printers, &why)) {
    // PAPPL does not say why; a full disk is the usual cause.
    struct statvfs disk;
    if (statvfs(temporary.c_str(), &disk) == 0 && disk.f_bavail == 0) why = std::strerror(ENOSPC);
    return fail(why);
  }
  const std::string trimmed = trimSavedJobs(saved, leaveOut);
  if (!writeWhole(temporary, trimmed)) return fail(std::strerror(errno));
  std::string back;
  if (!readWhole(temporary, &back)) return fail(std::strerror(errno));
  if (back != trimmed) return fail("the state read back differs from the state written");
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return fail(std::strerror(errno));
  // The new name reaches the disk too, or a power cut could bring back the old file.
  if (!syncFolderOf(target)) return fail(std::strerror(errno));
  noteResult("");
  return true;
}

bool stateSaved() {
  std::lock_guard<std::mutex> lock(g_resultLock);
  return g_lastError.empty();
}

std::string stateSaveError() {
  std::lock_guard<std::mutex> lock(g_resultLock);
  return g_lastError;
}
