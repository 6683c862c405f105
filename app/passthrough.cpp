#include "app/passthrough.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/pappl_fixes/job_gate.h"
#include "app/printer_link.h"
#include "app/printer_write.h"
#include "printer/status_query_finder.h"

bool printRawDocument(pappl_job_t* job, pappl_pr_options_t* /*options*/, pappl_device_t* device) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) sends nothing.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  if (!waitUntilPrinterReady(job, device)) return false;
  int fd = open(papplJobGetFilename(job), O_RDONLY);
  if (fd < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the document: %s", std::strerror(errno));
    return false;
  }
  papplJobSetImpressions(job, 1);
  char buffer[65536];
  bool sent = true;
  // The printer answers every DLE EOT n in the document.
  StatusQueryFinder finder;
  std::size_t queries = 0;
  for (;;) {
    ssize_t bytes = read(fd, buffer, sizeof buffer);
    if (bytes < 0 && errno == EINTR) continue;
    if (bytes < 0) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to read the document: %s", std::strerror(errno));
      sent = false;
    }
    if (bytes <= 0) break;
    if (papplJobIsCanceled(job)) break;
    if (!writeToPrinter(job, device, buffer, static_cast<size_t>(bytes))) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send %d bytes to the printer.", static_cast<int>(bytes));
      sent = false;
      break;
    }
    queries += finder.feed(std::string_view(buffer, static_cast<size_t>(bytes))).size();
  }
  close(fd);
  // A printer that took not all of the job owes no answers worth a wait.
  if (sent) collectJobReplies(job, device, queries);
  if (sent) papplJobSetImpressionsCompleted(job, 1);
  noteJobSent(job, sent);
  return sent;
}
