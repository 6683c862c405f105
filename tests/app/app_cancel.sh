#!/usr/bin/env bash
# A job cancelled in the printer application in the middle of a long page
# stops where the filter's does: the bands sent so far are whole and the
# filter's, the page and the job are closed, no further page, drawer kick
# or beep follows the cancel, and ESC @ ends the stream.
#
# tillprint-virtual is held (SIGSTOP) while the job prints, so the app is
# still writing bands when the cancel comes: the connection takes some 4 MB
# before a writer waits, so the job is five of the longest roll pages,
# every row sent, about 1.9 MB of bands each. They are black: bands of
# halftoned grey hold DLE EOT n now and then, which the printer answers, and
# the app does not wait for answers from a printer it found silent.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo

readonly PAGES=5

app_with_printer
read -r width height < <("$GREY_PAGE" roll_max_72x3276mm "$WORK/long" black)
note "$PAGES pages of $width x $height dots"
# A PWG raster stream of several pages is one sync word, then each page's
# header and lines.
cp "$WORK/long.pwg" "$WORK/job.pwg"
for ((i = 1; i < PAGES; i++)); do tail -c +5 "$WORK/long.pwg" >>"$WORK/job.pwg"; done
attributes=("keyword blank-space print" "keyword paper-cut after-job" "keyword cash-drawer end" "integer beeper 2" "integer paper-feed 0")
options="BlankSpace=0 Cutting=3 CashDrawer=2 Beeper=2 FeedDist=0"

kill -STOP "$PRINTER_PID"
# A printer that does not answer its status query is not asked again for a
# while: asked once now, the job's connection then carries the job alone,
# and no reply owed to it arrives after the app has closed it.
ipptool -T 30 -d name=printer-state-reasons "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" \
  "$APP_TESTS_DIR/attribute.test" >/dev/null 2>&1 &
ask_pid=$!
STARTED_PIDS+=("$ask_pid")
for ((i = 0; i < 300; i++)); do
  app_log_has "No status reply from the printer" && break
  sleep 0.1
done
wait "$ask_pid" || true
forget_pid "$ask_pid"
app_log_has "No status reply from the printer" || { kill -CONT "$PRINTER_PID"; fail "the held printer was not found silent"; }

# The Print-Job is sent from the background (its 9.5 MB take a while to
# spool), and the job found in the log.
(ipp_print receipt "$WORK/job.pwg" image/pwg-raster "${attributes[@]}" >/dev/null 2>&1 || true) &
print_pid=$!
STARTED_PIDS+=("$print_pid")
started=$(pages_started_when_held "$width")
JOB_ID=$(first_job_started)
[ -n "$JOB_ID" ] && [ "$started" -gt 0 ] || { kill -CONT "$PRINTER_PID"; fail "the app did not start a page"; }
note "job $JOB_ID waits for the printer in page $started of $PAGES"
ipptool -T 10 -d job="$JOB_ID" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/cancel-job.test" \
  >"$WORK/cancel.out" 2>&1 || { kill -CONT "$PRINTER_PID"; cat "$WORK/cancel.out" >&2; fail "Cancel-Job was refused"; }
kill -CONT "$PRINTER_PID"
wait "$print_pid" || true
forget_pid "$print_pid"

got=$(printed_job)
end=$(job_end receipt "$JOB_ID")
note "job $JOB_ID: $end; $(wc -c <"$got") bytes printed"
[[ $end == canceled* ]] || fail "the cancelled job ended as '$end'"
expect_whole_commands "cancelled job" "$got"

# The filter's job of one such page is its prologue, the page, its epilogue;
# the uncancelled job of all pages would repeat the page.
filter_bytes "$WORK/long.ras" "$options" >"$WORK/one.bin"
prologue="1B 40 1F 28 73 01 00 00"
epilogue="1B 70 00 00 00 1B 69 1B 42 02 08 1B 40"  # drawer, cut, beep, initialise
[[ $(hex_of "$WORK/one.bin") == "$prologue "*" $epilogue" ]] || fail "the filter's job is not framed as expected"
one=$(stat -c %s "$WORK/one.bin")
page=$((one - 8 - 13))
head -c 8 "$WORK/one.bin" >"$WORK/whole.bin"
for ((i = 0; i < PAGES; i++)); do tail -c +9 "$WORK/one.bin" | head -c "$page" >>"$WORK/whole.bin"; done

# The cancelled job ends with the page's end, the job's cut and initialise:
# no drawer kick and no beep.
tail -c 6 "$got" >"$WORK/ending.bin"
expect_bytes "the cancelled job's end" "$WORK/ending.bin" "1D 0C 1B 69 1B 40"
sent=$(($(stat -c %s "$got") - 6))
cmp -s -n "$sent" "$got" "$WORK/whole.bin" || fail "the bytes before the cancel are not the filter's"
# The page in hand stopped after a band: past its start of page, short of
# its last band (its end of page, 2 bytes, is the ending's).
in_hand=$(((sent - 8) % page))
bands=$(((in_hand - 1) / (8 + 72 * 24)))
note "cancelled in page $(((sent - 8) / page + 1)) of $PAGES after $bands of $(((height + 23) / 24)) bands"
[ "$in_hand" -gt 1 ] && [ $((in_hand + 2)) -lt "$page" ] || fail "the page in hand was not cut short by the cancel"
