// Whether the server can listen where it is asked, tried before PAPPL is.
// PAPPL 1.3.1 counts a name as listening once any one of its addresses
// does, so a second server ran beside the first on what remained (::1
// beside the first one's 127.0.0.1).
#pragma once

#include <string>

// True when every address `name` (a host name, an address, "*" for all, or a
// socket path) stands for can take `port`; false with the taken address in
// *taken otherwise.
bool listenPortFree(const std::string& name, int port, std::string* taken);
