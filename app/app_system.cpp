#include "app/app_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <string>
#include <vector>

#include "app/discovery.h"
#include "app/driver_table.h"
#include "app/login_check.h"
#include "app/pappl_fixes/install.h"
#include "app/pappl_fixes/listen_ports.h"
#include "app/pappl_fixes/local_socket_access.h"
#include "app/pdf_document.h"
#include "app/picture_document.h"
#include "app/state_file.h"
#include "app/text_document.h"
#include "app/tls_policy.h"
#include "app/web_strings.h"
#include "app/web_style.h"

namespace {

// Who may change settings and who may print once the printers are shared:
// Debian's group for printer administrators, which CUPS uses too.
constexpr const char* kDefaultAdminGroup = "lpadmin";
// The PAM service logins are checked against; without a file of its own in
// /etc/pam.d, PAM uses "other" (on Debian the system's common-auth).
constexpr const char* kDefaultAuthService = "tillprint-app";

struct ServerOption {
  const char* name;
  pappl_soptions_t bit;
  bool on;
};

// The web pages a shop needs, and PAPPL's server-options words to change them.
constexpr pappl_soptions_t kDefaultServerOptions = static_cast<pappl_soptions_t>(
    PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_WEB_NETWORK |
    PAPPL_SOPTIONS_WEB_SECURITY);
constexpr ServerOption kServerOptions[] = {
    {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST, true},   {"no-multi-queue", PAPPL_SOPTIONS_MULTI_QUEUE, false},
    {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET, true},   {"usb-printer", PAPPL_SOPTIONS_USB_PRINTER, true},
    {"no-web-interface", PAPPL_SOPTIONS_WEB_INTERFACE, false}, {"web-log", PAPPL_SOPTIONS_WEB_LOG, true},
    {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, true}, {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, true},
    {"web-tls", PAPPL_SOPTIONS_WEB_TLS, true},         {"no-tls", PAPPL_SOPTIONS_NO_TLS, true},
};

struct LogLevel {
  const char* name;
  pappl_loglevel_t level;
};
constexpr LogLevel kLogLevels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL}, {"error", PAPPL_LOGLEVEL_ERROR},
                                   {"warn", PAPPL_LOGLEVEL_WARN},   {"info", PAPPL_LOGLEVEL_INFO},
                                   {"debug", PAPPL_LOGLEVEL_DEBUG}};

std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else if (*p != ' ') {
      item += *p;
    }
  }
  return items;
}

pappl_soptions_t serverOptions(const char* text) {
  auto options = static_cast<unsigned>(kDefaultServerOptions);
  if (!text) return kDefaultServerOptions;
  for (const std::string& word : splitList(text)) {
    bool known = false;
    for (const ServerOption& option : kServerOptions) {
      if (word != option.name) continue;
      known = true;
      options = option.on ? (options | option.bit) : (options & ~static_cast<unsigned>(option.bit));
    }
    // PAPPL 1.3.1 takes web-remote but never checks it: remote access is
    // decided by the login the network setting turns on, so it is refused
    // rather than silently meaning nothing.
    if (!known) std::fprintf(stderr, "tillprint-app: server-options '%s' is not supported - ignored.\n", word.c_str());
  }
  return static_cast<pappl_soptions_t>(options);
}

// True when every address the name stands for is on this host only.
bool loopbackOnly(const std::string& name, int port) {
  if (!name.empty() && name[0] == '/') return true;
  if (name == "*") return false;
  std::string host = name;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char service[16];
  std::snprintf(service, sizeof service, "%d", port > 0 ? port : 631);
  http_addrlist_t* addresses = httpAddrGetList(host.c_str(), AF_UNSPEC, service);
  if (!addresses) return false;
  bool local = true;
  for (http_addrlist_t* a = addresses; a; a = a->next) local = local && httpAddrLocalhost(&a->addr);
  httpAddrFreeList(addresses);
  return local;
}

void setPrintGroup(pappl_printer_t* printer, void* group) {
  papplPrinterSetPrintGroup(printer, static_cast<const char*>(group));
}

}  // namespace

pappl_system_t* createAppSystem(int numOptions, cups_option_t* options, void* /*data*/) {
  const char* network = cupsGetOption("network", numOptions, options);
  const char* listen = cupsGetOption("listen-hostname", numOptions, options);
  const char* portText = cupsGetOption("server-port", numOptions, options);
  int port = portText ? std::atoi(portText) : 0;
  if (portText && (port < 1 || port > 65535)) {
    std::fprintf(stderr, "tillprint-app: server-port '%s' is not a port number.\n", portText);
    return nullptr;
  }

  bool shared = false;
  if (network && std::strcmp(network, "share") == 0) {
    shared = true;
  } else if (network && std::strcmp(network, "loopback") != 0) {
    std::fprintf(stderr, "tillprint-app: network '%s' is not 'loopback' or 'share'.\n", network);
    return nullptr;
  }

  // Where to listen: the addresses asked for; every address when shared;
  // otherwise this host only, so nobody else on the network reaches the till.
  std::vector<std::string> listeners;
  const char* privateServer = cupsGetOption("private-server", numOptions, options);
  if (privateServer && std::strcmp(privateServer, "true") == 0) {
    // The server a sub-command starts when it finds none: the local socket only.
  } else if (listen) {
    listeners = splitList(listen);
  } else if (shared) {
    listeners.push_back("*");
  } else {
    listeners.push_back("localhost");
  }
  bool reachable = false;
  for (const std::string& name : listeners) reachable = reachable || !loopbackOnly(name, port);

  // Anyone who can reach the server from another host must log in to print,
  // change settings or cancel another's job.
  const char* authService = cupsGetOption("auth-service", numOptions, options);
  if (!authService && reachable) authService = kDefaultAuthService;
  const char* adminGroup = cupsGetOption("admin-group", numOptions, options);
  if (!adminGroup && authService) adminGroup = kDefaultAdminGroup;
  // The control socket admits the admin group, whether or not logins are on.
  setSocketGroup(adminGroup ? adminGroup : kDefaultAdminGroup);
  const char* printGroup = cupsGetOption("print-group", numOptions, options);
  if (!printGroup && authService) printGroup = adminGroup;

  pappl_loglevel_t level = PAPPL_LOGLEVEL_INFO;
  if (const char* levelText = cupsGetOption("log-level", numOptions, options)) {
    bool known = false;
    for (const LogLevel& l : kLogLevels) {
      if (std::strcmp(l.name, levelText) == 0) {
        level = l.level;
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "tillprint-app: log-level '%s' is not one of fatal, error, warn, info, debug.\n", levelText);
      return nullptr;
    }
  }

  for (const std::string& name : listeners) {
    std::string taken;
    if (!listenPortFree(name, port, &taken)) {
      std::fprintf(stderr, "tillprint-app: unable to listen on %s port %d: Address already in use on %s (is another server running?)\n",
                   name == "*" ? "every address" : name.c_str(), port, taken.c_str());
      return nullptr;
    }
  }

  // PAPPL 1.3.1 makes no spool folder it is given.
  if (const char* spool = cupsGetOption("spool-directory", numOptions, options)) {
    if (!makeFolder(spool, 0700)) {
      std::fprintf(stderr, "tillprint-app: unable to make the spool folder '%s': %s\n", spool, std::strerror(errno));
      return nullptr;
    }
  }

  requireModernTls();
  pappl_system_t* system = papplSystemCreate(
      serverOptions(cupsGetOption("server-options", numOptions, options)), "tillprint-app", port, "_print,_universal",
      cupsGetOption("spool-directory", numOptions, options), cupsGetOption("log-file", numOptions, options), level,
      authService, false);
  if (!system) {
    std::fprintf(stderr, "tillprint-app: unable to create the printer application.\n");
    return nullptr;
  }

  // PAPPL 1.3.1 keeps running with no listener when the port is taken, so a
  // second server would sit there serving nothing: it stops here instead.
  for (const std::string& name : listeners) {
    if (!papplSystemAddListeners(system, name == "*" ? nullptr : name.c_str())) {
      std::fprintf(stderr, "tillprint-app: unable to listen on %s port %d: %s (is another server running?)\n",
                   name == "*" ? "every address" : name.c_str(), papplSystemGetHostPort(system), std::strerror(errno));
      papplLog(system, PAPPL_LOGLEVEL_FATAL, "Unable to listen on %s port %d - stopping.", name.c_str(),
               papplSystemGetHostPort(system));
      papplSystemDelete(system);
      return nullptr;
    }
  }

  if (const char* hostname = cupsGetOption("server-hostname", numOptions, options))
    papplSystemSetHostName(system, hostname);
  if (authService) papplSystemSetAuthCallback(system, "Basic", checkLogin, nullptr);
  if (adminGroup) papplSystemSetAdminGroup(system, adminGroup);
  if (printGroup) papplSystemSetDefaultPrintGroup(system, printGroup);
  papplSystemSetFooterHTML(system, kFooterHtml);
  papplSystemSetPrinterDrivers(system, g_driverCount, g_drivers, autoaddCallback, nullptr, driverCallback, nullptr);

  static const std::string state = stateFilePath();
  prepareStateFile(system, state);
  papplSystemLoadState(system, state.c_str());
  // PAPPL 1.3.1 takes a document format's filter only before it runs.
  registerPictureDocuments(system);
  registerPdfDocuments(system);
  registerTextDocuments(system);
  installPapplFixes(system, state.c_str());
  // Printers saved before the printers were shared take the print group too.
  if (printGroup) papplSystemIteratePrinters(system, setPrintGroup, const_cast<char*>(printGroup));
  addWebStrings(system);
  addWebStyle(system);
  noteDiscovery(system);

  if (authService) {
    papplLog(system, PAPPL_LOGLEVEL_INFO,
             "Reachable from the network: logins through PAM service '%s'; settings for group '%s', printing for "
             "group '%s'.",
             authService, adminGroup, printGroup);
  } else {
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Listening on this host only (network=share opens it to the network).");
  }
  return system;
}
