#include "app/passthrough.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/job_printing.h"
#include "app/job_retry.h"
#include "app/pappl_fixes/job_gate.h"
#include "bitmap/receipt_job.h"
#include "printer/framing.h"

namespace {

// Sends the document's bytes once; false when it can't be read or the
// printer stream fails.
bool sendDocument(pappl_job_t* job, int fd, std::FILE* out) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to read the document: %s", std::strerror(errno));
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t bytes = read(fd, buffer, sizeof buffer);
    if (bytes < 0 && errno == EINTR) continue;
    if (bytes < 0) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to read the document: %s", std::strerror(errno));
      return false;
    }
    if (bytes == 0) return std::fflush(out) == 0;
    if (papplJobIsCanceled(job)) return true;
    if (std::fwrite(buffer, 1, static_cast<size_t>(bytes), out) != static_cast<size_t>(bytes)) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send %d bytes to the printer.", static_cast<int>(bytes));
      return false;
    }
  }
}

}  // namespace

bool printRawDocument(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) sends nothing.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the document: %s", std::strerror(errno));
    return false;
  }
  unsigned copies = options->copies > 0 ? static_cast<unsigned>(options->copies) : 1U;
  if (copies > kMaxCopies) copies = kMaxCopies;
  papplJobSetImpressions(job, static_cast<int>(copies));
  // The document goes as it is, once per copy; with a cut per copy the job's
  // cut parts the copies, as the engine parts a page's copies.
  bool sent = printKeepingJob(job, device, [&](pappl_device_t* connection) {
    return sendToPrinter(job, connection, options, [&](const JobContext& context) {
      for (unsigned copy = 1; copy <= copies && !context.isCanceled(); ++copy) {
        if (!sendDocument(job, fd, context.out)) return false;
        if (context.isCanceled()) break;
        papplJobSetImpressionsCompleted(job, 1);
        if (context.settings.cutEach == 1 && copy < copies) cutReceipt(context);
      }
      return true;
    });
  });
  close(fd);
  return sent;
}
