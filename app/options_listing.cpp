/*
 * Turns one answer from the server into lines of options. Each vendor attribute's "-supported"
 * values are paired with its "-default": a range becomes one line, other values one line per
 * keyword. The words beside them come from receiptSettingLabel.
 */
#include "app/options_listing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/job_attributes.h"
#include "app/local_client.h"
#include "app/web_strings.h"

namespace {

// The width is a minimum: an option longer than 42 characters pushes its words to the right and is
// not cut.
void printLine(const std::string& option, const char* words) {
  std::printf("  %-42s %s\n", option.c_str(), words ? words : "");
}

}  // namespace

bool printReceiptOptions(int argc, char** argv) {
  ipp_t* response = localPrinterAttributes(printerArgument(argc, argv));
  bool found = response != nullptr;
  if (found) {
    std::printf("\nReceipt options:\n");
    for (int i = 0; i < vendorAttributeCount(); ++i) {
      std::string attribute = vendorAttributeName(i);
      ipp_attribute_t* supported = ippFindAttribute(response, (attribute + "-supported").c_str(), IPP_TAG_ZERO);
      ipp_attribute_t* defaults = ippFindAttribute(response, (attribute + "-default").c_str(), IPP_TAG_ZERO);
      if (!supported) continue;
      char value[256] = "";
      // The default as text serves both branches: printed for a range, compared with each keyword
      // otherwise. It stays empty, and marks no keyword, when the printer reports none.
      if (defaults) ippAttributeString(defaults, value, sizeof value);
      const char* label = receiptSettingLabel(attribute.c_str());
      // A range has bounds and no keywords, so 0 to 8 with default 2 prints as "=0 to 8" and
      // "(default 2)".
      if (ippGetValueTag(supported) == IPP_TAG_RANGE) {
        int upper = 0;
        int lower = ippGetRange(supported, 0, &upper);
        std::string line = "-o " + attribute + "=" + std::to_string(lower) + " to " + std::to_string(upper);
        printLine(line, (std::string(label ? label : "") + " (default " + value + ")").c_str());
        continue;
      }
      for (int j = 0; j < ippGetCount(supported); ++j) {
        const char* keyword = ippGetString(supported, j, nullptr);
        std::string line = "-o " + attribute + "=" + keyword + (std::strcmp(keyword, value) == 0 ? " (default)" : "");
        // A value's words are looked up as "attribute.keyword"; without any, the keyword itself is
        // shown.
        std::string words = std::string(label ? label : "") + ": " +
                            (receiptSettingLabel((attribute + "." + keyword).c_str()) ?: keyword);
        printLine(line, words.c_str());
      }
    }
  }
  // ippDelete accepts null, so the unreachable case needs no branch.
  ippDelete(response);
  return found;
}
