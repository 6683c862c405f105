// Writes the receipt options of the PPD source from the option table, so the
// PPDs offer exactly the choices and defaults the filter and the printer
// application know. tillprint.drv includes the three files it writes: the
// options of every model, and those of each command set's models.
#include <cstdio>
#include <string>

#include "settings/option_table.h"

namespace {

enum class Section { Every, Vendor, Standard };

// An option whose default or words differ between the command sets is
// written in each set's block; one of the vendor set alone only there.
bool perCommandSet(const ReceiptOption& option) {
  if (option.ppdDefault[0] != option.ppdDefault[1]) return true;
  for (int i = 0; i < option.choiceCount; ++i) {
    if (option.choices[i].standardText) return true;
  }
  return false;
}

bool inSection(const ReceiptOption& option, Section section) {
  if (option.vendorOnly) return section == Section::Vendor;
  return perCommandSet(option) ? section != Section::Every : section == Section::Every;
}

bool writeSection(const std::string& path, Section section) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::perror(path.c_str());
    return false;
  }
  const bool standard = section == Section::Standard;
  std::fprintf(out, "// Written by tillprint_drv_options from settings/option_table.cpp.\n");
  const char* group = nullptr;
  for (int i = 0; i < kReceiptOptionCount; ++i) {
    const ReceiptOption& option = kReceiptOptions[i];
    if (!inSection(option, section)) continue;
    if (!group || std::string(group) != option.ppdGroup) {
      group = option.ppdGroup;
      std::fprintf(out, "Group \"%s\"\n", group);
    }
    std::fprintf(out, "  Option \"%s/%s\" PickOne AnySetup 10.0\n", option.ppdKeyword, option.ppdText);
    for (int c = 0; c < option.choiceCount; ++c) {
      const PpdChoice& choice = option.choices[c];
      const char* text = standard && choice.standardText ? choice.standardText : choice.text;
      bool isDefault = choice.value == option.ppdDefault[standard ? 1 : 0];
      std::fprintf(out, "    %sChoice \"%d/%s\" \"\"\n", isDefault ? "*" : "", choice.value, text);
    }
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  bool written = writeSection(folder + "/receipt_options.drvi", Section::Every) &&
                 writeSection(folder + "/vendor_options.drvi", Section::Vendor) &&
                 writeSection(folder + "/standard_options.drvi", Section::Standard);
  return written ? 0 : 1;
}
