/*
 * Fetches the form through the next definition; checkWebForm may then change it and sets the count
 * returned, unless that count was zero or negative.
 */
#include "app/pappl_fixes/form_checks.h"

#include "app/pappl_fixes/next_definition.h"
#include "app/web_forms.h"

extern "C" int papplClientGetForm(pappl_client_t* client, cups_option_t** form) {
  using Function = decltype(&papplClientGetForm);
  static const Function next = nextDefinition<Function>("papplClientGetForm");
  if (!next) return 0;
  int count = next(client, form);
  return count > 0 ? checkWebForm(client, count, form) : count;
}
