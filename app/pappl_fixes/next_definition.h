// A function's definition past the program's own: the library's, for the
// functions the program defines again to mend them.
#pragma once

#include <dlfcn.h>

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
