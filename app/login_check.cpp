#include "app/login_check.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// PAPPL 1.3.1 checks a login's group with getgrouplist() and takes its
// count of groups for a failure, so every user who logs in is "Forbidden"
// ("Unable to lookup groups for user"). The application checks the
// password with PAM and the group itself, through PAPPL's auth callback.
namespace {

struct Conversation {
  const char* password;
};

int answer(int count, const pam_message** messages, pam_response** responses, void* data) {
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    // Only the password prompt gets an answer; PAM frees each reply.
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF || messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
      replies[i].resp = strdup(static_cast<Conversation*>(data)->password);
  }
  *responses = replies;
  return PAM_SUCCESS;
}

bool passwordAccepted(const char* service, const char* user, const char* password) {
  Conversation conversation{password};
  pam_conv conv{answer, &conversation};
  pam_handle_t* pam = nullptr;
  if (pam_start(service, user, &conv, &pam) != PAM_SUCCESS) return false;
  int status = pam_authenticate(pam, PAM_SILENT);
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(pam, PAM_SILENT);
  pam_end(pam, status);
  return status == PAM_SUCCESS;
}

bool inGroup(const char* user, gid_t groupId) {
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  if (found->pw_gid == groupId) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == groupId) return true;
  }
  return false;
}

// Password guessing from one address is slowed to a crawl: PAM's own delay
// (about 2 s a failure) still lets a client try some 40000 passwords a day.
// After kFailuresBeforeLock wrong logins, each further one locks the address
// out twice as long as the last, from a minute up to an hour; a right login
// ends it. Another address is never held up, so a shop cannot be locked out
// of its own printers from outside; and past kTrackedAddresses the oldest
// entries go, so a flood of addresses cannot grow the table for ever.
using Clock = std::chrono::steady_clock;
constexpr int kFailuresBeforeLock = 5;
constexpr std::chrono::seconds kFirstLock{60};
constexpr std::chrono::seconds kLongestLock{3600};
constexpr std::size_t kTrackedAddresses = 4096;
// libcups 2.4 names no 429 (Too Many Requests); PAPPL sends the number as given.
constexpr auto kTooManyRequests = static_cast<http_status_t>(429);

struct Failures {
  int count = 0;
  Clock::time_point last;
  Clock::time_point lockedUntil;
};

std::mutex g_failuresLock;
std::map<std::string, Failures> g_failures;

std::chrono::seconds lockFor(int count) {
  auto lock = kFirstLock;
  for (int i = kFailuresBeforeLock; i < count && lock < kLongestLock; ++i) lock *= 2;
  return std::min(lock, kLongestLock);
}

// The seconds the address is still locked out for; 0 when it may log in.
long secondsLocked(const std::string& address) {
  std::lock_guard<std::mutex> hold(g_failuresLock);
  auto found = g_failures.find(address);
  if (found == g_failures.end()) return 0;
  auto left = std::chrono::duration_cast<std::chrono::seconds>(found->second.lockedUntil - Clock::now()).count();
  return left > 0 ? left + 1 : 0;
}

// Counts a wrong login; returns the seconds of the lock it starts, or 0.
long noteFailure(const std::string& address) {
  std::lock_guard<std::mutex> hold(g_failuresLock);
  Clock::time_point now = Clock::now();
  if (g_failures.size() >= kTrackedAddresses && !g_failures.count(address)) {
    auto oldest = std::min_element(g_failures.begin(), g_failures.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    g_failures.erase(oldest);
  }
  Failures& failures = g_failures[address];
  // A quiet hour forgives the failures before it.
  if (failures.count > 0 && now - failures.last > kLongestLock) failures.count = 0;
  ++failures.count;
  failures.last = now;
  if (failures.count < kFailuresBeforeLock) return 0;
  std::chrono::seconds lock = lockFor(failures.count);
  failures.lockedUntil = now + lock;
  return static_cast<long>(lock.count());
}

void noteSuccess(const std::string& address) {
  std::lock_guard<std::mutex> hold(g_failuresLock);
  g_failures.erase(address);
}

std::string clientAddress(pappl_client_t* client) {
  char text[256] = "";
  httpAddrString(httpGetAddress(papplClientGetHTTP(client)), text, sizeof text);
  return text;
}

}  // namespace

http_status_t checkLogin(pappl_client_t* client, const char* group, gid_t groupId, void* /*data*/) {
  const char* header = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
  if (!header || strncasecmp(header, "Basic ", 6) != 0) return HTTP_STATUS_UNAUTHORIZED;
  char credentials[512];
  int length = sizeof credentials;
  httpDecode64_2(credentials, &length, header + 6);
  credentials[std::min(length, static_cast<int>(sizeof credentials) - 1)] = '\0';
  char* colon = std::strchr(credentials, ':');
  if (!colon || colon == credentials) return HTTP_STATUS_UNAUTHORIZED;
  *colon = '\0';
  const char* user = credentials;
  const char* password = colon + 1;
  std::string address = clientAddress(client);
  if (long locked = secondsLocked(address)) {
    std::memset(colon + 1, 0, std::strlen(password));
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Login of '%s' from %s refused unchecked: locked out for %ld more seconds.",
                   user, address.c_str(), locked);
    return kTooManyRequests;
  }
  const char* service = papplSystemGetAuthService(papplClientGetSystem(client));
  bool accepted = service && passwordAccepted(service, user, password);
  std::memset(colon + 1, 0, std::strlen(password));
  if (!accepted) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Login of '%s' refused.", user);
    if (long lock = noteFailure(address)) {
      papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Logins from %s refused for %ld seconds after repeated failures.",
                     address.c_str(), lock);
    }
    return HTTP_STATUS_UNAUTHORIZED;
  }
  noteSuccess(address);
  papplClientSetUsername(client, user);
  if (group && *group && !inGroup(user, groupId)) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "'%s' is not in group '%s'.", user, group);
    return HTTP_STATUS_FORBIDDEN;
  }
  return HTTP_STATUS_CONTINUE;
}
