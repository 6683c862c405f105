/*
 * Puts the main loop's socket at serverSocketPath and connects through connectToServer. The
 * library's connect is the fallback, used only when the server did not refuse; a refusal ends in
 * null, so no second server is started.
 */
#include "app/pappl_fixes/mainloop_socket.h"

#include <cstdio>

#include "app/pappl_fixes/next_definition.h"
#include "app/server_socket.h"

extern "C" char* _papplMainloopGetServerPath(const char* /*baseName*/, uid_t uid, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s", serverSocketPath(uid).c_str());
  return buffer;
}

extern "C" http_t* _papplMainloopConnect(const char* baseName, bool autoStart) {
  using Function = decltype(&_papplMainloopConnect);
  static const Function next = nextDefinition<Function>("_papplMainloopConnect");
  bool refused = false;
  if (http_t* http = connectToServer(&refused)) return http;
  // PAPPL's own starts a private server when it finds none running.
  if (refused || !next) return nullptr;
  return next(baseName, autoStart);
}
