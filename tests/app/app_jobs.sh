#!/usr/bin/env bash
# Jobs are safe under any client: PWG raster, PNG and JPEG jobs sent back to
# back and 30 clients at once across two printers each reach their printer
# exactly once and in the order they were sent, none turned away, with the
# server alive, while other clients hang up halfway through their document;
# only past a printer's MaxActiveJobs is a new job answered server-error-busy.
#
# Each job is a black picture as many rows high as its number, so the rows
# each printed page has say which job it was. TILLPRINT_LOAD_JOBS sets the
# jobs per kind (40 here, 200 for the full load) and TILLPRINT_LOAD_ROUNDS the
# jobs per concurrent client (2 here, 5 for the full load).
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo python3

jobs_per_kind=${TILLPRINT_LOAD_JOBS:-40}
rounds=${TILLPRINT_LOAD_ROUNDS:-2}
clients=30

app_with_printer
# The second printer on a virtual printer of its own.
mkfifo "$WORK/printer2.in"
"$TILLPRINT_VIRTUAL" --listen 127.0.0.1:0 --out "$WORK/printed2" <"$WORK/printer2.in" >"$WORK/printer2.out" \
  2>"$WORK/printer2.err" &
STARTED_PIDS+=("$!")
exec 8>"$WORK/printer2.in"
for ((i = 0; i < 100; i++)); do
  grep -q '^listening on ' "$WORK/printer2.out" && break
  sleep 0.1
done
port2=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/printer2.out")
[ -n "$port2" ] || fail "the second tillprint-virtual did not start"
"$TILLPRINT_APP" add -d second -m escpos_80mm -v "socket://127.0.0.1:$port2" || fail "tillprint-app add refused second"

mkdir -p "$WORK/pics"
"$NUMBERED_PICTURES" "$WORK/pics" 100 "$((3 * jobs_per_kind))" || fail "numbered_pictures failed"
"$NUMBERED_PICTURES" "$WORK/pics" 1000 "$((clients * rounds))" || fail "numbered_pictures failed"

# The rows of every page the printer kept, one line per page, in the order
# the printer received them (its connections in order, pages within each).
# A connection's listing is made once, after its .txt shows it is complete.
printed_pages() {
  local dir=$1 n
  for n in $(ls "$dir" | sed -n 's/^job-\([0-9]*\)\.txt$/\1/p' | sort -n); do
    if [ ! -f "$dir/job-$n.rows" ]; then
      "$TILLPRINT_PREVIEW" --list "$dir/job-$n.bin" 2>/dev/null |
        awk '/start of page/ {rows = 0} /band/ {rows += $(NF - 1)} /end of page/ {print rows}' >"$dir/job-$n.rows"
    fi
    cat "$dir/job-$n.rows"
  done
}

# Waits until the printer kept COUNT pages (or 30 seconds went by).
wait_pages() {
  local dir=$1 count=$2 i
  for ((i = 0; i < 300; i++)); do
    [ "$(printed_pages "$dir" | wc -l)" -ge "$count" ] && return
    sleep 0.1
  done
}

# Back to back: each kind's jobs on printer receipt, in order, exactly once.
start=$SECONDS
first=100
expected=
for kind in pwg:image/pwg-raster png:image/png jpg:image/jpeg; do
  ext=${kind%%:*}
  files=()
  for ((n = first; n < first + jobs_per_kind; n++)); do
    files+=("$WORK/pics/$n.$ext")
    expected+="$n"$'\n'
  done
  print_jobs_test "${kind#*:}" "${files[@]}" >"$WORK/back-to-back.test"
  ipptool -T 30 "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/back-to-back.test" >"$WORK/back-to-back-$ext.out" 2>&1 ||
    { tail -20 "$WORK/back-to-back-$ext.out" >&2; fail "$ext: a back-to-back Print-Job was refused"; }
  running "$APP_PID" || fail "the server died during the $ext jobs"
  first=$((first + jobs_per_kind))
done
wait_pages "$PRINTED" "$((3 * jobs_per_kind))"
got=$(printed_pages "$PRINTED")
[ "$(sort -n <<<"$got")" = "$(sort -n <<<"${expected%$'\n'}")" ] || {
  diff <(echo "${expected%$'\n'}") <(echo "$got") | head -20 >&2
  fail "the back-to-back jobs did not each print exactly once"
}
# In the order they were sent, too.
[ "$got" = "${expected%$'\n'}" ] || {
  diff <(echo "${expected%$'\n'}") <(echo "$got") | head -20 >&2
  fail "the back-to-back jobs printed out of order"
}
note "$((3 * jobs_per_kind)) back-to-back jobs printed once each, in order ($((SECONDS - start)) s)"
grep -q 'A second run of the job' "$WORK"/app-*.log && note "PAPPL started a job twice; it printed once"

# 30 clients at once, each sending its jobs one after another, half to each
# printer, PWG raster, PNG and JPEG in turn.
start=$SECONDS
pids=()
for ((c = 0; c < clients; c++)); do
  (
    printer=receipt
    ((c % 2)) && printer=second
    for ((j = 0; j < rounds; j++)); do
      n=$((1000 + c * rounds + j))
      case $(((c + j) % 3)) in 0) f=$n.pwg t=image/pwg-raster ;; 1) f=$n.png t=image/png ;; 2) f=$n.jpg t=image/jpeg ;; esac
      print_jobs_test "$t" "$WORK/pics/$f" >"$WORK/client-$c.test"
      # Every format is spooled, raster too: no client is turned away.
      if ipptool -tv -T 60 "ipp://127.0.0.1:$APP_PORT/ipp/print/$printer" "$WORK/client-$c.test" >"$WORK/client-$c-$j.out" 2>&1; then
        echo "$n" >>"$WORK/accepted-$printer-$c"
      else
        echo "client $c job $n: $(grep -m1 -o 'status-code = .*' "$WORK/client-$c-$j.out")" >>"$WORK/refused"
      fi
    done
  ) &
  pids+=("$!")
done
# Beside them, clients that hang up halfway through their document: their
# jobs end, print nothing, and hold up no one.
for ((c = 0; c < clients / 3; c++)); do
  (
    printer=receipt
    ((c % 2)) && printer=second
    for ((j = 0; j < rounds; j++)); do
      hang_up_mid_document "$TILLPRINT_SOURCE_DIR/samples/receipt.png" "$printer"
    done
  ) &
  pids+=("$!")
done
wait "${pids[@]}"
running "$APP_PID" || fail "the server died with $clients clients at once"
[ ! -s "$WORK/refused" ] || { cat "$WORK/refused" >&2; fail "clients were turned away"; }
for printer in receipt second; do
  dir=$PRINTED
  before=$((3 * jobs_per_kind))
  [ "$printer" = second ] && dir=$WORK/printed2 before=0
  want=$(cat "$WORK"/accepted-$printer-* | wc -l)
  wait_pages "$dir" "$((before + want))"
  printed_pages "$dir" | tail -n +$((before + 1)) >"$WORK/pages-$printer"
  [ "$(sort -n "$WORK/pages-$printer")" = "$(cat "$WORK"/accepted-$printer-* | sort -n)" ] || {
    diff <(cat "$WORK"/accepted-$printer-* | sort -n) <(sort -n "$WORK/pages-$printer") | head >&2
    fail "$printer: the accepted jobs did not each print exactly once"
  }
  # Each client's jobs in the order it sent them.
  for accepted in "$WORK"/accepted-$printer-*; do
    [ "$(grep -Fxf "$accepted" "$WORK/pages-$printer")" = "$(cat "$accepted")" ] ||
      fail "$printer: $(basename "$accepted")'s jobs printed out of order"
  done
  note "$printer: $want jobs from $((clients / 2)) clients at once printed once each, in order"
done
note "$clients clients at once: $((SECONDS - start)) s"

running "$APP_PID" || fail "the server died"

# Past a printer's MaxActiveJobs (1000 unless the state says otherwise) a new
# job is answered server-error-busy, a retryable answer. Here the second
# printer's limit is set to 2 in the state file, and it holds two jobs
# created without their document.
app_stop
grep -q '^MaxActiveJobs 1000$' "$SNAP_COMMON/tillprint-app.state" || fail "the state file has no MaxActiveJobs 1000"
sed -i '/^<Printer .* name="second"/,/^<\/Printer>$/ s/^MaxActiveJobs .*/MaxActiveJobs 2/' "$SNAP_COMMON/tillprint-app.state"
app_start
{
  ipp_request_test Create-Job successful-ok
  ipp_request_test Create-Job successful-ok
  ipp_request_test Create-Job server-error-busy
} >"$WORK/create.test"
ipptool -T 10 -t "ipp://127.0.0.1:$APP_PORT/ipp/print/second" "$WORK/create.test" >"$WORK/limit.out" 2>&1 ||
  { cat "$WORK/limit.out" >&2; fail "past MaxActiveJobs a job was not answered server-error-busy"; }
note "past MaxActiveJobs: server-error-busy"
running "$APP_PID" || fail "the server died"
