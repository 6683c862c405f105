#include "app/pappl_fixes/client_gate.h"

#include "app/pappl_fixes/next_definition.h"
#include "app/pappl_fixes/connection_limits.h"
#include "app/pappl_fixes/local_socket_access.h"

extern "C" void* _papplClientRun(pappl_client_t* client) {
  using Function = decltype(&_papplClientRun);
  static const Function next = nextDefinition<Function>("_papplClientRun");
  // A refused client is closed unserved; PAPPL forgets it as it deletes it.
  if (!next || connectionRefused(client) || !localClientAdmitted(client)) {
    _papplClientDelete(client);
    return nullptr;
  }
  return next(client);
}
