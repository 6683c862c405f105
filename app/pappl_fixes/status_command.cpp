/*
 * Claims the status sub-command by returning true even when printPrinterStatus fails; for other
 * commands *status stays untouched.
 */
#include "app/pappl_fixes/status_command.h"

#include <cstdio>
#include <cstring>

#include "app/status_report.h"

bool runStatusCommand(int argc, char** argv, int* status) {
  if (argc < 2 || std::strcmp(argv[1], "status") != 0) return false;
  *status = 0;
  if (printPrinterStatus(argc, argv)) return true;
  std::fprintf(stderr, "%s: no server running, or no such printer.\n", argv[0]);
  *status = 1;
  return true;
}
