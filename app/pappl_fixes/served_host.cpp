/*
 * Decides whether a request's Host header names this machine. hostServed settles the local socket
 * and a missing header itself; otherwise hostNamesUs strips port, brackets and zone, then compares
 * an address with the interfaces or a name with servedNames. Interfaces and names are read anew
 * for each comparison, so a change counts from the next request.
 */
#include "app/pappl_fixes/served_host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool allDigits(const std::string& text) {
  // Five digits hold the highest port, 65535; only the form is tested, since the port is then
  // dropped.
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool sameName(const std::string& a, const std::string& b) {
  // Without the test for empty, an empty entry in servedNames would match a Host of just ":631".
  return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The names asked for each time: the system's host name can change while it
// runs (the network page, an mDNS name clash).
std::vector<std::string> servedNames(pappl_system_t* system) {
  std::vector<std::string> names{"localhost"};
  char text[256] = "";
  if (papplSystemGetHostName(system, text, sizeof text)) names.emplace_back(text);
  if (gethostname(text, sizeof text) == 0) {
    // gethostname need not terminate a name it had to cut short.
    text[sizeof text - 1] = '\0';
    std::string full = text;
    std::string label = full.substr(0, full.find('.'));
    // till.example.lan gives itself, till and till.local.
    names.insert(names.end(), {full, label, label + ".local"});
  }
  return names;
}

// An address is ours when it is a loopback address or one of an interface's.
bool ourAddress(int family, const void* address) {
  in_addr v4{};
  if (family == AF_INET6) {
    const auto* v6 = static_cast<const in6_addr*>(address);
    if (IN6_IS_ADDR_LOOPBACK(v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(v6)) {
      std::memcpy(&v4, v6->s6_addr + 12, sizeof v4);
      family = AF_INET;
      address = &v4;
    }
  }
  if (family == AF_INET && (ntohl(static_cast<const in_addr*>(address)->s_addr) >> 24) == 127) return true;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (ifaddrs* i = interfaces; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != family) continue;
    if (family == AF_INET) {
      found = std::memcmp(&reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, address, sizeof(in_addr)) == 0;
    } else {
      found = std::memcmp(&reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, address, sizeof(in6_addr)) == 0;
    }
  }
  freeifaddrs(interfaces);
  return found;
}

bool hostNamesUs(pappl_system_t* system, std::string host) {
  // front() needs a character: hostServed has already dealt with an empty field.
  if (host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return false;
    std::string after = host.substr(close + 1);
    if (!after.empty() && (after[0] != ':' || !allDigits(after.substr(1)))) return false;
    // A link-local literal may carry its interface ("%25eth0").
    std::string literal = host.substr(1, close - 1);
    literal = literal.substr(0, literal.find('%'));
    in6_addr v6{};
    return inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && ourAddress(AF_INET6, &v6);
  }
  size_t colon = host.find(':');
  if (colon != std::string::npos) {
    // An IPv6 address without brackets ends here: "::1" leaves ":1" after the first colon.
    if (!allDigits(host.substr(colon + 1))) return false;
    host.erase(colon);
  }
  // "localhost." is the same name written fully qualified.
  if (!host.empty() && host.back() == '.') host.pop_back();
  in_addr v4{};
  // A host that parses as an address is never compared with the names.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return ourAddress(AF_INET, &v4);
  for (const std::string& name : servedNames(system)) {
    if (sameName(name, host)) return true;
  }
  return false;
}

}  // namespace

bool hostServed(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* peer = httpGetAddress(http);
  if (peer && httpAddrFamily(peer) == AF_LOCAL) return true;
  const char* field = httpGetField(http, HTTP_FIELD_HOST);
  // An HTTP/1.0 client may name no host; an HTTP/1.1 client must.
  if (!field || !*field) return httpGetVersion(http) < HTTP_VERSION_1_1;
  return hostNamesUs(papplClientGetSystem(client), field);
}
