// The receipt options, each written once: its PPD keyword and choices, its
// IPP attribute and keywords or range, the words shown for it, and its
// defaults per command set. The filter's option parsing, the PPD source, the
// printer application's attributes and web words, and docs/options.md follow it.
#pragma once

#include <cups/cups.h>

#include <cstdint>

#include "settings/job_settings.h"

// One PPD choice: its value as the filter parses it and its words in the PPD.
struct PpdChoice {
  int value;
  const char* text;
  const char* standardText;  // on the standard ESC/POS models, where it differs; null: the same
};

// One IPP keyword and the option value it stands for.
struct IppKeyword {
  const char* keyword;
  int value;          // kByQuality: print-quality chooses
  const char* words;  // for the web page and `tillprint-app options`
  bool cutEach;       // also sets CutEach=1 (paper-cut's per-receipt cuts)
};

// An IPP keyword value that leaves the option to print-quality.
constexpr int kByQuality = -1;

struct ReceiptOption {
  const char* ppdKeyword;  // also the filter's option name
  const char* ppdText;
  const char* ppdGroup;    // "Name/Text"
  std::int32_t ST_Print_Setting::*field;
  int builtIn;             // the filter's value when neither queue nor job names it
  bool vendorOnly;         // offered only where the vendor command set is the default
  const PpdChoice* choices;
  int choiceCount;
  int ppdDefault[2];       // the PPDs' default, indexed by kVendorCommands, kStandardCommands

  const char* ippName;     // null: not an IPP attribute of the printer application
  const char* ippWords;
  const IppKeyword* keywords;  // null: an integer from ippLow to ippHigh
  int keywordCount;
  int ippLow, ippHigh;
  const char* ippDefault[2];   // a new printer's default, as text, per command set
};

// In the order the PPDs list them.
extern const ReceiptOption kReceiptOptions[];
extern const int kReceiptOptionCount;

// The IPP attributes in the order the web page and `options` show them.
int ippOptionCount();
const ReceiptOption& ippOption(int index);

// The row for a PPD keyword or an IPP attribute name; null when there is none.
const ReceiptOption* findReceiptOption(const char* ppdKeyword);
const ReceiptOption* findIppOption(const char* ippName);
const IppKeyword* findIppKeyword(const ReceiptOption& option, const char* keyword);

// Empty when `value` is one the IPP attribute takes; otherwise what it takes
// ("one of none, start, end", "from 0 to 9").
const char* ippValueProblem(const ReceiptOption& option, const char* value, char* text, size_t size);

// What a job of the printer application asks for, as IPP gives it.
struct IppJobValues {
  int vendorCount = 0;
  cups_option_t* vendor = nullptr;  // NAME=VALUE of the vendor attributes, each checked
  ipp_quality_t quality = IPP_QUALITY_NORMAL;
  int darknessConfigured = 0;       // printer-darkness-configured, 0 to 100
  int darkness = 0;                 // print-darkness, -100 to 100
  bool trim = false;                // finishings includes trim
  int resolution = 0;               // printer-resolution, dots per inch
  int headDots = 0;                 // the model's head
};

// The settings record for such a job: the built-in defaults, then
// print-quality, print-darkness and finishings, then the vendor values.
void settingsFromIpp(ST_Print_Setting* settings, const IppJobValues& job);
