#include "driver/ppd_defaults.h"

// The PPD reader is marked deprecated in favour of the IPP destination API,
// which a filter can't use: it is handed a PPD file, not a destination.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/job_settings.h"

int readPpdDefaults(const char* path, cups_option_t** options) {
  *options = nullptr;
  if (!path) return 0;
  // Opened without waiting and looked at before a byte is read: a FIFO would
  // hold the open (and the job) until something writes to it, and a device
  // or folder is no PPD either.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "DEBUG: Using built-in defaults: cannot open the PPD file \"%s\": %s\n", path,
                 std::strerror(errno));
    return 0;
  }
  struct stat info = {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "DEBUG: Using built-in defaults: the PPD file \"%s\" is not a regular file\n", path);
    close(fd);
    return 0;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The cups_file_t takes the descriptor over and closes it.
  cups_file_t* file = cupsFileOpenFd(fd, "r");
  if (!file) {
    close(fd);
    std::fprintf(stderr, "DEBUG: Using built-in defaults: cannot open the PPD file \"%s\"\n", path);
    return 0;
  }
  ppd_file_t* ppd = ppdOpen2(file);
  cupsFileClose(file);
  if (!ppd) {
    int line = 0;
    ppd_status_t status = ppdLastError(&line);
    if (status == PPD_FILE_OPEN_ERROR)
      std::fprintf(stderr, "DEBUG: Using built-in defaults: cannot open the PPD file \"%s\": %s\n", path,
                   std::strerror(errno));
    else
      std::fprintf(stderr, "DEBUG: Using built-in defaults: the PPD file \"%s\" is not readable: %s on line %d\n",
                   path, ppdErrorString(status), line);
    return 0;
  }
  int count = 0;
  for (int i = 0; i < filterOptionCount(); ++i) {
    ppd_option_t* option = ppdFindOption(ppd, filterOptionName(i));
    if (option && option->defchoice[0]) count = cupsAddOption(option->keyword, option->defchoice, count, options);
  }
  // The model's head width is a fact of the printer, not a choice: the PPD
  // states it as an attribute, which a job's HeadDots can still override.
  ppd_attr_t* head = ppdFindAttr(ppd, kHeadDotsAttribute, nullptr);
  if (head && head->value) count = cupsAddOption("HeadDots", head->value, count, options);
  ppdClose(ppd);
  return count;
}

#pragma GCC diagnostic pop
