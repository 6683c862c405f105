#include "app/pappl_fixes/history_order.h"

#include "app/pappl_fixes/next_definition.h"

namespace {

// The walk under way in this thread's cleaner: its array (the first the
// cleaner walks, the completed jobs) and the job last handed to it.
struct Walk {
  bool cleaning = false;
  cups_array_t* array = nullptr;
  void* at = nullptr;
};
thread_local Walk t_walk;

}  // namespace

extern "C" void _papplPrinterCleanJobsNoLock(pappl_printer_t* printer) {
  using Function = decltype(&_papplPrinterCleanJobsNoLock);
  static const Function next = nextDefinition<Function>("_papplPrinterCleanJobsNoLock");
  t_walk = Walk{true};
  if (next) next(printer);
  t_walk = Walk{};
}

extern "C" void* cupsArrayFirst(cups_array_t* array) {
  using Function = decltype(&cupsArrayFirst);
  static const Function next = nextDefinition<Function>("cupsArrayFirst");
  if (t_walk.cleaning && (!t_walk.array || t_walk.array == array)) {
    t_walk.array = array;
    t_walk.at = cupsArrayLast(array);
    return t_walk.at;
  }
  return next(array);
}

extern "C" void* cupsArrayNext(cups_array_t* array) {
  using Function = decltype(&cupsArrayNext);
  static const Function next = nextDefinition<Function>("cupsArrayNext");
  if (t_walk.cleaning && array && array == t_walk.array) {
    // A job the cleaner removed moves the array's place one towards the
    // newest, onto the next job of this walk; otherwise step to it.
    void* current = cupsArrayCurrent(array);
    t_walk.at = current != t_walk.at ? current : cupsArrayPrev(array);
    return t_walk.at;
  }
  return next(array);
}
