/*
 * Stands between a web form and PAPPL in two steps on the client's thread. Before PAPPL acts,
 * checkWebForm clears the thread's record, then mends the posted fields of the "Add Printer" page
 * or a printer's printing defaults page and notes what it found. When PAPPL has its result,
 * webFormBanner swaps the text for those notes, and for a result of saved changes it first writes
 * the state to disk. The record is what joins the steps, so both have to run on the same thread,
 * in that order.
 */
#include "app/web_forms.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver_table.h"
#include "app/job_attributes.h"
#include "app/pappl_fixes/job_upkeep.h"
#include "app/web_strings.h"
#include "settings/option_table.h"

namespace {

// PAPPL's own results the page shows in its banner.
constexpr const char* kChangesSaved = "Changes saved.";
// PAPPL's own refusals on "Add Printer", which the app's reason replaces.
constexpr const char* kAddRefusals[] = {"Unable to use that driver.", "Please select a driver.",
                                        "Please enter a hostname or IP address for the printer.",
                                        "Unable to lookup address."};

// A value echoed on the page is cut to this and kept to plain characters: it
// is the poster's text, and the banner is HTML.
constexpr size_t kEchoedChars = 40;

// Each client is served in a thread of its own: the post under way in this
// thread and what its checks found.
struct Post {
  // Null unless this thread is answering a post. The functions called after checkWebForm test it,
  // and do nothing for other requests.
  pappl_system_t* system = nullptr;
  bool settings = false;          // a page whose "Changes saved." means saved
  std::vector<std::string> kept;  // one sentence per rejected value
  bool autoDetect = false;
  // Why "Add Printer" ended as it did. The last reason noted replaces an earlier one, and it is
  // shown only in place of one of PAPPL's refusals.
  std::string addOutcome;
  // Kept here because webFormBanner returns a pointer into it, which holds until the next request
  // on this thread clears the record.
  std::string banner;
};
thread_local Post t_post;

// Quotes are dropped and do not count towards the limit; control characters and the characters
// special to HTML become question marks. So <b>"x" comes out as ?b?x. The value must not be null.
std::string echoed(const char* value, size_t limit = kEchoedChars) {
  std::string text;
  for (const char* p = value; *p && text.size() < limit; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::strchr("\"'", c)) continue;
    text += (c < 0x20 || c == 0x7F || std::strchr("<>&", c)) ? '?' : static_cast<char>(c);
  }
  return text;
}

// Takes an optional minus and one to nine digits, with no plus sign, blanks or trailing text. Nine
// digits always fit a 32-bit long, so strtol cannot overflow before the range is tested. With 0 to
// 100, "007" passes, while "-", "1e2" and "101" do not.
bool wholeNumber(const char* value, long low, long high) {
  const char* digits = value[0] == '-' ? value + 1 : value;
  if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 9) return false;
  long n = std::strtol(value, nullptr, 10);
  return n >= low && n <= high;
}

// A keyword of PAPPL's printing defaults page and the bit or enum it stands for.
struct Word {
  const char* keyword;
  int value;
};
constexpr Word kColorModes[] = {{"auto", PAPPL_COLOR_MODE_AUTO},
                                {"auto-monochrome", PAPPL_COLOR_MODE_AUTO_MONOCHROME},
                                {"bi-level", PAPPL_COLOR_MODE_BI_LEVEL},
                                {"color", PAPPL_COLOR_MODE_COLOR},
                                {"monochrome", PAPPL_COLOR_MODE_MONOCHROME},
                                {"process-monochrome", PAPPL_COLOR_MODE_PROCESS_MONOCHROME}};
constexpr Word kQualities[] = {{"draft", IPP_QUALITY_DRAFT}, {"normal", IPP_QUALITY_NORMAL}, {"high", IPP_QUALITY_HIGH}};
constexpr Word kContents[] = {{"auto", PAPPL_CONTENT_AUTO},
                              {"graphic", PAPPL_CONTENT_GRAPHIC},
                              {"photo", PAPPL_CONTENT_PHOTO},
                              {"text", PAPPL_CONTENT_TEXT},
                              {"text-and-graphic", PAPPL_CONTENT_TEXT_AND_GRAPHIC}};
constexpr Word kScalings[] = {{"auto", PAPPL_SCALING_AUTO},
                              {"auto-fit", PAPPL_SCALING_AUTO_FIT},
                              {"fill", PAPPL_SCALING_FILL},
                              {"fit", PAPPL_SCALING_FIT},
                              {"none", PAPPL_SCALING_NONE}};

// Used only to word the banner, as this form posts orientation by number: "4" is shown as
// "landscape".
constexpr Word kOrientations[] = {{"portrait", IPP_ORIENT_PORTRAIT},
                                  {"landscape", IPP_ORIENT_LANDSCAPE},
                                  {"reverse landscape", IPP_ORIENT_REVERSE_LANDSCAPE},
                                  {"reverse portrait", IPP_ORIENT_REVERSE_PORTRAIT},
                                  {"automatic", IPP_ORIENT_NONE}};

// The table's size is deduced from the array, so a row can be added without changing a count. The
// match is exact, case included, and the result points into the table; null when no row fits.
template <size_t N>
const Word* findWord(const Word (&words)[N], const char* keyword) {
  for (const Word& word : words) {
    if (std::strcmp(word.keyword, keyword) == 0) return &word;
  }
  return nullptr;
}

template <size_t N>
std::string keywordOf(const Word (&words)[N], int value) {
  for (const Word& word : words) {
    if (word.value == value) return word.keyword;
  }
  return "";
}

// The standard settings of PAPPL's printing defaults page: what each takes
// and its value now, as the form posts it.
struct StandardField {
  // Has to be the field's name in the posted form, since the value is looked up and replaced under
  // it.
  const char* name;
  const char* label;  // as PAPPL's page labels it
  bool (*takes)(const pappl_pr_driver_data_t& data, const char* value);
  // Has to give the value in the form's own spelling, because it is put back into the post in
  // place of a rejected one.
  std::string (*now)(const pappl_pr_driver_data_t& data);
  // The value in the page's words where they are not the value itself.
  std::string (*shown)(const std::string& value) = nullptr;
};

// checkPrintingDefaults walks this table, so a setting is checked once it has a row here. Most
// rows test the value against a fixed list or range; the colour mode also depends on the driver.
const StandardField kStandardFields[] = {
    {"orientation-requested", "Orientation",
     [](const pappl_pr_driver_data_t&, const char* value) {
       return wholeNumber(value, IPP_ORIENT_PORTRAIT, IPP_ORIENT_NONE);
     },
     [](const pappl_pr_driver_data_t& data) { return std::to_string(static_cast<int>(data.orient_default)); },
     [](const std::string& value) { return keywordOf(kOrientations, std::atoi(value.c_str())); }},
    {"print-color-mode", "Print Mode",
     [](const pappl_pr_driver_data_t& data, const char* value) {
       const Word* word = findWord(kColorModes, value);
       // Knowing the keyword is not enough: the modes are bits, and the driver's mask has to
       // contain the one asked for.
       return word && (data.color_supported & word->value) != 0;
     },
     [](const pappl_pr_driver_data_t& data) { return keywordOf(kColorModes, data.color_default); }},
    {"print-quality", "Print Quality",
     [](const pappl_pr_driver_data_t&, const char* value) { return findWord(kQualities, value) != nullptr; },
     [](const pappl_pr_driver_data_t& data) { return keywordOf(kQualities, data.quality_default); }},
    {"print-darkness", "Density",
     [](const pappl_pr_driver_data_t&, const char* value) { return wholeNumber(value, 0, 100); },
     [](const pappl_pr_driver_data_t& data) { return std::to_string(data.darkness_configured); }},
    {"print-content-optimize", "Optimize For",
     [](const pappl_pr_driver_data_t&, const char* value) { return findWord(kContents, value) != nullptr; },
     [](const pappl_pr_driver_data_t& data) { return keywordOf(kContents, data.content_default); }},
    {"print-scaling", "Scaling",
     [](const pappl_pr_driver_data_t&, const char* value) { return findWord(kScalings, value) != nullptr; },
     [](const pappl_pr_driver_data_t& data) { return keywordOf(kScalings, data.scaling_default); }},
};

std::string settingLabel(const char* name) {
  const char* label = receiptSettingLabel(name);
  return label ? label : name;
}

// The value as the page shows it: a choice's words, or the number.
std::string valueWords(const char* name, const std::string& value) {
  // A choice's words are filed under the setting's name and the value joined by a dot. A number
  // normally has no such entry and is shown as it is.
  const char* words = receiptSettingLabel((std::string(name) + "." + value).c_str());
  return words ? words : value;
}

// A density of 150 on a printer set to 50 gives "Density was not saved: '150' is not one of its
// choices; it stays 50." The posted value is the only part that goes through echoed(), so the
// other texts must come from the app or the driver.
std::string rejection(const std::string& label, const char* value, const std::string& takes,
                      const std::string& keptWords) {
  std::string why = *value ? "'" + echoed(value) + "' is not " + takes : "the field was empty; it takes " + takes;
  return label + " was not saved: " + why + "; it stays " + keptWords + ".";
}

// Finds the printer by building each one's path for the page and comparing it with the request's.
// Null when no printer has that page.
pappl_printer_t* printerOfPage(pappl_system_t* system, const char* uri, const char* page) {
  struct Search {
    const char* uri;
    const char* page;
    pappl_printer_t* found;
  } search{uri, page, nullptr};
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* data) {
        auto* s = static_cast<Search*>(data);
        char path[256];
        // The iteration cannot be stopped early, so the test of `found` keeps the first match and
        // skips the work for the printers after it.
        if (!s->found && std::strcmp(papplPrinterGetPath(printer, s->page, path, sizeof path), s->uri) == 0)
          s->found = printer;
      },
      &search);
  return search.found;
}

// Returns the new count, which belongs together with *form: cupsAddOption may move the array, so
// callers must go on with both.
int checkPrintingDefaults(pappl_printer_t* printer, int count, cups_option_t** form) {
  pappl_pr_driver_data_t data;
  // PAPPL has not yet acted on the post, so this copy holds the values from before it, which are
  // the ones to fall back on.
  papplPrinterGetDriverData(printer, &data);
  for (const StandardField& field : kStandardFields) {
    const char* value = cupsGetOption(field.name, count, *form);
    // A field missing from the form is left missing; only a value that was posted and is not taken
    // gets replaced.
    if (!value || field.takes(data, value)) continue;
    const std::string now = field.now(data);
    // The sentence is built before the field is replaced, because cupsAddOption frees the old text
    // that `value` points to.
    t_post.kept.push_back(rejection(field.label, value, "one of its choices", field.shown ? field.shown(now) : now));
    count = cupsAddOption(field.name, now.c_str(), count, form);
  }

  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  for (int i = 0; i < vendorAttributeCount(); ++i) {
    const char* name = vendorAttributeName(i);
    const char* value = cupsGetOption(name, count, *form);
    char problem[512];
    if (!value || vendorDefaultSupported(name, value, problem, sizeof problem)) continue;
    const ReceiptOption* option = findIppOption(name);
    std::string takes = option && !option->keywords ? "a whole number from " + std::to_string(option->ippLow) +
                                                          " to " + std::to_string(option->ippHigh)
                                                    : "one of its choices";
    // The value it had, which is kept; the built-in one if none was saved.
    char now[256];
    // The built-in value goes in first, and the saved default overwrites it only if it exists and
    // is still one the setting takes. What is put back into the form is thus not an outdated saved
    // value.
    std::snprintf(now, sizeof now, "%s", vendorBuiltInDefault(name, standardCommandSet(printer)));
    std::string defaultName = std::string(name) + "-default";
    if (ipp_attribute_t* found = attrs ? ippFindAttribute(attrs, defaultName.c_str(), IPP_TAG_ZERO) : nullptr) {
      char text[256];
      ippAttributeString(found, text, sizeof text);
      if (vendorDefaultSupported(name, text, problem, sizeof problem)) std::snprintf(now, sizeof now, "%s", text);
    }
    t_post.kept.push_back(rejection(settingLabel(name), value, takes, valueWords(name, now)));
    count = cupsAddOption(name, now, count, form);
  }
  // The attributes are a copy owned here, and `found` points into them, so they are released only
  // after the last lookup.
  ippDelete(attrs);
  for (const std::string& sentence : t_post.kept)
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "Printing defaults form: %s", sentence.c_str());
  return count;
}

// "host:port", "[v6]:port" or "[v6]": the device URI PAPPL would make of a
// plain host name, with the port given. Empty when the text has no port or
// brackets (PAPPL's own handling then stands); `bad` when the port is not one.
std::string socketUriFor(const std::string& host, bool* bad) {
  *bad = false;
  std::string name = host, port;
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    if (close == std::string::npos) {
      *bad = true;
      return "";
    }
    port = close + 1 < name.size() && name[close + 1] == ':' ? name.substr(close + 2) : "";
    // Anything but a colon after the bracket is an error. The function may still return a URI
    // then, so the caller has to look at `bad` before using the result.
    if (close + 1 < name.size() && name[close + 1] != ':') *bad = true;
    name = name.substr(0, close + 1);
  } else if (name.find(':') != std::string::npos && name.find(':') == name.rfind(':')) {
    port = name.substr(name.find(':') + 1);
    name = name.substr(0, name.find(':'));
  } else {
    return "";
  }
  // An empty port is accepted only after brackets, where 9100 is filled in below.
  // "printer.example:" is bad, as are ports 0 and 65536.
  if (name.empty() || name == "[]" || (!port.empty() && !wholeNumber(port.c_str(), 1, 65535)) ||
      (port.empty() && name.front() != '[')) {
    *bad = true;
    return "";
  }
  return "socket://" + name + ":" + (port.empty() ? "9100" : port);
}

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  size_t begin = s.find_first_not_of(" \t");
  size_t end = s.find_last_not_of(" \t");
  return begin == std::string::npos ? "" : s.substr(begin, end - begin + 1);
}

int checkAddPrinter(int count, cups_option_t** form) {
  const char* driver = cupsGetOption("driver_name", count, *form);
  // Noted before the early return below, because detection applies to the other kinds of device
  // too.
  t_post.autoDetect = driver && std::strcmp(driver, "auto") == 0;
  const char* device = cupsGetOption("device_uri", count, *form);
  const char* hostname = cupsGetOption("hostname", count, *form);
  if (!device || std::strcmp(device, "socket") != 0 || !hostname) return count;
  bool bad = false;
  std::string uri = socketUriFor(trimmed(hostname), &bad);
  if (bad) {
    // PAPPL refuses an empty host with its own words.
    t_post.addOutcome = "The printer was not added: '" + echoed(hostname) +
                        "' is not a host name or address with an optional port (printer.example:9100, "
                        "192.168.1.20:9101 or [2001:db8::20]:9100).";
    return cupsAddOption("hostname", "", count, form);
  }
  // The full URI takes the place of the plain word "socket", so detectAddedDriver afterwards finds
  // a URI it can open as it stands.
  if (!uri.empty()) count = cupsAddOption("device_uri", uri.c_str(), count, form);
  return count;
}

void noteDeviceError(const char* message, void* data) { *static_cast<std::string*>(data) = message ? message : ""; }

// The driver for the device a post names, as PAPPL's auto-detect would pick
// it, but named: PAPPL 1.3.1 keeps "auto" as the new printer's driver, which
// names no model. Empty, with the reason noted for the page, when none fits.
std::string detectDriver(const char* uri) {
  std::string error;
  pappl_device_t* device = papplDeviceOpen(uri, "auto-setup", noteDeviceError, &error);
  if (!device) {
    t_post.addOutcome = "The printer was not added: it could not be reached at " + echoed(uri) + " (" +
                        echoed(error.c_str(), 200) + ").";
    return "";
  }
  char id[1024] = "";
  // A device that tells no ID still goes on to the driver choice, with an empty ID rather than a
  // half-filled buffer.
  if (!papplDeviceGetID(device, id, sizeof id)) id[0] = '\0';
  papplDeviceClose(device);
  const char* driver = autoaddCallback(uri, uri, id, nullptr);
  return driver ? driver : "";
}

int detectAddedDriver(int count, cups_option_t** form) {
  const char* device = cupsGetOption("device_uri", count, *form);
  const char* hostname = cupsGetOption("hostname", count, *form);
  std::string uri = device ? device : "";
  // For a plain host without a port the form still says "socket". The URI built here serves only
  // to reach the device; the form's own field keeps its value.
  if (uri == "socket" && hostname && !trimmed(hostname).empty()) uri = "socket://" + trimmed(hostname);
  // Nothing is opened when there is no full URI, or when checkAddPrinter has already refused the
  // host; detecting then could replace its reason with another.
  if (uri.empty() || uri.find("://") == std::string::npos || !t_post.addOutcome.empty()) return count;
  // An empty result is stored too, so "auto" does not stay in the form when no driver was found.
  return cupsAddOption("driver_name", detectDriver(uri.c_str()).c_str(), count, form);
}

}  // namespace

int checkWebForm(pappl_client_t* client, int count, cups_option_t** form) {
  // Cleared for every request, not only for posts: otherwise a later page served by this thread
  // could show the findings of an earlier form.
  t_post = Post{};
  if (papplClientGetMethod(client) != HTTP_STATE_POST) return count;
  pappl_system_t* system = papplClientGetSystem(client);
  t_post.system = system;
  t_post.settings = true;
  const char* uri = papplClientGetURI(client);
  // A post without the page's form token is PAPPL's to refuse; nothing of
  // it is acted on here (auto-detect would reach out to the host it names).
  if (!uri || !papplClientIsValidForm(client, count, *form)) return count;
  if (std::strcmp(uri, "/addprinter") == 0) {
    count = checkAddPrinter(count, form);
    // Detection has to come second, as it relies on the device URI and the refusal that
    // checkAddPrinter leaves behind.
    return t_post.autoDetect ? detectAddedDriver(count, form) : count;
  }
  if (pappl_printer_t* printer = printerOfPage(system, uri, "printing"))
    return checkPrintingDefaults(printer, count, form);
  return count;
}

const char* webFormBanner(const char* key) {
  if (!key || !t_post.system) return nullptr;
  for (const char* refusal : kAddRefusals) {
    // With no reason noted, null lets PAPPL's own refusal stand.
    if (std::strcmp(key, refusal) == 0) return t_post.addOutcome.empty() ? nullptr : t_post.addOutcome.c_str();
  }
  if (std::strcmp(key, kChangesSaved) != 0 || !t_post.settings) return nullptr;
  // A banner already made is returned as it is, so asking again for the same post neither saves
  // again nor repeats the sentences.
  if (!t_post.banner.empty()) return t_post.banner.c_str();
  std::string text;
  for (const std::string& sentence : t_post.kept) text += (text.empty() ? "" : " ") + sentence;
  std::string why;
  // Saving here, once PAPPL reports the changes as taken, lets the page tell what became of them
  // on disk. Rejected values come first in the text, followed by the outcome for the rest.
  switch (saveStateNow(t_post.system, &why)) {
    case StateSave::kSaved:
      // With nothing rejected and the state on disk, PAPPL's "Changes saved." is true and stays.
      if (text.empty()) return nullptr;
      text += " Everything else was saved.";
      break;
    case StateSave::kOwed:
      text += text.empty() ? "The changes were taken; they are saved to disk once the printers have finished their jobs."
                           : " Everything else was taken, and is saved to disk once the printers have finished their jobs.";
      break;
    case StateSave::kFailed:
      text += std::string(text.empty() ? "" : " ") +
              "Not saved: the settings could not be written to disk (" + why + "). They hold until the "
              "app stops, and the last saved settings come back after a restart.";
      break;
  }
  t_post.banner = text;
  return t_post.banner.c_str();
}

bool webAddPrinterAutoDetects() { return t_post.system && t_post.autoDetect; }

void noteAddPrinterOutcome(const char* text) {
  // Outside a post the text is dropped, since no page would show it. It is copied, so the caller's
  // buffer may go, but it must not be null.
  if (t_post.system) t_post.addOutcome = text;
}
