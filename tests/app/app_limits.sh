#!/usr/bin/env bash
# The documents a server stores: none larger than 64 MiB (a 2 GiB upload was
# once spooled whole), and none once the spool's disk is down to its last
# 64 MiB (a printer may hold 1000 jobs). Each is answered with its IPP status
# and a job that ends aborted with its reason, and the next receipt prints.
# The spool lies on a tmpfs of the test's own, so its free space is known.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mount umount

make_work_dir
app_environment
spool=$WORK/app-spool
mount -t tmpfs -o size=200m tillprint-spool "$spool" 2>/dev/null || skip "a tmpfs cannot be mounted here"
# Lazily, so the mount goes even while the server still holds a file there.
trap 'umount -l "$spool" 2>/dev/null; cleanup' EXIT
printer_start
app_start
"$TILLPRINT_APP" add -d receipt -m tillprint_72mm -v "socket://127.0.0.1:$PRINTER_PORT" ||
  fail "tillprint-app add refused the printer"

# Sends FILE as a picture and expects STATUS; sets JOB_ID.
send_expecting() {
  local file=$1 status=$2
  ipp_request_test Print-Job "$status" "ATTR mimeMediaType document-format image/png" "FILE $file" \
    >"$WORK/limit.test"
  ipptool -T 30 -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/limit.test" >"$WORK/limit.out" 2>&1 ||
    { cat "$WORK/limit.out" >&2; fail "$(basename "$file") was not answered $status"; }
  JOB_ID=$(sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' "$WORK/limit.out" | head -1)
}

# Mebibytes of zeros; what they hold does not matter before they are stored.
zeros() { head -c "$(($2 << 20))" /dev/zero >"$WORK/$1"; }
zeros too-large.png 65
zeros small-enough.png 20

# Each row: file, the answer, what the job's end must say.
check_row() {
  local file=$1 status=$2 want=$3 end
  send_expecting "$WORK/$file" "$status"
  [ -n "$JOB_ID" ] || fail "$file: no job-id in the answer"
  end=$(job_end receipt "$JOB_ID")
  [[ $end == $want ]] || fail "$file: job $JOB_ID ended as '$end', expected '$want'"
  running "$APP_PID" || fail "$file stopped the server"
  [ -z "$(ls "$spool" | grep -v '^filler$' | grep -v '\.state$')" ] || fail "$file: its spool file was kept: $(ls "$spool")"
  note "$file: $status, $end"
}
check_row too-large.png client-error-request-entity-too-large 'aborted*larger than 64 MiB*'

# 120 MiB of 200 taken: 80 free, 16 above the reserve, and 20 MiB refused.
zeros filler-source 120
mv "$WORK/filler-source" "$spool/filler"
check_row small-enough.png server-error-temporary-error 'aborted*disk is nearly full*'
rm -f "$spool/filler"

# With the room back, receipts print.
read -r _ _ < <("$GREY_PAGE" om_receipt_72x210mm "$WORK/page")
ipp_print receipt "$WORK/page.png" image/png
end=$(job_end receipt "$JOB_ID")
[[ $end == completed* ]] || fail "the receipt after them ended as '$end'"
note "a receipt after them: $end"
