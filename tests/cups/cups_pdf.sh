#!/usr/bin/env bash
# PDF jobs through a cupsd of the test's own: the queue's PDF filter is
# tillprint-pdf alone (no pdftopdf, no Ghostscript), a page wider than tall
# prints upright across the roll at 203 and 180 dpi, every page of a
# document prints, a page longer than a receipt is passed over, and a damaged
# or locked file ends its job with the reason and no page.
source "$(dirname "$0")/lib.sh"

need_ppds
need_packages ghostscript
need_programs gs
need_private_cupsd

make_work_dir
start_private_cupsd
models=$(basename "$TILLPRINT_PPD_DIR")

# A PDF page's top third black, a black square in its bottom left quarter,
# so a turned or mirrored page shows.
page_drawing="0 h 3 div 2 mul w h 3 div rectfill 0 0 w 4 div h 3 div rectfill"

# The printed page drawn small: 6 rows of 8 cells, each the byte at the
# middle of its cell, "#" when all its dots print, "." otherwise.
small_picture() {
  band_rows "$1" | awk '{ row[NR] = $0 } END {
    for (r = 0; r < 6; r++) {
      line = row[int(NR * (2 * r + 1) / 12) + 1]; bytes = length(line) / 2; s = ""
      for (c = 0; c < 8; c++) s = s (substr(line, int(bytes * (2 * c + 1) / 16) * 2 + 1, 2) == "FF" ? "#" : ".")
      print s
    }
  }' | tr -d ' '
}

# The filters cupsd started for job NUMBER.
filters_of() {
  sed -n "s/.*\[Job $1\] Started filter [^ ]*\/\([^ /]*\) (PID.*/\1/p" "$WORK/log/error_log" | tr '\n' ' '
}

page_pdf "$WORK/wide.pdf" 1 80 55 "$page_drawing"
page_pdf "$WORK/two.pdf" 2 72 40 "$page_drawing"
head -c 300 "$WORK/two.pdf" >"$WORK/cut.pdf"

upright="########
########
........
........
##......
##......"

# One row per PPD: its band row's bytes and the rows of the 80 x 55 mm page
# shrunk to the head (55 x 576 / 80 and 55 x 512 / 80).
for row in "tills80.ppd 72 396" "t180s80.ppd 64 352"; do
  read -r ppd row_bytes rows <<<"$row"
  queue=${ppd%.ppd}
  lpadmin -p "$queue" -E -v "socket://127.0.0.1:9/?snmp=false" -m "$models/$ppd" ||
    { show_logs; fail "lpadmin could not make $queue"; }
  print_to "$queue" "$queue-wide" "$WORK/wide.pdf"
  wait_job_completed "$job"
  [ "$(filters_of "${job##*-}")" = "tillprint-pdf " ] ||
    fail "$ppd: the job ran the filters $(filters_of "${job##*-}"), not tillprint-pdf alone"
  escpos_outline "$WORK/$queue-wide.bin" | grep -qx "GS v 0 bands, $row_bytes bytes a row" ||
    fail "$ppd: the page's bands are not $row_bytes bytes a row"
  got=$(band_rows "$WORK/$queue-wide.bin" | wc -l)
  [ "$got" = "$rows" ] || fail "$ppd: the 80 x 55 mm page printed $got rows, not $rows"
  picture=$(small_picture "$WORK/$queue-wide.bin")
  [ "$picture" = "$upright" ] || { echo "$picture" >&2; fail "$ppd: the 80 x 55 mm page did not print upright"; }
  note "$ppd: the 80 x 55 mm page printed upright, $rows rows of $row_bytes bytes, through tillprint-pdf alone"
done

# Both pages of a document: 40 mm is 320 rows at 203 dpi each.
print_to tills80 two "$WORK/two.pdf"
wait_job_completed "$job"
got=$(band_rows "$WORK/two.bin" | wc -l)
[ "$got" = 640 ] || fail "the two 40 mm pages printed $got rows, not 640"
grep -q "^tills80 [^ ]* ${job##*-} \[.*\] total 2 " "$WORK/log/page_log" ||
  { cat "$WORK/log/page_log" >&2; fail "the page log does not count two pages"; }
note "a two-page PDF: both pages, 640 rows"

# A page longer than the longest receipt is passed over with the reason; the
# next page prints.
cat >"$WORK/long.ps" <<'PS'
<< /PageSize [204.09 11338.58] >> setpagedevice 0 0 204.09 11338.58 rectfill showpage
<< /PageSize [204.09 113.39] >> setpagedevice 0 0 204.09 113.39 rectfill showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$WORK/long.pdf" "$WORK/long.ps" >/dev/null || fail "gs could not make long.pdf"
print_to tills80 long "$WORK/long.pdf"
wait_job_completed "$job"
grep -q "\[Job ${job##*-}\] Page 1 of the PDF document would print 4000 mm long; the longest receipt is 3276 mm\.$" \
  "$WORK/log/error_log" || { show_logs; fail "the 4000 mm page was not refused with its length"; }
got=$(band_rows "$WORK/long.bin" | wc -l)
[ "$got" = 320 ] || fail "the 40 mm page after the refused one printed $got rows, not 320"
note "a 4000 mm page passed over with its length, the 40 mm page after it printed"

# A file cut short and one locked with a password: the job ends with the
# reason and the printer gets no page.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOwnerPassword=owner -sUserPassword=user \
  -o "$WORK/locked.pdf" "$WORK/two.pdf.ps" >/dev/null || fail "gs could not make locked.pdf"
while IFS='|' read -r name why; do
  print_to tills80 "$name" "$WORK/$name.pdf"
  wait_until 30 grep -qF "[Job ${job##*-}] $why" "$WORK/log/error_log" ||
    { show_logs; fail "$name.pdf: the job did not say: $why"; }
  [ "$(band_rows "$WORK/$name.bin" | wc -l)" = 0 ] || fail "$name.pdf printed rows"
  note "$name.pdf: no page; $why"
done <<EOT
cut|The file is no PDF document, or it is damaged beyond repair.
locked|The PDF document is locked with a password; it cannot be printed.
EOT
