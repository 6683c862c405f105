#include "app/tls_policy.h"

// libcups 2.4 exports this without installing its header (http-private.h);
// the declaration and the values are libcups 2.4's own.
extern "C" void _httpTLSSetOptions(int options, int minVersion, int maxVersion);

namespace {

constexpr int kTlsNoOptions = 0;  // _HTTP_TLS_NONE: no RC4, no DH, CBC allowed
constexpr int kTls12 = 3;         // _HTTP_TLS_1_2
constexpr int kTlsMax = 5;        // _HTTP_TLS_MAX: the newest libcups knows

}  // namespace

// Set without _HTTP_TLS_SET_DEFAULT, so a client.conf libcups reads later
// cannot lower it again.
void requireModernTls() { _httpTLSSetOptions(kTlsNoOptions, kTls12, kTlsMax); }
