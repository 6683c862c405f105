#!/usr/bin/env bash
# A CUPS driverless queue on tillprint-app, made with no options as any
# client makes one, prints receipts as the PPD queues do: the sample receipt
# and a 400 mm one at full width with no blank paper before or after, and a
# custom size named with -o media=Custom.72x400mm (CUPS sends it as 71.96 mm
# wide) is the roll. (CUPS lays a custom size inside the 1 mm margins the
# printer offers besides borderless, so that receipt is a few rows shorter.)
# Plain text at 17 characters an inch spans the roll.
source "$(dirname "$0")/app_lib.sh"

need_private_cupsd cups-ipp-utils
need_programs ipptool mkfifo gs

show_logs() {
  echo "--- cupsd error_log (last lines)" >&2
  grep -v ' \[Job [0-9]*\] *$' "$WORK/log/error_log" | tail -30 >&2 2>/dev/null || true
  echo "--- tillprint-app log (last lines)" >&2
  app_log | grep -v '^D' | tail -15 >&2
}

# The receipt's first printed row is the first row of the first band, and its
# last printed row the last row of the last band.
expect_no_blank_paper() {
  local what=$1 file=$2 first last left right
  read -r first last left right < <(band_edges "$file")
  note "$what: $first dots in the first row, $last in the last, columns $left to $right"
  [ "$first" -gt 0 ] || fail "$what: blank rows before the receipt"
  [ "$last" -gt 0 ] || fail "$what: blank rows after the receipt"
}

app_with_printer
start_private_cupsd driverless

make_long_receipt

lpadmin -p q -E -v "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" -m everywhere ||
  { show_logs; fail "lpadmin -m everywhere could not make a queue on the app"; }
for ((i = 0; i < 300; i++)); do
  grep -q 'Printer "q" is now available' "$WORK/log/error_log" && break
  sleep 0.1
done
grep -q 'Printer "q" is now available' "$WORK/log/error_log" || { show_logs; fail "cupsd did not finish the queue"; }
grep -q '^\*DefaultPageSize: .*3276' "$WORK/conf/ppd/q.ppd" 2>/dev/null ||
  note "the queue's default size: $(grep '^\*DefaultPageSize' "$WORK"/conf/ppd/q.ppd 2>/dev/null || echo unknown)"

# Prints with lp and the given arguments; the printed bytes' path in $received.
print_lp() {
  local request job
  request=$(lp -d q "$@") || { show_logs; fail "lp refused $*"; }
  job=$(job_id_of "$request")
  received=$(printed_job) || { show_logs; exit 1; }
  expect_whole_commands "job $job" "$received"
  wait_job_completed "$job"
}

# Each row: what, the expected rows (from, to), the lp arguments.
while IFS='|' read -r what rows args; do
  [ -n "$what" ] || continue
  # shellcheck disable=SC2086
  print_lp $args
  expect_receipt_dots "$what" "$received" ${rows}
  expect_no_blank_paper "$what" "$received"
  read -r _ _ left right < <(band_edges "$received")
  [ "$left" -le 3 ] && [ "$right" -ge 570 ] || [ "$what" = "sample receipt" ] ||
    fail "$what printed in columns $left to $right, not at full width"
done <<ROWS
sample receipt|600 670|$TILLPRINT_SOURCE_DIR/samples/receipt.pdf
400 mm receipt|3180 3210|$WORK/long.pdf
400 mm receipt on Custom.72x400mm|3160 3210|-o media=Custom.72x400mm $WORK/long.pdf
ROWS

# Plain text is laid out by CUPS (10 characters an inch by default, 28 on
# the 72 mm roll): at 17 characters an inch a line of 48 spans the roll,
# as the PPD queues set it (README).
printf '%s\n' 123456789012345678901234567890123456789012345678 >"$WORK/line.txt"
print_lp -o cpi=17 -o lpi=8 "$WORK/line.txt"
read -r _ _ left right < <(band_edges "$received")
note "48 characters at 17 cpi: columns $left to $right"
[ "$left" -le 40 ] && [ "$right" -ge 560 ] || fail "a 48-character line at 17 cpi printed in columns $left to $right"
