#include "app/pappl_fixes/job_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "app/disk_sync.h"
#include "app/job_attributes.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/pappl_fixes/server_stop.h"

// PAPPL 1.3.1's own, exported but not in its headers: a job made from
// request-like attributes, handed its document, and looked for to start.
extern "C" {
pappl_job_t* _papplJobCreate(pappl_printer_t* printer, int job_id, const char* username, const char* format,
                             const char* job_name, ipp_t* attrs);
void _papplJobSubmitFile(pappl_job_t* job, const char* filename);
void _papplPrinterCheckJobs(pappl_printer_t* printer);
}

namespace {

// The job attributes a print reads besides the vendor ones (job_attributes.h).
constexpr const char* kPrintAttributes[] = {
    "copies",          "media",         "media-col",        "orientation-requested", "print-color-mode",
    "print-content-optimize", "print-darkness", "print-quality", "print-scaling", "print-speed",
    "printer-resolution", "sides",       "page-ranges",      "output-bin",            "document-name",
};

std::mutex g_lock;
std::string g_folder;
std::set<std::pair<int, int>> g_recorded;
// The jobs found recorded at the start, by their numbers once made again,
// until each ends: they print before any job accepted since.
std::set<std::pair<int, int>> g_resuming;

std::string recordPath(int printerId, int jobId, const char* ext) {
  char name[64];
  std::snprintf(name, sizeof name, "/p%d-j%d.%s", printerId, jobId, ext);
  return g_folder + name;
}

bool syncFolder() { return syncToDisk(g_folder); }

// The document's bytes under the journal's name: a second link when the
// spool is on the same disk, a synced copy otherwise.
bool keepDocument(const char* from, const std::string& to) {
  unlink(to.c_str());
  if (link(from, to.c_str()) == 0) return syncToDisk(from);
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool copied = out >= 0;
  char buffer[65536];
  ssize_t bytes = 0;
  while (copied && (bytes = read(in, buffer, sizeof buffer)) != 0) {
    if (bytes < 0 && errno == EINTR) continue;
    copied = bytes > 0;
    for (ssize_t done = 0; copied && done < bytes;) {
      ssize_t written = write(out, buffer + done, static_cast<size_t>(bytes - done));
      if (written < 0 && errno == EINTR) continue;
      copied = written > 0;
      done += written;
    }
  }
  const int error = errno;
  close(in);
  copied = copied && fsync(out) == 0;
  if (out >= 0 && close(out) != 0) copied = false;
  if (!copied) {
    unlink(to.c_str());
    errno = error ? error : EIO;
  }
  return copied;
}

bool parseName(const char* name, int* printerId, int* jobId, const char* ext) {
  char tail[16] = "";
  if (std::sscanf(name, "p%d-j%d.%15s", printerId, jobId, tail) != 3) return false;
  return std::strcmp(tail, ext) == 0 && *printerId > 0 && *jobId > 0;
}

std::vector<std::pair<int, int>> listRecords() {
  std::vector<std::pair<int, int>> records;
  if (DIR* dir = opendir(g_folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      int printerId = 0, jobId = 0;
      if (parseName(entry->d_name, &printerId, &jobId, "job")) records.emplace_back(printerId, jobId);
    }
    closedir(dir);
  }
  std::sort(records.begin(), records.end());
  return records;
}

void removeRecord(int printerId, int jobId) {
  unlink(recordPath(printerId, jobId, "job").c_str());
  unlink(recordPath(printerId, jobId, "doc").c_str());
  g_recorded.erase({printerId, jobId});
  g_resuming.erase({printerId, jobId});
}

ipp_t* readRecord(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  ipp_t* record = ippNew();
  const ipp_state_t state = ippReadFile(fd, record);
  close(fd);
  if (state != IPP_STATE_DATA) {
    ippDelete(record);
    return nullptr;
  }
  return record;
}

const char* recordString(ipp_t* record, const char* name) {
  return ippGetString(ippFindAttribute(record, name, IPP_TAG_ZERO), 0, nullptr);
}

// A string for as long as the process runs: PAPPL may keep the pointers it
// is given for a job. One copy of each, a few per job made again.
const char* lasting(const char* text) {
  static std::set<std::string> kept;
  return text ? kept.insert(text).first->c_str() : nullptr;
}

// The record as a job is made from it, the way PAPPL makes one from a
// request: its job name and format where PAPPL looks for them (it keeps no
// copy of the strings it is passed), without the journal's own entries.
ipp_t* jobAttributes(ipp_t* record) {
  ipp_t* attrs = ippNew();
  for (ipp_attribute_t* attr = ippFirstAttribute(record); attr; attr = ippNextAttribute(record)) {
    const char* name = ippGetName(attr);
    if (!name || !std::strcmp(name, "printer-id") || !std::strcmp(name, "job-id") || !std::strcmp(name, "spool-file") ||
        !std::strcmp(name, "job-name"))
      continue;
    ippCopyAttribute(attrs, attr, 0);
  }
  // The name as a job's own attribute: PAPPL lists a job's name from there,
  // and takes it from a request's operation attributes only as it answers one.
  if (const char* jobName = recordString(record, "job-name"))
    ippAddString(attrs, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, jobName);
  return attrs;
}

}  // namespace

void openJobJournal(pappl_system_t* system, const std::string& stateFile) {
  std::lock_guard<std::mutex> lock(g_lock);
  const std::size_t slash = stateFile.rfind('/');
  g_folder = (slash == std::string::npos ? std::string(".") : stateFile.substr(0, slash)) + "/jobs";
  if (mkdir(g_folder.c_str(), 0700) != 0 && errno != EEXIST)
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to make the job folder '%s': %s", g_folder.c_str(),
             std::strerror(errno));
  for (const auto& record : listRecords()) g_recorded.insert(record);
  g_resuming = g_recorded;
}

bool recordJob(pappl_job_t* job, const char* spoolFile, std::string* why) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const int printerId = papplPrinterGetID(printer);
  const int jobId = papplJobGetID(job);
  std::lock_guard<std::mutex> lock(g_lock);
  const std::string document = recordPath(printerId, jobId, "doc");
  const std::string path = recordPath(printerId, jobId, "job");
  const std::string temporary = path + ".new";
  if (g_folder.empty()) {
    *why = "the job folder is not open";
    return false;
  }
  if (!keepDocument(spoolFile, document)) {
    *why = std::string("the document could not be kept: ") + std::strerror(errno);
    return false;
  }

  ipp_t* record = ippNew();
  ippAddInteger(record, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", printerId);
  ippAddInteger(record, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(record, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               papplJobGetUsername(job) ? papplJobGetUsername(job) : "guest");
  ippAddString(record, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
               papplJobGetName(job) ? papplJobGetName(job) : "Untitled");
  ippAddString(record, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, papplJobGetFormat(job));
  ippAddString(record, IPP_TAG_OPERATION, IPP_TAG_TEXT, "spool-file", nullptr, spoolFile);
  ippAddSeparator(record);
  auto keep = [&](const char* name) {
    if (ipp_attribute_t* attr = papplJobGetAttribute(job, name)) {
      if (ipp_attribute_t* copy = ippCopyAttribute(record, attr, 0)) ippSetGroupTag(record, &copy, IPP_TAG_JOB);
    }
  };
  for (const char* name : kPrintAttributes) keep(name);
  for (int i = 0; i < vendorAttributeCount(); ++i) keep(vendorAttributeName(i));

  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ippWriteFile(fd, record) == IPP_STATE_DATA;
  int error = errno;
  written = written && fsync(fd) == 0;
  if (!written) error = errno;
  if (fd >= 0 && close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  ippDelete(record);
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (written && !syncFolder()) {
    written = false;
    error = errno;
    unlink(path.c_str());
  }
  if (!written) {
    unlink(temporary.c_str());
    unlink(document.c_str());
    *why = std::string("the job could not be recorded: ") + std::strerror(error ? error : EIO);
    return false;
  }
  g_recorded.insert({printerId, jobId});
  return true;
}

void forgetJob(pappl_system_t* system, int printerId, int jobId) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_recorded.count({printerId, jobId}) == 0) return;
  }
  // Looked up by number: the job and its printer may be gone by now.
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
  pappl_job_t* job = printer ? papplPrinterFindJob(printer, jobId) : nullptr;
  if (job) {
    const ipp_jstate_t state = papplJobGetState(job);
    if (state < IPP_JSTATE_CANCELED) return;
    if (state == IPP_JSTATE_ABORTED && serverStopping(system)) return;
  } else if (printer && serverStopping(system)) {
    return;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_recorded.count({printerId, jobId}) == 0) return;
  removeRecord(printerId, jobId);
  syncFolder();
}

void forgetEndedJobs(pappl_system_t* system) {
  for (const auto& record : recordedJobs()) forgetJob(system, record.first, record.second);
}

std::set<std::pair<int, int>> recordedJobs() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_recorded;
}

void reserveRecordedJobNumbers(pappl_system_t* system) {
  std::map<int, int> highest;
  for (const auto& record : recordedJobs()) highest[record.first] = std::max(highest[record.first], record.second);
  for (const auto& printerHighest : highest) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerHighest.first, nullptr);
    if (printer && papplPrinterGetNextJobID(printer) <= printerHighest.second)
      papplPrinterSetNextJobID(printer, printerHighest.second + 1);
  }
}

void resumeRecordedJobs(pappl_system_t* system) {
  std::set<pappl_printer_t*> resumed;
  std::unique_lock<std::mutex> lock(g_lock);
  // Only what was recorded before the start: a job accepted since is
  // recorded too, and already on its way.
  const std::set<std::pair<int, int>> found = g_resuming;
  for (const auto& key : found) {
    const int printerId = key.first;
    int jobId = key.second;
    const std::string path = recordPath(printerId, jobId, "job");
    const std::string document = recordPath(printerId, jobId, "doc");
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
    ipp_t* record = readRecord(path);
    struct stat info;
    if (!printer || !record || stat(document.c_str(), &info) != 0) {
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Job %d of printer %d, accepted before the restart, cannot print: %s.",
               jobId, printerId,
               !printer ? "its printer is gone" : !record ? "its record is unreadable" : "its document is gone");
      ippDelete(record);
      removeRecord(printerId, jobId);
      continue;
    }
    // A number an ended job of PAPPL's loaded history holds is not taken twice.
    if (papplPrinterFindJob(printer, jobId)) jobId = 0;
    // A spool file the job had before the stop is the document's other name.
    if (const char* spoolFile = recordString(record, "spool-file")) unlink(spoolFile);
    // PAPPL takes a job made under a number of the caller's for an ended one
    // (from its saved history) and never prints it: the number is set as the
    // printer's next instead, and put back after.
    const int next = papplPrinterGetNextJobID(printer);
    if (jobId) papplPrinterSetNextJobID(printer, jobId);
    ipp_t* attrs = jobAttributes(record);
    pappl_job_t* job = _papplJobCreate(printer, 0, lasting(recordString(record, "requesting-user-name")),
                                       lasting(recordString(record, "document-format")),
                                       lasting(recordString(record, "job-name")), attrs);
    ippDelete(attrs);
    ippDelete(record);
    if (papplPrinterGetNextJobID(printer) < next) papplPrinterSetNextJobID(printer, next);
    if (!job) {
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Job %d of printer %d, accepted before the restart, could not be made again.",
               key.second, printerId);
      removeRecord(printerId, key.second);
      continue;
    }
    std::string file = document;
    if (papplJobGetID(job) == key.second) {
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Accepted before the restart; printing now.");
    } else {
      file = recordPath(printerId, papplJobGetID(job), "doc");
      std::rename(document.c_str(), file.c_str());
      std::rename(path.c_str(), recordPath(printerId, papplJobGetID(job), "job").c_str());
      syncFolder();
      g_recorded.erase(key);
      g_recorded.insert({printerId, papplJobGetID(job)});
      g_resuming.erase(key);
      g_resuming.insert({printerId, papplJobGetID(job)});
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Accepted before the restart as job %d; printing now.", key.second);
    }
    queueArrivingJob(job);
    _papplJobSubmitFile(job, file.c_str());
    resumed.insert(printer);
  }
  lock.unlock();
  // PAPPL looks for a job to start only when asked, as after a request.
  for (pappl_printer_t* printer : resumed) _papplPrinterCheckJobs(printer);
}

bool recordedJobGoesFirst(int printerId, int jobId) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_resuming.count({printerId, jobId})) return false;
  for (const auto& key : g_resuming) {
    if (key.first == printerId) return true;
  }
  return false;
}
