#!/usr/bin/env bash
# The TLS the server offers on its port (PAPPL answers a TLS handshake on the
# same port as plain HTTP and IPP): TLS 1.0 and 1.1 are refused, 1.2 and 1.3
# taken, and the web pages and IPP still work over TLS.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils openssl curl
need_programs ipptool openssl curl

make_work_dir
app_environment
app_start

# What the server settled on with a client that offers only VERSION: "TLSv1.2"
# and so on, or "(NONE)" when the handshake failed. SECLEVEL=0 lets this
# OpenSSL offer the old versions at all, so a refusal is the server's.
negotiated() {
  { echo | timeout 20 openssl s_client "-$1" -cipher 'DEFAULT:@SECLEVEL=0' -connect "127.0.0.1:$APP_PORT" 2>&1 || true; } |
    sed -n 's/^New, \([^,]*\), Cipher is .*/\1/p' | head -1
}

# Each row: openssl's option for one version, and what the server settles on.
for row in "tls1|(NONE)" "tls1_1|(NONE)" "tls1_2|TLSv1.2" "tls1_3|TLSv1.3"; do
  version=${row%%|*}
  want=${row#*|}
  got=$(negotiated "$version")
  [ "$got" = "$want" ] || fail "a client offering only -$version got '$got', not '$want'"
done
note "TLS 1.0 and 1.1 refused, 1.2 and 1.3 taken"

code=$(curl -sk --tlsv1.2 -o /dev/null -w '%{http_code}' --max-time 20 "https://127.0.0.1:$APP_PORT/" || true)
[ "$code" = 200 ] || fail "the web interface over TLS answered $code"
ipptool -T 10 "ipps://127.0.0.1:$APP_PORT/ipp/system" "$APP_TESTS_DIR/system.test" >"$WORK/ipps.log" 2>&1 ||
  { cat "$WORK/ipps.log"; fail "IPP over TLS failed"; }
note "the web interface and IPP over TLS answer"
