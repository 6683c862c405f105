#include "app/pappl_fixes/connection_limits.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/pappl_fixes/next_definition.h"

namespace {

using Clock = std::chrono::steady_clock;

// A browser opens up to six connections to a server and a CUPS queue one or
// two per job, so a host's clients (a till with its browser and a queue, a
// back office behind one address) stay well inside 16, while one host can
// hold no more than 16 of the server's threads.
constexpr int kMaxPerAddress = 16;
// Every connection is a thread, its socket and at most one spooled document
// or temporary file: two open files. 1000 connections (2000 files) stay
// inside the unit's LimitNOFILE=4096 with room for the printers, their
// devices, logs and state; a lower limit of open files lowers the figure to
// half of what is left after kReservedFiles (480 at the usual 1024).
constexpr int kMaxClients = 1000;
constexpr int kReservedFiles = 64;
// Clients on other hosts together stop this short of the total, so the
// till's own programs (loopback and the local socket) always find room.
constexpr int kKeptForThisHost = 32;
// A client sends its request's header at once; five seconds cover a loaded
// host, a TLS handshake and a slow network, and are the longest a
// connection is held without a request (between requests too).
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
// A header that has come but waits unread is the server's delay, not the
// client's: its deadline moves on, this many times at most.
constexpr int kMaxUnreadDelays = 6;

struct Connection {
  int fd;
  std::string address;  // empty for this host's own clients, never limited per address
  bool refused;
  bool armed;
  bool served;  // has had a request: its close is a keep-alive ending, not news
  Clock::time_point deadline;
  int unreadDelays = 0;  // deadlines moved on for bytes the server had not read yet
};

struct AddressUse {
  int count = 0;
  bool told = false;  // its refusal logged once while it stays at the limit
};

// Made once and never freed: the watch thread may still wait on them while
// the process exits.
struct Connections {
  std::mutex lock;
  std::condition_variable changed;
  std::map<pappl_client_t*, Connection> open;
  std::map<std::string, AddressUse> perAddress;
  int network = 0;  // connections from other hosts
  bool toldFull = false;
  int maxClients = kMaxClients;
};

Connections& connections() {
  static Connections* all = new Connections;
  return *all;
}

// Shuts a connection whose header is late: PAPPL's thread for it reads the
// end of the stream and closes it. Under the lock, so the socket is still
// the client's (_papplClientDelete drops it from the list before closing).
void watchHeaders() {
  Connections& all = connections();
  std::unique_lock<std::mutex> lock(all.lock);
  for (;;) {
    Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto& [client, connection] : all.open) {
      if (!connection.armed) continue;
      if (connection.deadline > now) {
        next = std::min(next, connection.deadline);
        continue;
      }
      int unread = 0;
      if (connection.unreadDelays < kMaxUnreadDelays && ioctl(connection.fd, FIONREAD, &unread) == 0 && unread > 0) {
        ++connection.unreadDelays;
        connection.deadline = now + kHeaderTimeout;
        next = std::min(next, connection.deadline);
        continue;
      }
      connection.armed = false;
      shutdown(connection.fd, SHUT_RDWR);
      papplLogClient(client, connection.served ? PAPPL_LOGLEVEL_DEBUG : PAPPL_LOGLEVEL_INFO,
                     "No request within %d seconds: connection closed.",
                     static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kHeaderTimeout).count()));
    }
    if (next == Clock::time_point::max()) {
      all.changed.wait(lock);
    } else {
      all.changed.wait_until(lock, next);
    }
  }
}

void arm(pappl_client_t* client, bool on) {
  Connections& all = connections();
  std::lock_guard<std::mutex> lock(all.lock);
  auto found = all.open.find(client);
  if (found == all.open.end()) return;
  found->second.armed = on;
  if (!on) {
    found->second.served = true;
    return;
  }
  found->second.deadline = Clock::now() + kHeaderTimeout;
  found->second.unreadDelays = 0;
  all.changed.notify_one();
}

}  // namespace

void setConnectionLimits(pappl_system_t* system) {
  Connections& all = connections();
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    auto room = static_cast<long long>(files.rlim_cur) - kReservedFiles;
    all.maxClients = static_cast<int>(std::clamp(room / 2, 2LL * kKeptForThisHost, static_cast<long long>(kMaxClients)));
  }
  // PAPPL stops accepting at its own limit (the rest wait unaccepted): the
  // same figure, so this host's clients are the ones that meet it.
  papplSystemSetMaxClients(system, all.maxClients);
  papplLog(system, PAPPL_LOGLEVEL_INFO,
           "Connections: at most %d, %d from any one other host; a request's header is due within %d seconds.",
           all.maxClients, kMaxPerAddress,
           static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kHeaderTimeout).count()));
  static std::once_flag started;
  std::call_once(started, [] { std::thread(watchHeaders).detach(); });
}

void requestHeaderIn(pappl_client_t* client) { arm(client, false); }

void awaitRequestHeader(pappl_client_t* client) { arm(client, true); }

extern "C" pappl_client_t* _papplClientCreate(pappl_system_t* system, int sock) {
  static auto create = nextDefinition<pappl_client_t* (*)(pappl_system_t*, int)>("_papplClientCreate");
  pappl_client_t* client = create(system, sock);
  if (!client) return nullptr;
  http_t* http = papplClientGetHTTP(client);
  http_addr_t* peer = httpGetAddress(http);
  std::string address;
  if (peer && !httpAddrLocalhost(peer)) {
    char text[256];
    address = httpAddrString(peer, text, sizeof text);
  }

  Connections& all = connections();
  std::lock_guard<std::mutex> lock(all.lock);
  Connection connection{httpGetFd(http), address, false, true, false, Clock::now() + kHeaderTimeout};
  if (!address.empty()) {
    auto use = all.perAddress.find(address);
    int count = use == all.perAddress.end() ? 0 : use->second.count;
    // Refused in its own thread (_papplClientRun): PAPPL counts the client
    // once this returns it, and uncounts it when it is deleted. Each refusal
    // is logged once while its cause lasts.
    if (count >= kMaxPerAddress) {
      connection.refused = true;
      if (!use->second.told)
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Connections from %s refused: it has %d open.", address.c_str(),
                       count);
      use->second.told = true;
    } else if (all.network >= all.maxClients - kKeptForThisHost) {
      connection.refused = true;
      if (!all.toldFull)
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Connections from other hosts refused: %d are open.",
                       all.network);
      all.toldFull = true;
    } else {
      ++all.perAddress[address].count;
      ++all.network;
    }
  }
  all.open.emplace(client, connection);
  all.changed.notify_one();
  return client;
}

bool connectionRefused(pappl_client_t* client) {
  Connections& all = connections();
  std::lock_guard<std::mutex> lock(all.lock);
  auto found = all.open.find(client);
  return found != all.open.end() && found->second.refused;
}

extern "C" void _papplClientDelete(pappl_client_t* client) {
  static auto remove = nextDefinition<void (*)(pappl_client_t*)>("_papplClientDelete");
  {
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    auto found = all.open.find(client);
    if (found != all.open.end()) {
      const Connection& connection = found->second;
      if (!connection.address.empty() && !connection.refused) {
        auto use = all.perAddress.find(connection.address);
        if (use != all.perAddress.end() && --use->second.count <= 0) all.perAddress.erase(use);
        else if (use != all.perAddress.end()) use->second.told = false;
        --all.network;
        all.toldFull = false;
      }
      all.open.erase(found);
    }
  }
  remove(client);
}
