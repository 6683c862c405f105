#!/usr/bin/env bash
# A document the printer's driver cannot print is refused when it is sent
# (client-error-document-format-not-supported), as the format the client
# names or as PAPPL detects it; no job is made for it and nothing prints,
# and `tillprint-app submit` says so and fails. Formats the driver prints
# are taken as before, and a document left to the server that reads as
# plain text (a till's Windows-1252 too) prints as text.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo

app_with_printer
uri=ipp://127.0.0.1:$APP_PORT/ipp/print/receipt
# A 1 x 1 GIF and a one-line PostScript page: formats no filter of the app takes.
printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;' \
  >"$WORK/dot.gif"
printf '%%!PS-Adobe-3.0\nshowpage\n' >"$WORK/page.ps"
printf '\x1b@Till\n\x1dV\x00' >"$WORK/raw.bin"
printf 'Caf\xe9 au lait    2,50 \x80\r\nTotal           2,50 \x80\r\n' >"$WORK/till.txt"

# Each row: the operation, the document-format sent, the file, the status.
cases=(
  "Print-Job|image/gif|$WORK/dot.gif|client-error-document-format-not-supported"
  "Print-Job|application/postscript|$WORK/page.ps|client-error-document-format-not-supported"
  # The format left to the server: detected from the first bytes.
  "Print-Job|application/octet-stream|$WORK/page.ps|client-error-document-format-not-supported"
  # Nothing the server recognises: it would have no way to print it.
  "Print-Job|application/octet-stream|$WORK/dot.gif|client-error-document-format-not-supported"
  "Validate-Job|image/gif||client-error-document-format-not-supported"
  "Validate-Job|application/octet-stream||successful-ok"
  "Print-Job|image/png|$TILLPRINT_SOURCE_DIR/samples/receipt.png|successful-ok"
  "Print-Job|application/vnd.escpos|$WORK/raw.bin|successful-ok"
  "Print-Job|application/octet-stream|$WORK/till.txt|successful-ok"
)
for row in "${cases[@]}"; do
  IFS='|' read -r operation format file status <<<"$row"
  ipp_request_test "$operation" "$status" "ATTR mimeMediaType document-format $format" ${file:+"FILE $file"} \
    >"$WORK/request.test"
  ipptool -tv "$uri" "$WORK/request.test" >"$WORK/request.out" 2>&1 ||
    { cat "$WORK/request.out" >&2; fail "$operation of $format was not answered $status"; }
  # Each printed before the next is sent: a job that waits when one ends
  # shares its connection, and the printer would see one.
  if [ "$status" = successful-ok ] && [ "$operation" = Print-Job ]; then printed_job >/dev/null; fi
done

# A job's document sent apart, in a format the driver cannot print.
ipp_request_test Create-Job successful-ok "EXPECT job-id" >"$WORK/create.test"
cat >>"$WORK/create.test" <<EOT
{
  OPERATION Send-Document
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri \$uri
  ATTR integer job-id \$job-id
  ATTR name requesting-user-name tester
  ATTR mimeMediaType document-format image/gif
  ATTR boolean last-document true
  FILE $WORK/dot.gif
  STATUS client-error-document-format-not-supported
}
EOT
ipptool -tv "$uri" "$WORK/create.test" >"$WORK/create.out" 2>&1 ||
  { cat "$WORK/create.out" >&2; fail "Send-Document of image/gif was not refused"; }

# The command line: a clear line and a failure.
if "$TILLPRINT_APP" submit -d receipt "$WORK/page.ps" >"$WORK/submit.out" 2>&1; then
  fail "submit of a PostScript page succeeded: $(cat "$WORK/submit.out")"
fi
grep -q "application/postscript', which this printer cannot print" "$WORK/submit.out" ||
  fail "submit of a PostScript page said: $(cat "$WORK/submit.out")"
running "$APP_PID" || fail "tillprint-app died"
"$TILLPRINT_APP" submit -d receipt "$WORK/till.txt" >"$WORK/submit.out" 2>&1 ||
  fail "submit of a text file failed: $(cat "$WORK/submit.out")"
printed_job >/dev/null
[ "$(app_log | grep -c 'Text in')" = 2 ] || fail "the text documents did not print as text"

# Only the documents taken printed, and they are the first jobs.
ipp_request_test Get-Jobs successful-ok "ATTR keyword which-jobs all" \
  "ATTR keyword requested-attributes job-id,job-state" >"$WORK/jobs.test"
ipptool -tv "$uri" "$WORK/jobs.test" >"$WORK/jobs.out" 2>&1 || true
ids=$(sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' "$WORK/jobs.out" | sort -n | tr '\n' ' ')
[ "$ids" = "1 2 3 4 5 " ] || fail "the jobs made are '$ids', not the three printed, the Create-Job and the submitted text"
