// tillprint: CUPS filter from CUPS raster to ESC/POS for thermal receipt printers.
//   tillprint job-id user title copies options [file]
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "driver/filter_run.h"
#include "driver/job.h"
#include "driver/raster_input.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fputs("ERROR: tillprint job-id user title copies options [file]\n", stderr);
    return 1;
  }

  int fd = 0;
  if (argc == 7) {
    fd = open(argv[6], O_RDONLY);
    if (fd < 0) {
      std::perror("ERROR: Unable to open raster file - ");
      sleep(1);
      return 1;
    }
  }

  int status = runFilterJob(argc, argv, fd, [fd](const JobContext& job, ReceiptJob* receipt) {
    RasterInput input;
    cups_raster_t* ras = openBufferedRaster(&input, fd);
    PagePrintHandler(ras, job, receipt);
    cupsRasterClose(ras);
    return true;
  });
  if (fd != 0) close(fd);
  return status;
}
