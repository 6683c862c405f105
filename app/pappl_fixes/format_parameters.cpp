/*
 * Looks a filter up by the source type cut at its first semicolon; a null type or one without
 * parameters goes on unchanged.
 */
#include "app/pappl_fixes/format_parameters.h"

#include <cstring>
#include <string>

#include "app/pappl_fixes/next_definition.h"

extern "C" void* _papplSystemFindMIMEFilter(pappl_system_t* system, const char* srctype, const char* dsttype) {
  using Function = decltype(&_papplSystemFindMIMEFilter);
  static const Function next = nextDefinition<Function>("_papplSystemFindMIMEFilter");
  if (!next) return nullptr;
  const char* parameters = srctype ? std::strchr(srctype, ';') : nullptr;
  if (!parameters) return next(system, srctype, dsttype);
  // "text/plain ;charset=utf-8" is copied as "text/plain " and the loop drops the space.
  std::string type(srctype, static_cast<std::size_t>(parameters - srctype));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return next(system, type.c_str(), dsttype);
}
