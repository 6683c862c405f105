/*
 * Resolves the name to its addresses and briefly binds a socket to each at the port, closing it
 * again without listening. Only an address already in use counts as taken; a name that does not
 * resolve, or a bind failing for another reason, leaves the answer true.
 */
#include "app/pappl_fixes/listen_ports.h"

#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

bool listenPortFree(const std::string& name, int port, std::string* taken) {
  if (port <= 0 || (!name.empty() && name[0] == '/')) return true;
  char service[16];
  std::snprintf(service, sizeof service, "%d", port);
  std::vector<std::string> hosts;
  if (name == "*") {
    hosts = {"0.0.0.0", "::"};
  } else {
    // "[::1]" is resolved as "::1", without its brackets.
    hosts.push_back(name.size() > 2 && name.front() == '[' ? name.substr(1, name.size() - 2) : name);
  }
  bool free = true;
  for (const std::string& host : hosts) {
    http_addrlist_t* addresses = httpAddrGetList(host.c_str(), host == "::" ? AF_INET6 : AF_UNSPEC, service);
    for (http_addrlist_t* a = addresses; a && free; a = a->next) {
      int family = httpAddrFamily(&a->addr);
      int fd = socket(family, SOCK_STREAM, 0);
      if (fd < 0) continue;
      int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      // Without this, binding "::" would claim the IPv4 side too, and clash with the server's own
      // or another's IPv4 socket.
      if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      if (bind(fd, reinterpret_cast<sockaddr*>(&a->addr), static_cast<socklen_t>(httpAddrLength(&a->addr))) != 0 &&
          errno == EADDRINUSE) {
        char text[256];
        *taken = httpAddrString(&a->addr, text, sizeof text);
        free = false;
      }
      close(fd);
    }
    httpAddrFreeList(addresses);
  }
  return free;
}
