#!/usr/bin/env bash
# tillprint-app on loopback answers only requests that name a host it serves.
# A web page open on the till can give its own name an address of 127.0.0.1
# (DNS rebinding: 7f000001.7f000001.rbndr.us) and send the browser to the
# server with that name as Host: such a request gets 400, on the web pages
# and for IPP, and its raw ESC/POS job never reaches the printer, while
# localhost, 127.0.0.1 and [::1], with or without the port, work as before.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils curl python3
need_programs ipptool mkfifo curl python3

app_with_printer

# An IPP request as a browser's page would post it: ipp_message FILE
# OPERATION [DOCUMENT] (Print-Job of raw ESC/POS when a document is given).
ipp_message() {
  python3 - "$APP_PORT" "$@" <<'EOT'
import struct, sys
port, out, operation = int(sys.argv[1]), sys.argv[2], int(sys.argv[3], 16)
document = open(sys.argv[4], "rb").read() if len(sys.argv) > 4 else b""
def attr(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value
ipp = (struct.pack(">BBHI", 2, 0, operation, 1) + b"\x01" + attr(0x47, b"attributes-charset", b"utf-8")
       + attr(0x48, b"attributes-natural-language", b"en")
       + attr(0x45, b"printer-uri", b"ipp://localhost:%d/ipp/print/receipt" % port)
       + attr(0x42, b"requesting-user-name", b"shop"))
if document:
    ipp += attr(0x49, b"document-format", b"application/vnd.escpos")
open(out, "wb").write(ipp + b"\x03" + document)
EOT
}

# The HTTP status of a request to the server with the Host header given.
status_for() {
  local host=$1
  shift
  curl -s -o "$WORK/answer" -w '%{http_code}' --max-time 10 -H "Host: $host" "$@" || true
}

ipp_message "$WORK/attributes.ipp" 000B
printf '\x1b\x40\x1b\x70\x00\x19\xfa' >"$WORK/drawer.bin"
ipp_message "$WORK/drawer.ipp" 0002 "$WORK/drawer.bin"
readonly IPP=(-H 'Content-Type: application/ipp' "http://127.0.0.1:$APP_PORT/ipp/print/receipt")

# Each row: the Host header, then the answer to a web page and to IPP.
rows=(
  "localhost|200"
  "localhost:$APP_PORT|200"
  "127.0.0.1:$APP_PORT|200"
  "[::1]:$APP_PORT|200"
  "7f000001.7f000001.rbndr.us|400"          # a rebinding name: PAPPL took any Host starting with a digit
  "7f000001.7f000001.rbndr.us:$APP_PORT|400"
  "127.0.0.1.nip.io:$APP_PORT|400"          # a public name for 127.0.0.1
  "2130706433:$APP_PORT|400"                # 127.0.0.1 as one number, which no browser sends for an address
  "printer.example:$APP_PORT|400"
  "[::1|400"                                # an IPv6 literal left open
  "localhost:ipp|400"                       # a port that is no number
)
for row in "${rows[@]}"; do
  host=${row%%|*}
  want=${row#*|}
  got=$(status_for "$host" "http://127.0.0.1:$APP_PORT/")
  [ "$got" = "$want" ] || fail "the web page for Host '$host': HTTP $got, not $want"
  got=$(status_for "$host" --data-binary @"$WORK/attributes.ipp" "${IPP[@]}")
  [ "$got" = "$want" ] || fail "Get-Printer-Attributes for Host '$host': HTTP $got, not $want"
done
note "web pages and IPP: 200 for the server's own names, 400 for any other Host"

# The drawer-kick job of the finding: refused with a rebinding Host, printed
# with the server's own name (the same request, so the request itself is sound).
kept=$(jobs_kept)
got=$(status_for 7f000001.7f000001.rbndr.us --data-binary @"$WORK/drawer.ipp" "${IPP[@]}")
[ "$got" = 400 ] || fail "raw ESC/POS for a rebinding Host: HTTP $got, not 400"
app_log_has "Refused a request for host '7f000001.7f000001.rbndr.us'" || fail "the log does not tell the refused Host"
got=$(status_for "localhost:$APP_PORT" --data-binary @"$WORK/drawer.ipp" "${IPP[@]}")
[ "$got" = 200 ] || fail "raw ESC/POS for Host localhost: HTTP $got, not 200"
expect_bytes "raw ESC/POS for Host localhost" "$(printed_job)" "$(hex_of "$WORK/drawer.bin")"
[ "$(jobs_kept)" = $((kept + 1)) ] || fail "the printer got $(($(jobs_kept) - kept)) jobs, not only localhost's"
note "the drawer kick: 400 for the rebinding Host and nothing printed, printed for localhost"

# Real IPP clients by the server's names.
for uri in "ipp://localhost:$APP_PORT/ipp/print/receipt" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt"; do
  ipptool -T 10 -d name=printer-state "$uri" "$APP_TESTS_DIR/attribute.test" >"$WORK/ipptool.out" 2>&1 ||
    { cat "$WORK/ipptool.out" >&2; fail "ipptool was refused at $uri"; }
done
note "ipptool answered at localhost and 127.0.0.1"
