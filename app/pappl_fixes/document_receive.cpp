#include "app/pappl_fixes/document_receive.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/pappl_fixes/job_gate.h"
#include "app/pappl_fixes/job_journal.h"
#include "app/pappl_fixes/job_key.h"

// Every document is spooled to a file, raster too (the raster reader prints
// it from there), and a job whose document did not come whole is ended the
// way Cancel-Job ends one, taking the printer's lock alone.

// PAPPL 1.3.1's own functions, exported but not in its headers: the first
// three are called here, the last two are the ones the program replaces.
extern "C" {
void _papplJobSubmitFile(pappl_job_t* job, const char* filename);
void _papplJobSetState(pappl_job_t* job, ipp_jstate_t state);
const char* _papplJobReasonString(pappl_jreason_t reason);
void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job);
bool _papplClientHaveDocumentData(pappl_client_t* client);
}

namespace {

// Space the spool's disk keeps free after a document: the state file, the
// logs and the rest of the system still need to write.
constexpr unsigned long long kSpoolReserveBytes = 64ULL << 20;

// Bytes the spool file's disk can take before it is down to the reserve.
unsigned long long spoolRoom(int fd) {
  struct statvfs disk;
  if (fstatvfs(fd, &disk) != 0) return ~0ULL;  // unknown: the writes report a full disk
  unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  return free > kSpoolReserveBytes ? free - kSpoolReserveBytes : 0;
}

std::mutex g_arrivingLock;
std::set<std::pair<int, int>> g_arriving;  // printer and job numbers

// Marks a job's document as arriving for as long as it is in scope.
class Arriving {
 public:
  explicit Arriving(pappl_job_t* job) : key_(jobKey(job)) {
    std::lock_guard<std::mutex> lock(g_arrivingLock);
    g_arriving.insert(key_);
  }
  ~Arriving() {
    std::lock_guard<std::mutex> lock(g_arrivingLock);
    g_arriving.erase(key_);
  }
  Arriving(const Arriving&) = delete;
  Arriving& operator=(const Arriving&) = delete;

 private:
  std::pair<int, int> key_;
};

const char* stateText(ipp_jstate_t state) {
  switch (state) {
    case IPP_JSTATE_PENDING: return "Job pending.";
    case IPP_JSTATE_HELD: return "Job held.";
    case IPP_JSTATE_PROCESSING: return "Job printing.";
    case IPP_JSTATE_STOPPED: return "Job stopped.";
    case IPP_JSTATE_CANCELED: return "Job canceled.";
    case IPP_JSTATE_ABORTED: return "Job aborted.";
    case IPP_JSTATE_COMPLETED: return "Job completed.";
  }
  return "Job pending.";
}

// The job's number, address and state, as PAPPL answers a document. The
// message is the state's own: the job's may change under a printing thread.
void addJobAttributes(pappl_client_t* client, pappl_job_t* job) {
  ipp_t* response = papplClientGetResponse(client);
  if (!response) return;
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", papplJobGetID(job));
  const ipp_jstate_t state = papplJobGetState(job);
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
  ippAddString(response, IPP_TAG_JOB, IPP_TAG_TEXT, "job-state-message", nullptr, stateText(state));
  const pappl_jreason_t reasons = papplJobGetReasons(job);
  ipp_attribute_t* listed = nullptr;
  for (unsigned bit = 1; bit && bit <= PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED; bit <<= 1) {
    if (!(reasons & bit)) continue;
    const char* word = _papplJobReasonString(static_cast<pappl_jreason_t>(bit));
    if (listed) {
      ippSetString(response, &listed, ippGetCount(listed), word);
    } else {
      listed = ippAddString(response, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, word);
    }
  }
  if (!listed) ippAddString(response, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, "none");
  if (const char* uri = ippGetString(papplJobGetAttribute(job, "job-uri"), 0, nullptr))
    ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, uri);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Ends a job as aborted with its message: papplJobCancel (the printer's
// lock, then the job's, and no other) moves the job to the ended ones, and
// it is then marked aborted, as PAPPL marks such a job.
void endAborted(pappl_job_t* job, const char* message) {
  papplJobSetMessage(job, "%s", message);
  papplJobCancel(job);
  _papplJobSetState(job, IPP_JSTATE_ABORTED);
}

// Ends a job whose document did not come whole, once the client has its
// answer: the rest of the request is read and dropped first.
void abortJob(pappl_client_t* client, pappl_job_t* job, const char* why) {
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Aborting job: %s", why);
  http_t* http = papplClientGetHTTP(client);
  if (httpGetState(http) == HTTP_STATE_POST_RECV) {
    char rest[8192];
    while (httpRead2(http, rest, sizeof rest) > 0) {
    }
  }
  endAborted(job, why);
  addJobAttributes(client, job);
}

// PAPPL 1.3.1 marks a job aborted when a Send-Document brings no data and
// the job has no document yet (ipptool's ipp-everywhere.test does this), but
// leaves it among the printer's active jobs: it keeps the printer's device
// open after every later job, so their receipts were never finished. Once
// PAPPL has marked it, the job is moved to the ended ones here.
void finishEmptyDocumentJob(pappl_system_t* system, int printerId, int jobId) {
  for (int look = 0; look < 200; ++look) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
    pappl_job_t* job = printer ? papplPrinterFindJob(printer, jobId) : nullptr;
    if (!job) return;
    const ipp_jstate_t state = papplJobGetState(job);
    if (state == IPP_JSTATE_ABORTED) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Aborting job: no document came with its last Send-Document.");
      endAborted(job, "No document came for this job.");
      return;
    }
    if (state != IPP_JSTATE_HELD) return;
    usleep(10000);
  }
}

}  // namespace

// The program's own, as PAPPL's: whether the request still has data to read.
// A Send-Document without any, for a job without a document, is followed
// until PAPPL has marked the job aborted.
bool _papplClientHaveDocumentData(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  char next;
  if (httpGetState(http) == HTTP_STATE_POST_RECV && httpPeek(http, &next, 1) > 0) return true;
  pappl_job_t* job = papplClientGetJob(client);
  const char* file = job ? papplJobGetFilename(job) : nullptr;
  if (papplClientGetOperation(client) == IPP_OP_SEND_DOCUMENT && job && (!file || !*file)) {
    pappl_system_t* system = papplClientGetSystem(client);
    const int printerId = papplPrinterGetID(papplJobGetPrinter(job));
    const int jobId = papplJobGetID(job);
    try {
      std::thread(finishEmptyDocumentJob, system, printerId, jobId).detach();
    } catch (const std::system_error&) {
      // The upkeep finds the job within a few seconds.
    }
  }
  return false;
}

bool documentArriving(pappl_job_t* job) {
  const std::pair<int, int> key = jobKey(job);
  std::lock_guard<std::mutex> lock(g_arrivingLock);
  return g_arriving.count(key) > 0;
}

void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job) {
  Arriving arriving(job);
  char filename[1024];
  // In the system's spool folder, named for the job and its format.
  int fd = papplJobOpenFile(job, filename, sizeof filename, nullptr, nullptr, "w");
  if (fd < 0) {
    papplClientRespondIPP(client, IPP_STATUS_ERROR_INTERNAL, "Unable to create print file: %s", std::strerror(errno));
    abortJob(client, job, "The document could not be stored.");
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Created job file \"%s\", format \"%s\".", filename, papplJobGetFormat(job));

  http_t* http = papplClientGetHTTP(client);
  // Checked before a byte is stored, and again as the bytes come.
  const unsigned long long room = spoolRoom(fd);
  char buffer[8192];
  ssize_t bytes = 0;
  unsigned long long total = 0;
  bool stored = true;
  const char* refusal = nullptr;
  ipp_status_t refusalStatus = IPP_STATUS_OK;
  while ((bytes = httpRead2(http, buffer, sizeof buffer)) > 0) {
    total += static_cast<unsigned long long>(bytes);
    if (total > kMaxSpooledBytes) {
      refusalStatus = IPP_STATUS_ERROR_REQUEST_ENTITY;
      refusal = "The document is larger than 64 MiB, more than a receipt printer is sent.";
      break;
    }
    if (total > room) {
      refusalStatus = IPP_STATUS_ERROR_TEMPORARY;
      refusal = "The print spool's disk is nearly full: the document was not stored.";
      break;
    }
    if (!writeAll(fd, buffer, static_cast<size_t>(bytes))) {
      stored = false;
      break;
    }
  }
  const int error = errno;
  if (refusal) {
    close(fd);
    unlink(filename);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", refusal);
    papplClientRespondIPP(client, refusalStatus, "%s", refusal);
    abortJob(client, job, refusal);
    return;
  }
  // libcups leaves the request's receiving state once the whole body came;
  // a client that hung up halfway leaves it there, with no error.
  if (bytes == 0 && stored && httpGetState(http) == HTTP_STATE_POST_RECV) bytes = -1;
  if (close(fd) != 0) stored = false;
  if (!stored || bytes < 0) {
    unlink(filename);
    if (bytes < 0) {
      papplClientRespondIPP(client, IPP_STATUS_ERROR_INTERNAL, "Unable to read print file.");
      abortJob(client, job, "The client stopped sending the document.");
    } else {
      papplClientRespondIPP(client, IPP_STATUS_ERROR_INTERNAL, "Unable to write print file: %s", std::strerror(error));
      abortJob(client, job, "The document could not be stored.");
    }
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Received %llu bytes of document data.", total);

  // A job cancelled while its document came is over; its file is not
  // handed on, or PAPPL would mark the ended job pending again.
  if (papplJobIsCanceled(job) || papplJobGetState(job) >= IPP_JSTATE_CANCELED) {
    unlink(filename);
  } else if (std::string why; !recordJob(job, filename, &why)) {
    // Accepted means printed whatever stops the server: a job that cannot
    // be kept on disk is not accepted.
    unlink(filename);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Job not accepted: %s.", why.c_str());
    papplClientRespondIPP(client, IPP_STATUS_ERROR_TEMPORARY, "The job was not accepted: %s.", why.c_str());
    abortJob(client, job, "The job could not be kept on disk.");
    return;
  } else {
    queueArrivingJob(job);
    _papplJobSubmitFile(job, filename);
  }
  papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
  addJobAttributes(client, job);
}
