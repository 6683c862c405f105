// What the picture, text and PDF filters share: the job's arguments, the paper
// the queue's PPD describes, and their pages printed through the engine's job
// in their own process, as the raster filter prints its pages.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "document/document_bytes.h"
#include "document/grey_picture.h"
#include "driver/filter_run.h"
#include "printer/page_source.h"

// The paper as the queue's PPD and the job's options describe it.
struct Paper {
  unsigned dots = 576;  // printable width, whole bytes of dots as a band carries them
  unsigned dpi = 203;
  std::string model;    // the PPD's NickName; empty without a PPD
  int textSize = 12;    // TextSize: 12 the normal character cell, 9 the small one
  bool collate = false;  // copies of a document of several pages come out whole, one after another
                         // (the job's multiple-document-handling or Collate)
  // Each option of the PPD with the text of its chosen value, in the PPD's order.
  std::vector<std::pair<std::string, std::string>> settings;
};

// The job as the spooler starts a filter: tillprint-X job-id user title copies options [file].
struct DocumentJob {
  int argc = 0;
  char** argv = nullptr;
  const char* options() const { return argc > 5 ? argv[5] : ""; }
  const char* file() const { return argc > 6 ? argv[6] : nullptr; }
};

// Checks the argument count; false after an ERROR: line with the usage.
bool checkArguments(const DocumentJob& job, const char* program);

// The document's bytes, from the named file or standard input. False with a
// sentence in `error` when they can't be read or are more than kMaxDocumentBytes.
bool readDocument(const DocumentJob& job, std::vector<unsigned char>* bytes, std::string* error);

// The paper of the queue's PPD (the PPD environment variable) with the job's
// options marked; the 72 mm paper at 203 dpi without one.
Paper paperOf(const DocumentJob& job);

// Prints the pages as the raster filter prints a raster of them, with the
// job's arguments and `leadingOptions` ahead of the job's own (they win):
// settings, status checks, copies, cuts and cancel alike. The exit status.
int printPages(const DocumentJob& job, std::vector<GreyPicture> pages, const Paper& paper,
               const std::string& leadingOptions);
// The job's run with `print` called once the printer is ready, as the raster
// filter reads its raster only then: for a document still being made by the
// filter before (a PDF from PostScript) when the job starts.
int printWhenReady(const DocumentJob& job, const std::string& leadingOptions, const PrintPages& print);
// Whether the copies of a document of `pages` pages print collated: the whole
// document once per copy, as the job or the queue asks (up to 1000 pages in
// all; past that each page prints its copies together).
bool collates(const DocumentJob& job, const Paper& paper, std::size_t pages);
// Prints the source's pages, each as many times as the copies argument says,
// or, `collated`, the whole source once per copy (it must rewind).
void printWithCopies(const DocumentJob& job, PageSource& pages, ReceiptJob* receipt, bool collated);

// A document that cannot be printed: its ERROR: line, then what a job with no
// page sends (the printer is left ready, no drawer kick, no cut); status 1.
int refuseDocument(const DocumentJob& job, const std::string& why);
