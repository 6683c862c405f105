#include "app/job_printing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/device_stream.h"
#include "app/job_attributes.h"
#include "app/job_trace.h"
#include "app/printer_link.h"
#include "app/printer_write.h"
#include "bitmap/receipt_job.h"
#include "document/document_bytes.h"
#include "settings/job_settings.h"

namespace {

// The copies IPP asks for; the engine holds each page to its own bound.
unsigned copiesOf(const pappl_pr_options_t* options) {
  return options->copies > 0 ? static_cast<unsigned>(options->copies) : 1U;
}

// Every page is printed as many times as the job's IPP copies say, whatever
// count the document's own page headers carry.
class CopiesSource : public PageSource {
 public:
  CopiesSource(PageSource& pages, unsigned copies) : pages_(pages), copies_(copies) {}
  bool nextPage(cups_page_header2_t* header) override {
    if (!pages_.nextPage(header)) return false;
    header->NumCopies = copies_;
    return true;
  }
  bool readRow(unsigned char* row, unsigned keep) override { return pages_.readRow(row, keep); }

 private:
  PageSource& pages_;
  unsigned copies_;
};

// The job's printer stream and settings, open from the vendor values' check
// to the collection of the printer's answers.
class JobOutput {
 public:
  JobOutput(pappl_job_t* job, pappl_device_t* device) : job_(job), device_(device) {}
  ~JobOutput() {
    if (stream_) std::fclose(stream_);
  }
  JobOutput(const JobOutput&) = delete;
  JobOutput& operator=(const JobOutput&) = delete;

  // False, with the job's log and message saying why, when the job cannot print.
  bool open(const pappl_pr_options_t* options, bool keepBlankRows = false) {
    cups_option_t* values = nullptr;
    int valueCount = jobVendorValues(job_, options, &values);
    char message[512];
    if (!vendorValuesSupported(valueCount, values, message, sizeof message)) {
      cupsFreeOptions(valueCount, values);
      papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", message);
      papplJobSetMessage(job_, "%s", message);
      papplJobSetReasons(job_, PAPPL_JREASON_ERRORS_DETECTED, PAPPL_JREASON_NONE);
      return false;
    }
    // No receipt goes into a printer without paper or with its cover open.
    if (!waitUntilPrinterReady(job_, device_)) {
      cupsFreeOptions(valueCount, values);
      return false;
    }
    jobSettings(job_, options, valueCount, values, &settings_);
    cupsFreeOptions(valueCount, values);
    if (keepBlankRows) settings_.blankSpace = 0;
    stream_ = openDeviceStream(device_, &queries_, job_);
    if (!stream_) {
      papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "Unable to open a stream to the printer.");
      return false;
    }
    return true;
  }

  JobContext context() {
    pappl_job_t* job = job_;
    return JobContext{settings_, stream_, [job] { return papplJobIsCanceled(job); },
                      jobTrace(job),
                      [this](JobMessage kind, const char* text) { report(kind, text); }};
  }

  // Sends what the stream holds and collects the printer's answers; true
  // when every byte went out.
  bool close() {
    bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    if (!written) papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "Unable to send the job to the printer.");
    std::fclose(stream_);
    stream_ = nullptr;
    // The job is done when the printer has its bytes, not the connection.
    if (written && !waitUntilPrinterTook(job_, device_)) written = false;
    // A printer that took not all of the job owes no answers worth a wait.
    if (written) collectJobReplies(job_, device_, queries_);
    return written;
  }

  // The first page the engine refused, as the job's message.
  const std::string& refusal() const { return refusal_; }

 private:
  void report(JobMessage kind, const char* text) {
    switch (kind) {
      case JobMessage::Page:
        papplJobSetImpressionsCompleted(job_, 1);
        break;
      case JobMessage::Info:
        papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "%s.", text);
        break;
      case JobMessage::Warning:
        papplLogJob(job_, PAPPL_LOGLEVEL_WARN, "%s.", text);
        break;
      case JobMessage::Error:
        papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s.", text);
        if (refusal_.empty()) refusal_ = std::string(text) + ".";
        break;
    }
  }

  pappl_job_t* job_;
  pappl_device_t* device_;
  ST_Print_Setting settings_;
  std::FILE* stream_ = nullptr;
  std::size_t queries_ = 0;  // DLE EOT n in the bytes sent, each answered
  std::string refusal_;
};

}  // namespace

bool refuseDocument(pappl_job_t* job, const char* message) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message);
  papplJobSetMessage(job, "%s", message);
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

bool readJobDocument(pappl_job_t* job, const char* kind, std::vector<unsigned char>* bytes) {
  int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuseDocument(job, (std::string("Unable to open the ") + kind + " document.").c_str());
  std::string error;
  bool read = readDocumentBytes(fd, bytes, &error);
  close(fd);
  return read || refuseDocument(job, error.c_str());
}

bool printPages(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options, DocumentPages& source) {
  JobOutput output(job, device);
  if (!output.open(options, source.keepsBlankRows())) return false;
  JobContext context = output.context();
  ReceiptJob receipt(context, RefusedPage::EndsJob);
  receipt.start();
  CopiesSource pages(source, copiesOf(options));
  receipt.printPages(pages);
  JobEnd end = receipt.finish();
  bool written = output.close();
  if (papplJobIsCanceled(job)) return true;
  if (receipt.refusedPage()) return refuseDocument(job, output.refusal().c_str());
  if (source.problem()) return refuseDocument(job, source.problem());
  if (end == JobEnd::NoPage) {
    refuseDocument(job, "The document has no page to print.");
    return false;
  }
  noteJobSent(job, written);
  return written;
}

bool sendToPrinter(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                   const std::function<bool(const JobContext&)>& send) {
  JobOutput output(job, device);
  if (!output.open(options)) return false;
  bool sent = send(output.context());
  bool written = output.close() && sent;
  noteJobSent(job, written);
  return written;
}
