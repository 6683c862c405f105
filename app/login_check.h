// Logins for clients on the network: HTTP Basic credentials checked with PAM
// and the group PAPPL asks for (settings: the admin group; printing: the
// printer's print group).
#pragma once

#include <pappl/pappl.h>

// papplSystemSetAuthCallback's callback for "Basic".
http_status_t checkLogin(pappl_client_t* client, const char* group, gid_t groupId, void* data);
