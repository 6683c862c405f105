/*
 * Guards the control socket twice: by group and mode when its file is made, and by the peer's
 * kernel credentials in localClientAdmitted. papplSystemAddListeners lets the library bind first,
 * then limits the file and records its device and inode, which removeControlSocket compares before
 * it unlinks anything. The group name set by setSocketGroup is read both at the bind and at each
 * admission, so it has to be set before either.
 */
#include "app/pappl_fixes/local_socket_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/pappl_fixes/next_definition.h"
#include "app/server_socket.h"


namespace {

std::string g_group = "lpadmin";

bool groupId(gid_t* id) {
  group entry;
  group* found = nullptr;
  std::vector<char> buffer(16384);
  // getgrnam_r returns 0 with a null result for a group that does not exist, so both are tested.
  if (getgrnam_r(g_group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  *id = found->gr_gid;
  return true;
}

bool onLocalSocket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_UNIX;
}

std::string userName(uid_t uid) {
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

// The peer's groups as they were when it connected, supplementary ones too.
bool peerInGroup(int fd, const ucred& peer, gid_t group) {
  // The peer's own group is compared first, as the supplementary list need not contain it.
  if (peer.gid == group) return true;
  std::vector<gid_t> groups(64);
  socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) != 0) {
    // On ERANGE the kernel has put the size it needs, in bytes, into length: 100 groups of 4 bytes
    // give 400, so the list grows to 100 entries and is read again.
    if (errno != ERANGE) return false;
    groups.resize(length / sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) != 0) return false;
  }
  // Only the bytes the kernel filled are looked at; the zeros left in the rest of the list would
  // otherwise match group 0.
  for (size_t i = 0; i < length / sizeof(gid_t); ++i) {
    if (groups[i] == group) return true;
  }
  return false;
}

// A client that cannot be admitted still gets an answer: its request is read
// (a socket closed on unread bytes resets, and the client would see no reply).
void answerForbidden(http_t* http) {
  static const char kText[] = "Only root and members of the printer application's admin group may use this socket.\n";
  // Enough for any request the sub-commands send; a bigger one is not read.
  constexpr long kMaxDiscard = 1 << 20;
  char resource[1024];
  if (!httpWait(http, 30000)) return;
  http_state_t state = httpReadRequest(http, resource, sizeof resource);
  if (state == HTTP_STATE_ERROR || state == HTTP_STATE_WAITING) return;
  http_status_t status;
  // Each call takes in more of the header and returns CONTINUE until it is complete, so the loop
  // needs no body.
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (status == HTTP_STATUS_ERROR) return;
  char buffer[8192];
  long discarded = 0;
  ssize_t got;
  while (discarded < kMaxDiscard && (got = httpRead2(http, buffer, sizeof buffer)) > 0) discarded += got;
  // The request's header fields share this connection object and would otherwise go out with the
  // answer.
  httpClearFields(http);
  httpSetKeepAlive(http, HTTP_KEEPALIVE_OFF);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "text/plain");
  httpSetLength(http, sizeof kText - 1);
  if (httpWriteResponse(http, HTTP_STATUS_FORBIDDEN) == 0) {
    httpWrite2(http, kText, sizeof kText - 1);
    httpFlushWrite(http);
  }
}

}  // namespace

void setSocketGroup(const char* group) {
  // Null or empty keeps the group already set.
  if (group && *group) g_group = group;
}

namespace {

// Kept in plain storage: removeControlSocket runs at exit and before _exit.
char g_socketPath[4096];
dev_t g_socketDevice = 0;
ino_t g_socketInode = 0;

void noteControlSocket(const char* name) {
  struct stat info;
  // A path that does not fit or a file that cannot be looked at is not recorded, so
  // removeControlSocket will not touch it.
  if (std::strlen(name) >= sizeof g_socketPath || lstat(name, &info) != 0) return;
  std::strcpy(g_socketPath, name);
  g_socketDevice = info.st_dev;
  g_socketInode = info.st_ino;
  static bool registered = false;
  // The flag is set only when atexit accepted the handler, so a later socket tries again, and the
  // handler is registered once at most.
  if (!registered) registered = std::atexit(removeControlSocket) == 0;
}

}  // namespace

extern "C" bool papplSystemAddListeners(pappl_system_t* system, const char* name) {
  using Function = decltype(&papplSystemAddListeners);
  static const Function next = nextDefinition<Function>("papplSystemAddListeners");
  if (!next) return false;
  // Only a path gets the folder, group and mode below; other names go to the library unchanged.
  if (!name || name[0] != '/') return next(system, name);
  if (!makeSocketFolder(name)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to make the folder of the control socket '%s': %s", name,
             std::strerror(errno));
  }
  // The file exists only once the library has bound it, so its group and mode can be set only
  // after this call.
  if (!next(system, name)) return false;
  gid_t group;
  if (!groupId(&group)) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "There is no group '%s': the control socket '%s' admits root and the server's own user only.",
             g_group.c_str(), name);
  } else if (chown(name, static_cast<uid_t>(-1), group) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_WARN, "Unable to give the control socket '%s' to group '%s': %s", name,
             g_group.c_str(), std::strerror(errno));
  }
  // This runs even when the group could not be set: connecting needs write permission, which 0660
  // leaves to the owner and the file's group.
  if (chmod(name, 0660) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to limit the control socket '%s' to its group: %s", name,
             std::strerror(errno));
  }
  noteControlSocket(name);
  return true;
}

void removeControlSocket() {
  struct stat info;
  if (!g_socketPath[0] || lstat(g_socketPath, &info) != 0) return;
  // The same path may by now hold another server's socket; device and inode together tell this
  // process's file from it.
  if (S_ISSOCK(info.st_mode) && info.st_dev == g_socketDevice && info.st_ino == g_socketInode) unlink(g_socketPath);
}

bool localClientAdmitted(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  const int fd = httpGetFd(http);
  if (!onLocalSocket(fd)) return true;
  ucred peer{};
  socklen_t length = sizeof peer;
  bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
  gid_t group;
  // Root and the server's own user are tested before the group is looked up, so a missing group
  // does not shut them out. Credentials that could not be read admit nobody.
  if (known && (peer.uid == 0 || peer.uid == geteuid() || (groupId(&group) && peerInGroup(fd, peer, group))))
    return true;
  papplLog(papplClientGetSystem(client), PAPPL_LOGLEVEL_WARN,
           "Refused a command on the control socket from user '%s': only root and members of group '%s' may use "
           "it.",
           known ? userName(peer.uid).c_str() : "unknown", g_group.c_str());
  answerForbidden(http);
  return false;
}
