#include "app/pappl_fixes/request_checks.h"

#include "app/pappl_fixes/next_definition.h"
#include "app/pappl_fixes/connection_limits.h"
#include "app/pappl_fixes/served_host.h"

namespace {

// PAPPL answers a web request from the resource it finds for the path, with
// no say for the app in between: a refused request is given this page's
// resource instead, and the page answers with the refusal.
constexpr const char* kRefusalPath = "/tillprint-refusal";

// A refused request's body is read (so the answer reaches the client before
// the connection closes) up to this much; past it the connection is closed.
constexpr size_t kMaxDrainedBytes = 65536;

// Each client's requests run in the thread PAPPL gives the connection: the
// request under way in this thread, and what the checks made of it.
struct Request {
  pappl_client_t* client = nullptr;
  bool checked = false;
  http_status_t verdict = HTTP_STATUS_CONTINUE;
};
thread_local Request t_request;

// HTTP_STATUS_CONTINUE when the request may go on; otherwise the answer.
http_status_t verdictOn(pappl_client_t* client, bool ipp) {
  if (t_request.client == client && t_request.checked) return t_request.verdict;
  http_status_t verdict = HTTP_STATUS_CONTINUE;
  pappl_system_t* system = papplClientGetSystem(client);
  if (!hostServed(client)) {
    verdict = HTTP_STATUS_BAD_REQUEST;
    papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Refused a request for host '%s': not a name of this server.",
                   httpGetField(papplClientGetHTTP(client), HTTP_FIELD_HOST));
  } else if (papplSystemGetAuthService(system)) {
    // With logins on, whatever changes the printer needs the admin login the
    // settings forms ask for: every web form post, and Identify-Printer.
    // (The request is read, but PAPPL notes its operation only later.)
    ipp_t* request = papplClientGetRequest(client);
    bool changes = ipp ? request && ippGetOperation(request) == IPP_OP_IDENTIFY_PRINTER
                       : papplClientGetMethod(client) == HTTP_STATE_POST;
    if (changes) verdict = papplClientIsAuthorized(client);
  }
  if (t_request.client == client) {
    t_request.checked = true;
    t_request.verdict = verdict;
  }
  return verdict;
}

// Answers a refused request; true when the connection can take another.
bool refuse(pappl_client_t* client, http_status_t verdict) {
  http_t* http = papplClientGetHTTP(client);
  http_state_t reading = httpGetState(http);
  // The body is read under the header's deadline, so a refused client
  // dribbling it is still dropped in time.
  size_t drained = 0;
  char buffer[4096];
  ssize_t bytes = 0;
  while (httpGetState(http) == reading && drained < kMaxDrainedBytes &&
         (reading == HTTP_STATE_POST_RECV || reading == HTTP_STATE_PUT_RECV) &&
         (bytes = httpRead2(http, buffer, sizeof buffer)) > 0)
    drained += static_cast<size_t>(bytes);
  bool whole = reading != HTTP_STATE_POST_RECV && reading != HTTP_STATE_PUT_RECV;
  whole = whole || httpGetState(http) != reading;
  papplClientRespond(client, verdict, nullptr, nullptr, 0, 0);
  return whole;
}

bool answerRefusal(pappl_client_t* client, void* /*data*/) {
  bool refused = t_request.client == client && t_request.checked && t_request.verdict != HTTP_STATUS_CONTINUE;
  return refuse(client, refused ? t_request.verdict : HTTP_STATUS_NOT_FOUND);
}

}  // namespace

void addRequestChecks(pappl_system_t* system) {
  papplSystemAddResourceCallback(system, kRefusalPath, "text/plain", answerRefusal, nullptr);
}

extern "C" bool _papplClientProcessHTTP(pappl_client_t* client) {
  static auto process = nextDefinition<bool (*)(pappl_client_t*)>("_papplClientProcessHTTP");
  t_request = Request{client};
  bool again = process(client);
  t_request = Request{};
  if (again) awaitRequestHeader(client);
  return again;
}

extern "C" bool _papplClientProcessIPP(pappl_client_t* client) {
  static auto process = nextDefinition<bool (*)(pappl_client_t*)>("_papplClientProcessIPP");
  http_status_t verdict = verdictOn(client, true);
  if (verdict != HTTP_STATUS_CONTINUE) return refuse(client, verdict);
  requestHeaderIn(client);
  return process(client);
}

extern "C" void* _papplSystemFindResourceForPath(pappl_system_t* system, const char* path) {
  static auto find = nextDefinition<void* (*)(pappl_system_t*, const char*)>("_papplSystemFindResourceForPath");
  pappl_client_t* client = t_request.client;
  if (client && papplClientGetSystem(client) == system) {
    if (verdictOn(client, false) != HTTP_STATUS_CONTINUE) {
      // HEAD is answered from the resource without running it: nothing found.
      return papplClientGetMethod(client) == HTTP_STATE_HEAD ? nullptr : find(system, kRefusalPath);
    }
    requestHeaderIn(client);
  }
  return find(system, path);
}
