// The app's side of the engine's job: for any document it builds what the job
// is handed (the job's settings, the device stream, PAPPL's word on a cancel,
// the job's log) and turns how the job went into the job's state and message.
// The document handlers only adapt their format to pages, or send raw bytes.
#pragma once

#include <pappl/pappl.h>

#include <vector>

#include <functional>

#include "printer/page_source.h"
#include "settings/job_context.h"

// A document's pages, and why the document could not be read whole.
class DocumentPages : public PageSource {
 public:
  // Why a page was turned away or the document was cut short, as the job's
  // message; null while it reads whole. A source that has one gives no more pages.
  virtual const char* problem() const { return nullptr; }
  // True for a page that is the receipt, white rows and all (a picture's, as
  // the picture filter sends it): no blank row of it is trimmed.
  virtual bool keepsBlankRows() const { return false; }
};

// Marks the job as refused for its document, saying why; returns false.
bool refuseDocument(pappl_job_t* job, const char* message);

// The job's spooled document whole in `bytes`; false, the job refused with
// the reason, when it cannot be opened ("Unable to open the `kind` document.")
// or read.
bool readJobDocument(pappl_job_t* job, const char* kind, std::vector<unsigned char>* bytes);

// Prints the source's pages through the engine's job, IPP copies of each.
// True when the job printed or was cancelled; false, with the job's message
// saying why, when it printed nothing or a page was refused.
bool printPages(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options, DocumentPages& source);

// Opens the job's printer stream and settings as printPages does and runs
// `send` with them: for a document whose bytes go as they are. True when the
// bytes went out.
bool sendToPrinter(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                   const std::function<bool(const JobContext&)>& send);
