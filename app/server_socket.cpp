#include "app/server_socket.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace {

constexpr const char* kSystemSocketFolder = "/run/tillprint-app";
// The system user the service runs as (made by the package).
constexpr const char* kServiceUser = "tillprint-app";

bool inGroup(gid_t group) {
  if (getegid() == group) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

std::string groupName(gid_t id) {
  group entry;
  group* found = nullptr;
  std::vector<char> buffer(16384);
  if (getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(id);
}

// The server admits root, its own user and the socket's group (its admin
// group); the socket's mode says the same to the kernel.
bool admitted(const struct stat& socket) {
  return getuid() == 0 || socket.st_uid == geteuid() || inGroup(socket.st_gid);
}

}  // namespace

bool systemServerUser(uid_t uid) {
  if (uid == 0) return true;
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  return getpwnam_r(kServiceUser, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_uid == uid;
}

std::string serverSocketPath(uid_t uid) {
  if (const char* common = std::getenv("SNAP_COMMON")) return std::string(common) + "/tillprint-app.sock";
  if (systemServerUser(uid)) return std::string(kSystemSocketFolder) + "/tillprint-app.sock";
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/tillprint-app" + std::to_string(uid) + ".sock";
}

bool makeSocketFolder(const std::string& socketPath) {
  if (socketPath != serverSocketPath(0) || std::getenv("SNAP_COMMON")) return true;
  if (mkdir(kSystemSocketFolder, 0755) == 0 || errno == EEXIST) return true;
  return false;
}

http_t* connectToServer(bool* refused) {
  *refused = false;
  std::vector<std::string> paths = {serverSocketPath(getuid())};
  if (serverSocketPath(0) != paths.front()) paths.push_back(serverSocketPath(0));
  for (const std::string& path : paths) {
    struct stat socket;
    if (stat(path.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode)) continue;
    if (!admitted(socket) || (access(path.c_str(), W_OK) != 0 && errno == EACCES)) {
      std::fprintf(stderr, "tillprint-app: only root and members of group '%s' may use the printer application's commands.\n",
                   groupName(socket.st_gid).c_str());
      *refused = true;
      return nullptr;
    }
    if (http_t* http = httpConnect2(path.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr))
      return http;
  }
  return nullptr;
}
