/*
 * Asks the local server for one printer's attributes and turns them into a single line on standard
 * output: name, state, since when, and the reasons that hold. The reply is owned here and deleted
 * once the line is built; without a reply nothing is printed and the result is false.
 */
#include "app/status_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/local_client.h"

namespace {

struct ReasonWords {
  const char* keyword;  // printer-state-reasons, without -report/-warning/-error
  const char* words;
};
constexpr ReasonWords kReasons[] = {
    {"media-empty", "out of paper"},      {"media-low", "paper near its end"},
    {"cover-open", "cover open"},         {"offline", "cannot be reached"},
    {"paused", "paused"},                 {"moving-to-paused", "pausing"},
    {"media-jam", "paper jam"},           {"identify-printer-requested", "identifying"},
};

const char* stateWords(int state) {
  switch (state) {
    case IPP_PSTATE_IDLE: return "idle";
    case IPP_PSTATE_PROCESSING: return "printing";
    default: return "stopped";
  }
}

}  // namespace

bool printPrinterStatus(int argc, char** argv) {
  ipp_t* response = localPrinterAttributes(printerArgument(argc, argv));
  if (!response) return false;
  const char* name = ippGetString(ippFindAttribute(response, "printer-name", IPP_TAG_NAME), 0, nullptr);
  int state = ippGetInteger(ippFindAttribute(response, "printer-state", IPP_TAG_ENUM), 0);
  std::string line = std::string(name ? name : "printer") + ": " + stateWords(state);
  if (ipp_attribute_t* changed = ippFindAttribute(response, "printer-state-change-date-time", IPP_TAG_DATE)) {
    char date[256];
    line += std::string(" since ") + httpGetDateString2(ippDateToTime(ippGetDate(changed, 0)), date, sizeof date);
  }
  std::string reasons;
  ipp_attribute_t* found = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; found && i < ippGetCount(found); ++i) {
    std::string keyword = ippGetString(found, i, nullptr);
    // A reason may carry its severity as an ending, which the table's keywords lack. Only an
    // ending is cut: "media-empty-error" becomes "media-empty" and so "out of paper", while
    // "-error" in the middle of a keyword stays.
    for (const char* suffix : {"-report", "-warning", "-error"}) {
      std::size_t at = keyword.rfind(suffix);
      if (at != std::string::npos && at + std::strlen(suffix) == keyword.size()) keyword.erase(at);
    }
    if (keyword == "none") continue;
    // A keyword not in the table is printed as it is. `words` may point into `keyword`, which
    // lives for one pass, so it is copied into `reasons` before the pass ends.
    const char* words = keyword.c_str();
    for (const ReasonWords& r : kReasons) {
      if (keyword == r.keyword) words = r.words;
    }
    reasons += std::string(reasons.empty() ? "" : ", ") + words;
  }
  if (!reasons.empty()) line += " - " + reasons;
  std::printf("%s.\n", line.c_str());
  ippDelete(response);
  return true;
}
