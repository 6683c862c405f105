#include "app/web_strings.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "settings/option_table.h"

namespace {

// PAPPL's own labels the app words for a receipt printer, and the printer
// reasons the app sets as the status line reads them ("Processing, 1 job,
// out of paper."; PAPPL's own end in a full stop of their own). The receipt
// settings' words come from the option table. PAPPL looks an attribute's
// label up by its name and a value's by "name.value"; the same English words
// serve every language PAPPL speaks, since a label in English reads better
// than an attribute name. PAPPL's "Add Printer" page shows the refusal of a
// device that is not a receipt printer's (app/device_uri.h) as its errno's
// text, which it looks up here too.
constexpr const char kFixedStrings[] = R"strings(
"print-darkness" = "Density (0% light, 100% dark)";
"Print Darkness" = "Density (0% light, 100% dark)";
"printer-darkness" = "Printer density (0% light, 100% dark)";
"printer-state-reasons.media-empty" = "out of paper";
"printer-state-reasons.media-low" = "paper near its end";
"printer-state-reasons.cover-open" = "cover open";
"printer-state-reasons.offline" = "printer cannot be reached";
"media-source.main-roll" = "Paper roll";
"media-type.stationery" = "Receipt paper";
"Protocol not supported" = "The printer was not added: only a receipt printer's device (socket://, usb://, dnssd:// or snmp://) can be used.";
)strings";

std::string stringLine(const std::string& key, const char* text) { return "\"" + key + "\" = \"" + text + "\";\n"; }

// The whole strings file, kept for the process: PAPPL does not copy it.
const std::string& allStrings() {
  static const std::string text = [] {
    std::string all = kFixedStrings;
    for (int i = 0; i < ippOptionCount(); ++i) {
      const ReceiptOption& option = ippOption(i);
      all += stringLine(option.ippName, option.ippWords);
      for (int k = 0; k < option.keywordCount; ++k)
        all += stringLine(std::string(option.ippName) + "." + option.keywords[k].keyword, option.keywords[k].words);
    }
    return all;
  }();
  return text;
}

// The languages PAPPL 1.3.1 has web interface strings for.
constexpr const char* kLanguages[] = {"en", "de", "es", "fr", "it", "ja", "pl", "tr", "zh"};

// The table as key and text.
std::map<std::string, std::string> parseStrings(const char* text) {
  std::map<std::string, std::string> table;
  std::string line;
  for (const char* p = text;; ++p) {
    if (*p != '\n' && *p != '\0') {
      line += *p;
      continue;
    }
    std::size_t keyEnd = line.find("\" = \"");
    if (line.size() > 2 && line[0] == '"' && keyEnd != std::string::npos && line.compare(line.size() - 2, 2, "\";") == 0)
      table[line.substr(1, keyEnd - 1)] = line.substr(keyEnd + 5, line.size() - keyEnd - 7);
    line.clear();
    if (*p == '\0') break;
  }
  return table;
}

const std::map<std::string, std::string>& englishTable() {
  static const std::map<std::string, std::string> table = parseStrings(allStrings().c_str());
  return table;
}

std::atomic<pappl_loc_t*> g_english{nullptr};

}  // namespace

const char* englishString(pappl_loc_t* loc, const char* key) {
  if (!loc || !key || loc != g_english.load()) return nullptr;
  auto found = englishTable().find(key);
  return found == englishTable().end() ? nullptr : found->second.c_str();
}

const char* receiptSettingLabel(const char* key) {
  auto found = englishTable().find(key);
  return found == englishTable().end() ? nullptr : found->second.c_str();
}

void addWebStrings(pappl_system_t* system) {
  for (const char* language : kLanguages) {
    char path[32];
    std::snprintf(path, sizeof path, "/%s.strings", language);
    papplSystemAddStringsData(system, path, language, allStrings().c_str());
  }
  englishTable();
  g_english = papplSystemFindLoc(system, "en");
}
