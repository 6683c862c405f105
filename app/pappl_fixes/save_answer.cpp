/*
 * Holds back a successful IPP answer to a state-changing request until saveStateNow has run, and
 * turns it into an error if the save fails. Every path ends in PAPPL's own papplClientRespond,
 * which sends what the response then holds.
 */
#include "app/pappl_fixes/save_answer.h"

#include <cstring>
#include <string>

#include "app/pappl_fixes/job_upkeep.h"
#include "app/pappl_fixes/next_definition.h"

namespace {

// The operations whose success is a change of the saved state.
bool changesState(ipp_op_t operation) {
  switch (operation) {
    case IPP_OP_SET_PRINTER_ATTRIBUTES:
    case IPP_OP_SET_SYSTEM_ATTRIBUTES:
    case IPP_OP_CREATE_PRINTER:
    case IPP_OP_DELETE_PRINTER:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool papplClientRespond(pappl_client_t* client, http_status_t code, const char* content_encoding, const char* type,
                        time_t last_modified, size_t length) {
  using RespondFunction = bool (*)(pappl_client_t*, http_status_t, const char*, const char*, time_t, size_t);
  static const RespondFunction respond = nextDefinition<RespondFunction>("papplClientRespond");
  ipp_t* request = papplClientGetRequest(client);
  ipp_t* response = papplClientGetResponse(client);
  // HTTP 200 says nothing of the IPP result, so the response's own status is tested too;
  // successful codes go up to successful-ok-events-complete.
  if (code == HTTP_STATUS_OK && type && !std::strcmp(type, "application/ipp") && request && response &&
      changesState(ippGetOperation(request)) && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    std::string why;
    // Only kFailed changes the answer; with other results the success stands.
    if (saveStateNow(papplClientGetSystem(client), &why) == StateSave::kFailed) {
      papplClientRespondIPP(client, IPP_STATUS_ERROR_INTERNAL, "Changes not saved: %s.", why.c_str());
      // PAPPL measured the answer before it changed.
      if (length) length = ippLength(response);
    }
  }
  return respond(client, code, content_encoding, type, last_modified, length);
}
