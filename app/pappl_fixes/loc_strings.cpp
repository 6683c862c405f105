/*
 * Looks a key up in webFormBanner first, then in englishString, then in the library's own lookup;
 * with no library definition the key itself comes back.
 */
#include "app/pappl_fixes/loc_strings.h"

#include "app/pappl_fixes/next_definition.h"
#include "app/web_forms.h"
#include "app/web_strings.h"

extern "C" const char* papplLocGetString(pappl_loc_t* loc, const char* key) {
  using Function = decltype(&papplLocGetString);
  static const Function next = nextDefinition<Function>("papplLocGetString");
  if (const char* text = webFormBanner(key)) return text;
  if (const char* text = englishString(loc, key)) return text;
  return next ? next(loc, key) : key;
}
