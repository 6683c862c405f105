// The TLS versions the server offers: 1.2 and later only. libcups (which
// PAPPL serves TLS through) offers 1.0 and 1.1 by default, long broken; the
// limit is set once for the process before the first connection.
#pragma once

// Before the server takes its first client.
void requireModernTls();
