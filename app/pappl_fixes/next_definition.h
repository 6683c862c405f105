// A function's definition past the program's own: the library's, for the
// fixes that define a PAPPL, libcups or avahi function again and call it.
#pragma once

#include <dlfcn.h>

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
