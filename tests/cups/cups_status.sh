#!/usr/bin/env bash
# PrinterStatus=1 under a cupsd of the test's own, with tillprint-virtual as
# the printer behind a socket:// queue and its state set by operator lines:
#   (a) paper out at the start: the job waits with the alert on the queue and
#       prints whole, once, when paper is loaded;
#   (b) the cover open at the start, the same way;
#   (c) the roll running out after the job's first check: the alert shows
#       after the job and holds it until paper is loaded;
#   (d) a printer that never answers (a plain listener): the job goes on
#       after one bounded wait, with the queries as its only extra bytes;
#   (e) a light grey page whose bands hold DLE EOT n: the printer's answers to
#       them change nothing.
# Each printed job is compared with the stream cupsfilter makes of the same
# document (no back channel there, so no queries).
source "$(dirname "$0")/lib.sh"

need_ppds
need_private_cupsd
need_programs mkfifo
[ -x "$TILLPRINT_VIRTUAL" ] || fail "tillprint-virtual was not built: $TILLPRINT_VIRTUAL"

make_work_dir
start_private_cupsd
model=$(basename "$TILLPRINT_PPD_DIR")/tillp72.ppd

start_operated_virtual virtual

# snmp=false: the backend asks no supply levels of a printer without SNMP.
# StatusWait is long, so that a job given up on would show as a failure.
make_queue() {
  lpadmin -p "$1" -E -v "socket://127.0.0.1:$2/?snmp=false" -m "$model" ||
    { show_logs; fail "lpadmin could not make the queue $1"; }
  lpadmin -p "$1" -o PrinterStatus-default=1 -o StatusWait-default=60 || fail "lpadmin refused the status defaults"
}
make_queue receipt "$virtual_port"

# The documents: the sample receipt; a PostScript page that spends a while
# computing before it draws a bar at its top (a 2 KiB job, which the printer
# takes into its receive buffer even when out of paper); a light grey page,
# whose halftone is full of lone dots such as the bytes 10 04 0n.
receipt=$TILLPRINT_SOURCE_DIR/samples/receipt.pdf
cat >"$WORK/late.ps" <<'PS'
%!PS
0 1 40000000 { pop } for
0 setgray 0 585 204 10 rectfill
showpage
PS
cat >"$WORK/light.ps" <<'PS'
%!PS
0 1 118 { /i exch def 0.76 i 0.002 mul add setgray 0 i 5 mul 204 5 rectfill } for
showpage
PS

echo "ServerBin $WORK/serverbin" >"$WORK/cupsfilter-files.conf"
reference() {
  cupsfilter -c "$WORK/cupsfilter-files.conf" -p "$WORK/etc/ppd/receipt.ppd" -m printer/tillprint -e "$1" \
    >"$2" 2>"$2.log" || { tail -20 "$2.log"; fail "cupsfilter could not make the reference stream of $1"; }
}

# A job's commands as the printer read them, without offsets and without the
# status queries.
commands_of_listing() { cut -d' ' -f2- "$1" | grep -v '^DLE EOT ' || true; }
commands_of_stream() { "$TILLPRINT_PREVIEW" --list "$1" | cut -d' ' -f2-; }

# DLE EOT n (n 1 to 4) anywhere in a stream, as the printer finds them.
queries_in() { od -An -v -tx1 "$1" | tr -s ' \n' '  ' | grep -o '10 04 0[1-4]' | wc -l; }

JOB=
submit() {
  local request
  request=$(lp -d "$1" "$2") || { show_logs; fail "lp refused $2"; }
  JOB=$(sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p' <<<"$request")
  [ -n "$JOB" ] || fail "lp gave no job id: $request"
  note "$request"
}
completed() { grep -q "\[Job $1\] Job completed\.$" "$WORK/log/error_log"; }
in_log() { grep -q "\[Job $1\] $2" "$WORK/log/error_log"; }
alert_shown() { lpstat -l -p "$1" | grep -q "$2"; }

expect_alert_then_clear() {
  local queue=$1 job=$2 reason=$3 fix=$4
  wait_until 60 alert_shown "$queue" "$reason" || { lpstat -l -p "$queue"; show_logs; fail "job $job: no $reason alert"; }
  note "lpstat -l -p: $(lpstat -l -p "$queue" | grep -m1 -i alerts | sed 's/^[[:space:]]*//')"
  ! completed "$job" || fail "job $job completed while the printer reported $reason"
  printer_state "$fix"
  wait_until 60 completed "$job" || { lpstat -W all -o "$queue"; show_logs; fail "job $job did not complete"; }
  ! alert_shown "$queue" "$reason" || { lpstat -l -p "$queue"; fail "job $job: $reason still shown after it"; }
  note "job $job completed, $reason cleared"
}

# The printer's job file N against the reference stream, commands and all.
expect_printed() {
  local number=$1 ref=$2 what=$3
  wait_until 20 grep -q "^job $number: " "$WORK/virtual.out" || { cat "$WORK/virtual.out"; fail "$what: the printer kept no job $number"; }
  diff <(commands_of_stream "$ref") <(commands_of_listing "$WORK/virtual/job-$number.txt") >"$WORK/diff.txt" ||
    { sed 's/^/    /' "$WORK/diff.txt" | head -20 >&2; fail "$what: the printer read other commands than the job's"; }
  note "$what: $(grep "^job $number: " "$WORK/virtual.out")"
}

# (a) Paper out at the start.
reference "$receipt" "$WORK/receipt.ref"
printer_state paper out
submit receipt "$receipt"
expect_alert_then_clear receipt "$JOB" media-empty-error "paper ok"
expect_printed 1 "$WORK/receipt.ref" "(a) paper out at the start"
# One job file only: the receipt arrived once.
[ ! -e "$WORK/virtual/job-2.txt" ] || fail "(a) the receipt arrived twice"

# (b) Cover open at the start.
printer_state cover open
submit receipt "$receipt"
expect_alert_then_clear receipt "$JOB" cover-open-error "cover closed"
expect_printed 2 "$WORK/receipt.ref" "(b) cover open at the start"

# (c) The roll runs out once the job has been checked: while the page is
# still being drawn (the PostScript's loop), before it reaches the printer.
reference "$WORK/late.ps" "$WORK/late.ref"
submit receipt "$WORK/late.ps"
wait_until 60 in_log "$JOB" "Printer status before the job: offline cause 12, paper sensor 12" ||
  { show_logs; fail "(c) no check before the job"; }
in_log "$JOB" "PAGE: 1" && fail "(c) the page was sent before the paper ran out; the document draws too fast here"
printer_state paper out
expect_alert_then_clear receipt "$JOB" media-empty-error "paper ok"
in_log "$JOB" "Printer status after the job: offline cause 32, paper sensor 72" ||
  { show_logs; fail "(c) the alert did not come from the check after the job"; }
expect_printed 3 "$WORK/late.ref" "(c) paper out after the job"

# (e) Answers to DLE EOT inside the bands: the printer answers each one, and
# the filter reads none of them as its own.
reference "$WORK/light.ps" "$WORK/light.ref"
strays=$(queries_in "$WORK/light.ref")
[ "$strays" -gt 0 ] || fail "(e) the light page's bands hold no DLE EOT n; the test needs a page that does"
submit receipt "$WORK/light.ps"
wait_until 60 completed "$JOB" || { show_logs; fail "(e) job $JOB did not complete"; }
expect_printed 4 "$WORK/light.ref" "(e) DLE EOT in the bands"
# The filter's two queries before the job and two after it, besides the bands' own.
grep -q "^job 4: .* $((strays + 4)) status queries" "$WORK/virtual.out" ||
  fail "(e) expected $strays queries in the bands and 4 of the filter's: $(grep '^job 4: ' "$WORK/virtual.out")"
! grep -Eq "\[Job $JOB\] STATE: \+(media|cover)" "$WORK/log/error_log" ||
  { grep "\[Job $JOB\] STATE:" "$WORK/log/error_log"; fail "(e) stray answers changed the printer's state"; }
note "(e) $strays answers to DLE EOT in the bands, no state change"

# (d) A printer that never answers: one bounded wait, then the job as usual.
"$LOOPBACK_CAPTURE" listen "$WORK/silent.port" "$WORK/silent.bin" 120 &
silent_pid=$!
STARTED_PIDS+=("$silent_pid")
wait_until 10 test -s "$WORK/silent.port" || fail "the silent printer did not start"
make_queue silent "$(cat "$WORK/silent.port")"
start=$(date +%s)
submit silent "$receipt"
wait_until 60 completed "$JOB" || { show_logs; fail "(d) job $JOB did not complete"; }
took=$(($(date +%s) - start))
in_log "$JOB" "No status reply from the printer within 1 s - printing without status checks" ||
  { show_logs; fail "(d) no note of the missing reply"; }
wait "$silent_pid" || fail "(d) the silent printer received no complete job"
forget_pid "$silent_pid"
# The job prologue (8 bytes here), DLE EOT 2 and 4, then the rest of the job.
want="$(head -c 8 "$WORK/receipt.ref" | od -An -v -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' | tr 'a-f' 'A-F') 10 04 02 10 04 04"
want="$want $(tail -c +9 "$WORK/receipt.ref" | od -An -v -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' | tr 'a-f' 'A-F')"
expect_bytes "(d) silent printer" "$WORK/silent.bin" "$want"
# A job that waited for paper would take StatusWait (60 s); this one took one bound more than usual.
[ "$took" -lt 30 ] || fail "(d) the job took $took s"
note "(d) completed in about $took s"
