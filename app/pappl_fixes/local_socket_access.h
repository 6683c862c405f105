// Who may use the server's control socket: root, the server's own user and
// its admin group. PAPPL 1.3.1 makes the socket mode 0777 and trusts every
// client on it, so any local user could add a printer or open the drawer.
#pragma once

#include <pappl/pappl.h>

// The group besides root the socket admits (the admin group, lpadmin by
// default); set before the server listens.
void setSocketGroup(const char* group);

// The socket gets mode 0660 and the group as it is made (PAPPL calls this
// through its symbol table, so the program's own takes its place).
extern "C" bool papplSystemAddListeners(pappl_system_t* system, const char* name);

// The control socket this process made, removed (it is left behind by
// PAPPL 1.3.1 at a stop); also run at exit once the socket is made. Only
// the file this process bound is removed, not one a later server made.
void removeControlSocket();

// False, after answering 403 Forbidden, for a client on the local socket
// whose credentials (SO_PEERCRED, as the kernel took them at connect) are not
// admitted, whatever the socket's mode; true for every other client.
bool localClientAdmitted(pappl_client_t* client);
