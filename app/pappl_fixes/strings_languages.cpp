/*
 * Clears one attribute's old copies from the message before libcups's ippAddStrings adds the new
 * list; other names go straight through.
 */
#include "app/pappl_fixes/strings_languages.h"

#include <cstring>

#include "app/pappl_fixes/next_definition.h"

extern "C" ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t valueTag, const char* name,
                                          int count, const char* language, const char* const* values) {
  using Function = decltype(&ippAddStrings);
  static const Function next = nextDefinition<Function>("ippAddStrings");
  // IPP_TAG_ZERO matches any value type, so the loop ends only when no copy is left.
  if (ipp && name && std::strcmp(name, "printer-strings-languages-supported") == 0) {
    while (ipp_attribute_t* old = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) ippDeleteAttribute(ipp, old);
  }
  return next ? next(ipp, group, valueTag, name, count, language, values) : nullptr;
}
