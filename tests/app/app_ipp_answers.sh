#!/usr/bin/env bash
# 2,000 Get-Printer-Attributes without requested-attributes, as clients
# poll a printer: the answer keeps its size, printer-strings-languages-supported
# stays one attribute, and the server's memory stays flat.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo

app_with_printer
uri=ipp://127.0.0.1:$APP_PORT/ipp/print/receipt
ipp_request_test Get-Printer-Attributes successful-ok >"$WORK/attributes.test"

answer_bytes() {
  ipptool -tv "$uri" "$WORK/attributes.test" >"$WORK/answer.out" 2>&1 || true
  sed -n 's/^ *RECEIVED: \([0-9]*\) bytes in response$/\1/p' "$WORK/answer.out"
}
languages_listed() { grep -c '^ *printer-strings-languages-supported (' "$WORK/answer.out" || true; }
rss_kb() { sed -n 's/^VmRSS:[^0-9]*\([0-9]*\) kB$/\1/p' "/proc/$APP_PID/status"; }
poll() { ipptool -t -n "$1" -i 0.001 "$uri" "$WORK/attributes.test" >"$WORK/poll.out" 2>&1 || true; }

# The server's first answers make its caches and buffers.
poll 100
bytes_before=$(answer_bytes)
[ "$(languages_listed)" = 1 ] || fail "printer-strings-languages-supported listed $(languages_listed) times"
rss_before=$(rss_kb)
poll 2000
grep -q 'Summary: 2000 tests' "$WORK/poll.out" || { tail -5 "$WORK/poll.out" >&2; fail "ipptool did not send 2000 requests"; }
bytes_after=$(answer_bytes)
rss_after=$(rss_kb)
note "answer $bytes_before -> $bytes_after bytes, VmRSS $rss_before -> $rss_after kB over 2000 requests"
[ "$(languages_listed)" = 1 ] || fail "after 2000 requests printer-strings-languages-supported is listed $(languages_listed) times"
# Values such as printer-up-time may take a digit more; a copy of the
# languages' attribute is 60 bytes.
((bytes_after - bytes_before < 32 && bytes_before - bytes_after < 32)) ||
  fail "the answer grew from $bytes_before to $bytes_after bytes"
# PAPPL 1.3.1's copies took 1.3 MB over these requests. A sanitizer's
# quarantine keeps freed memory, so its builds are held to the answer only.
if nm -D "$TILLPRINT_APP" 2>/dev/null | grep -q ' __asan_init'; then
  note "an AddressSanitizer build: its memory is not measured"
else
  ((rss_after - rss_before < 400)) || fail "VmRSS grew from $rss_before to $rss_after kB"
fi
