#include "app/login_check.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
  const char* service = papplSystemGetAuthService(papplClientGetSystem(client));
  bool accepted = service && passwordAccepted(service, user, password);
  std::memset(colon + 1, 0, std::strlen(password));
  if (!accepted) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Login of '%s' refused.", user);
    return HTTP_STATUS_UNAUTHORIZED;
  }
  papplClientSetUsername(client, user);
  if (group && *group && !inGroup(user, groupId)) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "'%s' is not in group '%s'.", user, group);
    return HTTP_STATUS_FORBIDDEN;
  }
  return HTTP_STATUS_CONTINUE;
}
